#include "shell/session.h"

#include "platform/console.h"
#include "platform/linux/dev_port.h"
#include "platform/linux/ncurses_terminal.h"
#include "platform/linux/real_clock.h"
#include "platform/linux/terminal_speaker.h"
#include "platform/linux/termios_serial.h"
#include "sim/bench_model.h"
#include "sim/headless_console.h"
#include "sim/virtual_clock.h"

#include <unistd.h>

#include <stdexcept>

using namespace platform;

namespace {
// Without a terminal (output redirected) the screen goes nowhere and no key
// ever comes.
struct NoKeys : KeyboardDevice {
    bool take(std::uint8_t&) override { return false; }
};

// On the simulated bench every tone also goes into the bench's event log
// and trace, beside the valves and the bell.
struct LoggedSpeaker : SpeakerBackend {
    LoggedSpeaker(std::unique_ptr<SpeakerBackend> inner, sim::BenchModel* model)
        : inner_(std::move(inner)), model_(model) {}
    void tone(int hz) override {
        model_->logEvent("tone " + std::to_string(hz) + " Hz");
        inner_->tone(hz);
    }
    void off() override {
        model_->logEvent("tone off");
        inner_->off();
    }
    std::unique_ptr<SpeakerBackend> inner_;
    sim::BenchModel* model_;
};
}  // namespace

Session::Session(const Options& options, const sim::SimSettings& simSettings) {
    realClock_ = std::make_unique<RealClock>();
    Platform p;
    p.testsFolder = options.testsFolder.empty() ? "TESTS" : options.testsFolder;

    // Keys from a terminal but the screen going elsewhere (./run.sh | tee
    // log): the operator would type at a terminal that shows nothing of the
    // bench. Refused with one line, as a terminal that cannot place the
    // cursor is. With neither a terminal (a batch run) the program runs
    // headless.
    if (::isatty(STDIN_FILENO) && !::isatty(STDOUT_FILENO))
        throw std::runtime_error("the standard output is not a terminal (piped or redirected): the bench screen "
                                 "needs a full-screen terminal");
    if (::isatty(STDIN_FILENO) && ::isatty(STDOUT_FILENO)) {
        terminal_ = std::make_unique<NcursesTerminal>();
        p.frontEnd = terminal_.get();
        p.keyboard = terminal_.get();
    } else {
        headless_ = std::make_unique<HeadlessFrontEnd>();
        noKeys_ = std::make_unique<NoKeys>();
        p.frontEnd = headless_.get();
        p.keyboard = noKeys_.get();
    }
    speaker_ = std::make_unique<TerminalSpeaker>(p.frontEnd);
    p.speaker = speaker_.get();

    if (options.realBench) {
        p.clock = realClock_.get();
        install(p);  // the devices below may need the clock
        // Both lines' devices are taken now, before the program gives up its
        // privileges, and kept for every later open of the line. The
        // hand-held terminal's line is opened for each transfer: a bench
        // without it still starts.
        auto com1 = std::make_unique<TermiosSerial>(options.com1);
        com1->hold();
        com1->open();  // 9600 8N1 until the driver opens the port
        com1_ = std::move(com1);
        auto com2 = std::make_unique<TermiosSerial>(options.com2);
        com2->hold();
        com2_ = std::move(com2);
        ports_ = openDevPort(options.ports);
        p.com1 = com1_.get();
        p.com2 = com2_.get();
        p.ports = ports_.get();
    } else {
        model_ = std::make_unique<sim::BenchModel>(simSettings);
        virtualClock_ = std::make_unique<VirtualClock>(realClock_->wallClock());
        virtualClock_->addSource(model_.get());
        virtualClock_->setPacing(options.speed, realClock_.get());
        p.clock = virtualClock_.get();
        p.recordsClock = realClock_.get();
        p.simulatedBench = true;
        p.com1 = &model_->moduleLine();
        p.com2 = &model_->terminalLine();
        p.ports = model_.get();
        speaker_ = std::make_unique<LoggedSpeaker>(std::move(speaker_), model_.get());
        p.speaker = speaker_.get();
        if (terminal_) {
            sim::BenchModel* model = model_.get();
            terminal_->setSidePanel([model] { return model->operatorView(); });
        }
    }
    install(p);
    resetConsole();
    if (terminal_) terminal_->waitForSize();
}

Session::~Session() {
    shutdown();
    install(Platform{});
}

void Session::shutdown() {
    if (terminal_) terminal_->shutdown();
}

