// The platform for tests on the simulated bench: SimPlatform (virtual clock,
// scripted keys, headless console, recorded speaker) with the bench model's
// module line as COM1, its terminal line as COM2 and its counter board as the
// port I/O. The model is a time source of the virtual clock and steps its two
// lines itself.
#pragma once
#include "sim/bench_model.h"
#include "support/sim_platform.h"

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
