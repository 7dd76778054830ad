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

class Session {
public:
    // simSettings: the simulated bench's settings, already read and judged
    // (unused on the real bench).
    Session(const Options& options, const sim::SimSettings& simSettings);
    ~Session();
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;
    void shutdown();  // restores the terminal

private:
    std::unique_ptr<RealClock> realClock_;
    std::unique_ptr<VirtualClock> virtualClock_;
    std::unique_ptr<NcursesTerminal> terminal_;
    std::unique_ptr<ConsoleFrontEnd> headless_;
    std::unique_ptr<KeyboardDevice> noKeys_;
    std::unique_ptr<SpeakerBackend> speaker_;
    std::unique_ptr<SerialDevice> com1_, com2_;
    std::unique_ptr<PortIoDevice> ports_;
    std::unique_ptr<sim::BenchModel> model_;
};

}  // namespace platform
