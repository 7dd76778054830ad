// The simulated bench with a bench state as the program has it after
// start-up, from the installed settings files: test data, spans, the bell
// calibration table recorded on the simulated bell; module line open,
// pressure-loss zeros read, the tests menu panel drawn. Helpers read
// AUTOMATI.TXT and the valve commands the program sent.
#pragma once
#include "autotest/automatic_run.h"
#include "hardware/remote_modules.h"
#include "hardware/serial_driver.h"
#include "measurement/tests_panel.h"
#include "platform/console.h"
#include "platform/text_number.h"
#include "shell/tests_menu.h"
#include "state/bench_state.h"
#include "state/settings_files.h"
#include "support/bench_folder.h"
#include "support/sim_bench.h"

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

struct AutoBench {
    BenchFolder folder;
    std::unique_ptr<SimBench> sim;
    std::unique_ptr<BenchState> benchPtr = std::make_unique<BenchState>();
    BenchState& bench = *benchPtr;

    explicit AutoBench(const sim::SimSettings& settings, double limitSeconds = 3 * 3600.0) {
        for (const char* name : {"DATOS.DAT", "ENSAYOS.DAT", "SPAN.DAT", "TABLA.DAT"})
            std::filesystem::copy_file(std::filesystem::path(GASBENCH_SOURCE_DIR) / "data" / name, name);
        sim = std::make_unique<SimBench>(settings, limitSeconds);
        loadTestData(bench.testData);
        loadCalibrationTable(bench.positionText, bench.pulsesText);
        loadSpans(bench.spanText);
        for (std::size_t i = 1; i <= 8; ++i) bench.spanFactor[i] = textToReal(bench.spanText[i].str());
        openPort(bench.modulePort, 0x3F8, 9600, noParity, false, 4);
        readPressureLossZeros(bench);
        drawTestsPanel();
        sim->model.clearEvents();
        sim->model.moduleLine().clearSentLog();
    }
    ~AutoBench() {
        closePort(bench.modulePort);
        portByIrqLine[4] = nullptr;
    }
    AutoBench(const AutoBench&) = delete;
    AutoBench& operator=(const AutoBench&) = delete;

    sim::BenchModel& model() { return sim->model; }
    double seconds() const { return sim->seconds(); }

    // Lines of AUTOMATI.TXT; every line must end in CR LF.
    std::vector<std::string> logLines() const { return logFileLines("AUTOMATI.TXT"); }

    // The output commands sent to module 02, in order.
    std::vector<std::string> outputCommands() const {
        return outputCommandsSent(sim->model);
    }

    // Model events whose text is exactly one of the given ones, as texts.
    std::vector<std::string> events(const std::vector<std::string>& wanted) const {
        std::vector<std::string> out;
        for (const sim::SimEvent& e : sim->model.events())
            for (const std::string& w : wanted)
                if (e.text == w) out.push_back(e.text);
        return out;
    }
};

// One run by itself, as the sequence calls it, with its log around it.
struct SingleRun {
    AutoBench b;
    bool aborted = true, stopped = true;
    explicit SingleRun(const sim::SimSettings& s) : b(s) {}
    void run(int test) {
        openAutomaticLog(b.bench);
        runAutomaticTest(b.bench, test, aborted, stopped);
        closeAutomaticLog(b.bench);
    }
};

// Runs a check whenever virtual time moves while a condition holds, once
// (what an operator would notice on the screen at that moment).
class ScreenWatch : public platform::TimeSource {
public:
    ScreenWatch(platform::VirtualClock& clock, std::function<bool()> when, std::function<void()> then)
        : clock_(clock), when_(std::move(when)), then_(std::move(then)) {
        clock_.addSource(this);
    }
    ~ScreenWatch() override { clock_.removeSource(this); }
    ScreenWatch(const ScreenWatch&) = delete;
    ScreenWatch& operator=(const ScreenWatch&) = delete;
    bool fired = false;

    std::int64_t nextEventUs(std::int64_t) override { return platform::never; }
    void advanceTo(std::int64_t) override {
        if (fired || !when_()) return;
        fired = true;
        then_();
    }

private:
    platform::VirtualClock& clock_;
    std::function<bool()> when_;
    std::function<void()> then_;
};

// Runs a function whenever virtual time moves: what an operator sees on the
// screen at each moment, for checks that follow the screen through a run.
class EveryStep : public platform::TimeSource {
public:
    EveryStep(platform::VirtualClock& clock, std::function<void()> look) : clock_(clock), look_(std::move(look)) {
        clock_.addSource(this);
    }
    ~EveryStep() override { clock_.removeSource(this); }
    EveryStep(const EveryStep&) = delete;
    EveryStep& operator=(const EveryStep&) = delete;

    std::int64_t nextEventUs(std::int64_t) override { return platform::never; }
    void advanceTo(std::int64_t) override { look_(); }

private:
    platform::VirtualClock& clock_;
    std::function<void()> look_;
};
