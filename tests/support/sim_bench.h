// The platform for tests on the simulated bench: SimPlatform (virtual clock,
// scripted keys, headless console, recorded speaker) with the bench model's
// module line as COM1, its terminal line as COM2 and its counter board as the
// port I/O. The model is a time source of the virtual clock and steps its two
// lines itself.
#pragma once
#include "sim/bench_model.h"
#include "support/sim_platform.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

struct SimBench : SimPlatform {
    sim::BenchModel model;

    explicit SimBench(const sim::SimSettings& settings = sim::SimSettings(), double limitSeconds = 4 * 3600.0)
        : SimPlatform(limitSeconds), model(settings) {
        clock.addSource(&model);
        platform::Platform p = platform::current();
        p.com1 = &model.moduleLine();
        p.com2 = &model.terminalLine();
        p.ports = &model;
        platform::install(p);
    }
    ~SimBench() { clock.removeSource(&model); }

    // Runs virtual time forward by the given seconds.
    void run(double seconds) {
        clock.advanceTo(clock.nowUs() + static_cast<std::int64_t>(seconds * 1e6));
    }
};

// The output commands the program sent to module 02 ("#02..."), in order,
// without the status queries and the analog channels.
inline std::vector<std::string> outputCommandsSent(sim::BenchModel& model) {
    std::vector<std::string> out;
    const std::string& sent = model.moduleLine().sentByProgram();
    std::size_t start = 0;
    while (start < sent.size()) {
        std::size_t end = sent.find('\r', start);
        if (end == std::string::npos) end = sent.size();
        std::string command = sent.substr(start, end - start);
        if (command.rfind("#02", 0) == 0) out.push_back(command);
        start = end + 1;
    }
    return out;
}

// Pulls the hand-held terminal's cable a given time after the program's
// request "SDR" (0: never), whatever the program is doing then.
struct CablePulledAfterTheRequest : platform::TimeSource {
    sim::BenchModel& model;
    std::int64_t afterUs, atUs = platform::never;
    bool pulled = false;
    CablePulledAfterTheRequest(sim::BenchModel& m, double seconds)
        : model(m), afterUs(static_cast<std::int64_t>(seconds * 1e6)) {}
    std::int64_t nextEventUs(std::int64_t nowUs) override { return pulled ? platform::never : std::max(nowUs, atUs); }
    void advanceTo(std::int64_t us) override {
        if (pulled || afterUs == 0) return;
        if (atUs == platform::never && model.terminalLine().sentByProgram().find("SDR\r") != std::string::npos)
            atUs = us + afterUs;
        if (us >= atUs) {
            pulled = true;
            model.settings().terminalConnected = false;
        }
    }
};
