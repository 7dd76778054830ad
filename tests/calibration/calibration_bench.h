// The simulated bench for the calibration screens: a bench folder with the
// installed settings files, the bench state wired to the model as after
// start-up, a bell whose scale is not the installed TABLA.DAT's, a latch a
// test can script, and an operator who presses the next key whenever the
// program waits for one.
#pragma once
#include "platform/console.h"
#include "platform/platform.h"
#include "shell/menu_bench.h"
#include "support/bench_folder.h"

#include <array>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <utility>
#include <vector>

// The bell that needs calibrating which data/SIMBENCH.INI gives for an
// example: counts per litre 0.3 % to 0.7 % above the installed table's, a
// different amount in each 50-litre segment. Slopes all 0 when the example
// is not there.
inline sim::SimSettings unevenBell(sim::SimSettings s = quietBench()) {
    std::ifstream in(std::string(GASBENCH_SOURCE_DIR) + "/data/SIMBENCH.INI");
    const std::string example = "# bell.slopes = ";
    std::string line;
    s.segmentSlopes = {};
    while (std::getline(in, line))
        if (line.rfind(example, 0) == 0) sim::applySimSetting(s, "bell.slopes", line.substr(example.size()));
    return s;
}

inline void copyInstalledFiles() {
    for (const char* name : {"DATOS.DAT", "ENSAYOS.DAT", "SPAN.DAT", "TABLA.DAT"})
        std::filesystem::copy_file(std::filesystem::path(GASBENCH_SOURCE_DIR) / "data" / name, name);
}

struct CalibrationBench {
    BenchFolder folder;
    MenuBench b;
    explicit CalibrationBench(const sim::SimSettings& s = quietBench(), double limitSeconds = 1800)
        : b((copyInstalledFiles(), s), limitSeconds) {}
    BenchState& bench() { return b.bench; }
    sim::BenchModel& model() { return b.model(); }
    SimBench& sim() { return *b.sim; }
};

// The operator: each time the program looks for a key and none is waiting,
// `look` sees the screen (the cursor line tells the field being edited) and
// the next key of the list is pressed (once `ready` allows it). Keys may be
// left unplayed.
struct Operator {
    explicit Operator(std::vector<std::string> k) : keys(std::move(k)) {}
    std::vector<std::string> keys;
    std::size_t next = 0;
    std::vector<int> cursorLines;  // at each key pressed
    std::function<void(std::size_t)> look;   // before key n is pressed
    std::function<bool(std::size_t)> ready;  // key n waits until this holds

    void attach(SimBench& sim) {
        sim.keyboard.onIdle([this, &sim] {
            if (!sim.keyboard.empty() || next >= keys.size()) return;
            if (ready && !ready(next)) return;
            if (look) look(next);
            cursorLines.push_back(platform::textState().cursorY);
            sim.type(keys[next++]);
        });
    }
    static void detach(SimBench& sim) { sim.keyboard.onIdle({}); }
};

// The counter board of the model with a latch that a test scripts: from the
// arming write (2 to 0x214) on, the latch reads values[i] during second i
// after the arming, the last value thereafter. Everything else is the model's.
inline bool validationAsked() {
    return platform::screenText(15, 22, 44) == "DO YOU WANT TO VALIDATE THESE RESULTS (Y/N)?";
}

// The MODIFY hint of the sensors calibration.
inline bool modifyHintShown() { return platform::screenText(70, 23, 9) == "F1-->EXIT"; }

struct ScriptedLatch : platform::PortIoDevice {
    sim::BenchModel& model;
    std::vector<std::uint32_t> values;
    std::int64_t armedUs = -1;

    ScriptedLatch(sim::BenchModel& m, std::vector<std::uint32_t> v) : model(m), values(std::move(v)) {
        platform::current().ports = this;
    }
    ~ScriptedLatch() override { platform::current().ports = &model; }
    ScriptedLatch(const ScriptedLatch&) = delete;
    ScriptedLatch& operator=(const ScriptedLatch&) = delete;

    std::uint32_t latch() const {
        if (armedUs < 0) return model.calibrationLatch();
        const std::size_t i = static_cast<std::size_t>((platform::nowUs() - armedUs) / 1000000);
        return values[std::min(i, values.size() - 1)];
    }
    std::uint8_t inb(std::uint16_t port) override {
        if (port >= 0x218 && port <= 0x21A) return static_cast<std::uint8_t>((latch() >> (8 * (port - 0x218))) & 0xFF);
        return model.inb(port);
    }
    void outb(std::uint16_t port, std::uint8_t value) override {
        if (port == 0x214 && value == 2 && armedUs < 0) armedUs = platform::nowUs();
        model.outb(port, value);
    }
};
