// The simulated bench with a bench state wired to it as the program has it
// after start-up: module line open on COM1, span factors of 1, the bell
// calibration table taken from the simulated bell, the pressure-loss zeros
// read. Helpers pick the valve commands and the model's events.
#pragma once
#include "hardware/remote_modules.h"
#include "hardware/serial_driver.h"
#include "platform/console.h"
#include "state/bench_state.h"
#include "support/sim_bench.h"

#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

inline sim::SimSettings quietBench() {
    sim::SimSettings s;
    s.pressureNoise = 0;
    s.temperatureNoise = 0;
    return s;
}

struct MenuBench {
    std::unique_ptr<SimBench> sim;
    std::unique_ptr<BenchState> benchPtr = std::make_unique<BenchState>();
    BenchState& bench = *benchPtr;

    explicit MenuBench(const sim::SimSettings& s = quietBench(), double limitSeconds = 1200)
        : sim(std::make_unique<SimBench>(s, limitSeconds)) {
        openPort(bench.modulePort, 0x3F8, 9600, noParity, false, 4);
        for (int i = 1; i <= 8; ++i) bench.spanFactor[i] = 1;
        for (int k = 1; k <= 11; ++k) {
            bench.positionText[k] = std::to_string(50 * (k - 1));
            bench.pulsesText[k] = std::to_string(std::lround(sim->model.scale().pointCounts(k)));
        }
        readPressureLossZeros(bench);
        sim->model.clearEvents();
        sim->model.moduleLine().clearSentLog();
    }
    ~MenuBench() {
        closePort(bench.modulePort);
        portByIrqLine[4] = nullptr;
    }
    MenuBench(const MenuBench&) = delete;
    MenuBench& operator=(const MenuBench&) = delete;

    sim::BenchModel& model() { return sim->model; }
    std::int64_t nowUs() { return sim->clock.nowUs(); }
    void type(const std::string& keys, double atSeconds) {
        sim->keyboard.type(keys, static_cast<std::int64_t>(atSeconds * 1e6));
    }

    // The output commands sent to module 02 ("#02..."), in order, without
    // the status queries and the analog channels.
    std::vector<std::string> outputCommands() const {
        return outputCommandsSent(sim->model);
    }
    // Events of the model whose text is one of the given ones, in order.
    std::vector<sim::SimEvent> eventsStartingWith(const std::string& prefix) const {
        std::vector<sim::SimEvent> out;
        for (const sim::SimEvent& e : sim->model.events())
            if (e.text.rfind(prefix, 0) == 0) out.push_back(e);
        return out;
    }
    const sim::SimEvent* firstEvent(const std::string& text) const {
        for (const sim::SimEvent& e : sim->model.events())
            if (e.text == text) return &e;
        return nullptr;
    }
};

// A whole screen, for comparing before and after.
inline std::vector<std::uint8_t> screenBytes() {
    const auto& b = platform::video().bytes;
    return {b.begin(), b.end()};
}
