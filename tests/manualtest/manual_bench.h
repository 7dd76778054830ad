// The simulated bench after start-up (installed settings, as AutoBench has
// it) and an operator at the manual test: F9 in the tests menu, the test's
// number, the meters' indexes read off the simulated bench's side panel and
// typed into the readings boxes (or fetched with F2 from the hand-held
// terminal), and ESC out of the tests menu when the runs are over.
#pragma once
#include "autotest/auto_bench.h"
#include "manualtest/manual_run.h"
#include "shell/tests_menu.h"
#include "sim/scripted_keyboard.h"

#include <algorithm>
#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <vector>

// Meter m's index as the side panel shows it ("METER 1     120.37 L").
inline std::string panelIndex(sim::BenchModel& model, int m) {
    std::string line = model.operatorView()[static_cast<std::size_t>(2 + m)];
    line = line.substr(8, line.size() - 8 - 2);
    return line.substr(line.find_first_not_of(' '));
}

inline bool promptShown() { return textAt(28, 11, 25) == " ENTER THE NUMBER OF TEST"; }
inline bool initialBoxShown() { return textAt(31, 11, 16) == "INITIAL READINGS"; }
inline bool finalBoxShown() { return textAt(32, 11, 14) == "FINAL READINGS"; }
// Its title on line 17, or on 15 when the box names a fault of the line.
inline bool communicationErrorShown() {
    return textAt(28, 17, 22) == "   COMMUNICATION ERROR" || textAt(28, 15, 22) == "   COMMUNICATION ERROR";
}

// How the operator gives the final readings.
enum class Finals { typed, terminal, terminalThenTyped };

struct ManualRun {
    int test = 1;
    Finals finals = Finals::typed;
    // Replaces what the operator types as meter m's initial (or final)
    // reading; empty: the index the side panel shows.
    std::function<std::string(int m, bool final)> reading = {};
};

struct ManualOperator {
    AutoBench& b;
    std::deque<ManualRun> runs;
    std::vector<std::vector<std::string>> logs;  // MANUAL.TXT after each run
    std::vector<std::string> typedInitial, typedFinal;  // in the run under way
    std::vector<std::vector<std::string>> initialTyped, finalTyped;  // of each run
    int errorBoxes = 0;
    std::function<void()> watch;  // runs at every poll that finds no key
    std::int64_t leaveNotBeforeUs = 0;  // ESC out of the tests menu not before then
    std::int64_t finalTypingDelayUs = 0;  // the final readings typed this long after they were noted

    enum class Step { menu, prompt, initial, final, importing, running } step = Step::menu;
    bool logWasOpen = false;

    explicit ManualOperator(AutoBench& bench) : b(bench) {}

    std::string readingFor(const ManualRun& r, int m, bool final) {
        if (r.reading) {
            std::string text = r.reading(m, final);
            if (!text.empty()) return text;
        }
        return panelIndex(b.model(), m);
    }

    // ESC clears each field, then the reading and Enter; F1 on meter 1,
    // left as it stands, ends the box.
    void typeReadings(const ManualRun& r, bool final) {
        std::string keysTyped;
        for (int m = 1; m <= 3; ++m) {
            const std::string text = readingFor(r, m, final);
            (final ? typedFinal : typedInitial).push_back(text);
            keysTyped += platform::keys::esc + text + platform::keys::enter;
        }
        if (final && finalTypingDelayUs > 0)  // noted when the box shows, typed later
            b.sim->keyboard.type(keysTyped + platform::keys::f(1), b.sim->clock.nowUs() + finalTypingDelayUs);
        else
            b.sim->type(keysTyped + platform::keys::f(1));
    }

    void onIdle() {
        if (watch) watch();
        if (b.bench.manualLog.isOpen()) logWasOpen = true;
        if (logWasOpen && !b.bench.manualLog.isOpen()) {  // a run is over
            logWasOpen = false;
            logs.push_back(logFileLines("MANUAL.TXT"));
            initialTyped.push_back(typedInitial);
            finalTyped.push_back(typedFinal);
            typedInitial.clear();
            typedFinal.clear();
            runs.pop_front();
            step = Step::menu;
        }
        switch (step) {
        case Step::menu:
            step = Step::prompt;
            if (runs.empty())
                b.sim->keyboard.type(platform::keys::esc, std::max(b.sim->clock.nowUs(), leaveNotBeforeUs));
            else
                b.sim->type(platform::keys::f(9));
            break;
        case Step::prompt:
            if (!promptShown()) break;
            b.sim->type(std::to_string(runs.front().test));
            step = Step::initial;
            break;
        case Step::initial:
            if (!initialBoxShown()) break;
            typeReadings(runs.front(), false);
            step = Step::final;
            break;
        case Step::final:
            if (!finalBoxShown()) break;
            if (runs.front().finals == Finals::typed) {
                typeReadings(runs.front(), true);
                step = Step::running;
            } else {
                b.sim->type(platform::keys::f(2));
                step = Step::importing;
            }
            break;
        case Step::importing: {
            // Each failure shows the box with its tone of 800 Hz; two boxes
            // may follow each other without a look at the screen between.
            int boxesShown = 0;
            for (const platform::Tone& t : b.sim->speaker.tones) boxesShown += t.hz == 800;
            if (!communicationErrorShown() || boxesShown == errorBoxes) break;
            errorBoxes = boxesShown;
            // the answer comes a moment after the box, as a person gives it
            if (runs.front().finals == Finals::terminalThenTyped && errorBoxes >= 2) {
                typeLater(platform::keys::esc);  // gives up the terminal, types the readings
                typeReadingsWhenBoxIsBack = true;
                step = Step::running;
            } else {
                typeLater(platform::keys::f(2));  // tries again
            }
            break;
        }
        case Step::running:
            if (typeReadingsWhenBoxIsBack && finalBoxShown() && !communicationErrorShown()) {
                typeReadingsWhenBoxIsBack = false;
                typedFinal.clear();
                typeReadings(runs.front(), true);
            }
            break;
        }
    }
    bool typeReadingsWhenBoxIsBack = false;
    void typeLater(const std::string& keysTyped) {
        b.sim->keyboard.type(keysTyped, b.sim->clock.nowUs() + 300000);
    }

    // runManualTest itself for one run, the operator at its boxes (no menu).
    void runDirect(const ManualRun& run, bool& aborted, bool& stopped) {
        runs = {run};
        step = Step::initial;
        b.sim->keyboard.onIdle([this] { onIdle(); });
        runManualTest(b.bench, run.test, aborted, stopped);
        b.sim->keyboard.onIdle({});
        if (logs.empty()) logs.push_back(logFileLines("MANUAL.TXT"));
        if (initialTyped.empty()) initialTyped.push_back(typedInitial);
        if (finalTyped.empty()) finalTyped.push_back(typedFinal);
    }

    // The tests menu from entry to ESC, the runs done one after the other.
    void work() {
        b.sim->keyboard.onIdle([this] { onIdle(); });
        step = Step::menu;
        runTestsMenu(b.bench);
        b.sim->keyboard.onIdle({});
    }
};
