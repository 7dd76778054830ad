// The backends of one run of the program, chosen from the options: the real
// bench (termios lines, /dev/port, the monotonic clock) or the simulated one
// (the bench model on a virtual clock paced against the wall clock). Both
// show the screen on the terminal when there is one.
#pragma once
#include "platform/options.h"
#include "platform/platform.h"
#include "sim/sim_settings.h"

#include <memory>

namespace sim {
class BenchModel;
}

namespace platform {
class RealClock;
class VirtualClock;
class NcursesTerminal;
}  // namespace platform

class Session {
public:
    // simSettings: the simulated bench's settings, already read and judged
    // (unused on the real bench).
    Session(const platform::Options& options, const sim::SimSettings& simSettings);
    ~Session();
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;
    void shutdown();  // restores the terminal

private:
    std::unique_ptr<platform::RealClock> realClock_;
    std::unique_ptr<platform::VirtualClock> virtualClock_;
    std::unique_ptr<platform::NcursesTerminal> terminal_;
    std::unique_ptr<platform::ConsoleFrontEnd> headless_;
    std::unique_ptr<platform::KeyboardDevice> noKeys_;
    std::unique_ptr<platform::SpeakerBackend> speaker_;
    std::unique_ptr<platform::SerialDevice> com1_, com2_;
    std::unique_ptr<platform::PortIoDevice> ports_;
    std::unique_ptr<sim::BenchModel> model_;
};

