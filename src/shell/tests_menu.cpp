// The tests menu: the pass loop with the live refresh of flow rate, bell
// volume and sensors, and the function keys that start the bench's operations.
#include "shell/tests_menu.h"

#include "autotest/automatic_run.h"
#include "autotest/bench_leakage.h"
#include "hardware/counter_board.h"
#include "hardware/fill_bell.h"
#include "hardware/remote_modules.h"
#include "manualtest/manual_results.h"
#include "manualtest/manual_run.h"
#include "measurement/meter_errors.h"
#include "measurement/settings_check.h"
#include "measurement/tests_panel.h"
#include "platform/console.h"
#include "platform/key_codes.h"
#include "platform/platform.h"
#include "records/menu_of_test_data.h"
#include "records/meters_data_screen.h"
#include "results/live_state.h"
#include "screen/notice_box.h"
#include "screen/screen_kit.h"
#include "shell/flow_rate_adjustment.h"
#include "shell/printing_and_storage.h"
#include "shell/unstored_results.h"
#include "state/clear_results.h"

#include <cstdint>
#include <optional>

using namespace platform;

namespace {

constexpr double refreshEvery = 50;  // passes of 1 ms


constexpr int readingPlace = 8;  // columns 72..79, the cells blanked before each value

// Flow rate and bell volume in the readings area, then the eight sensors.
void refreshLiveValues(BenchState& bench) {
    textBackground(black);
    textColor(yellow);
    double flowRate = 0;
    readFlowRate(bench, flowRate);
    writeAt(72, 1, "        ");
    writeAt(60, 1, "F.RATE(l/h):" + fitToPlace(formatReal(flowRate, 0, 1), readingPlace));
    double bellVolume = 0;
    readBellVolume(bench, bellVolume);
    writeAt(72, 2, "        ");
    writeAt(60, 2, "VOLUME(l.).:" + fitToPlace(formatReal(bellVolume, 0, 1), readingPlace));
    readAnalogInputs(bench);
    showSensorValues(bench);
    confirmOutputsOff(bench);
    results::noteBenchActivity(results::BenchActivity::testsMenu);
    results::noteLiveValues(flowRate, bellVolume, bench.sensorValue);
}

// F5 that fills nothing says why (module 02 falling silent during the
// filling or a filling past its time have had the filling's own box).
void tellFilling(Filling filling) {
    if (filling == Filling::noStatus)
        showNotice("VALVE MODULE", {"MODULE 02 GIVES NO STATUS ANSWER:", "NOTHING IS KNOWN OF THE BELL,",
                                    "SO IT IS NOT FILLED.", "CHECK THE MODULE AND ITS LINE."});
    else if (filling == Filling::alreadyFull)
        showNotice("FILLING GASOMETER", {"THE GASOMETER IS FULL ALREADY:", "THERE IS NOTHING TO FILL."});
    else if (filling == Filling::fanBreakerTripped)
        showNotice("FAN THERMAL BREAKER", {"THE BELL CANNOT BE FILLED: THE FAN'S", "THERMAL BREAKER IS TRIPPED.",
                                           "RESET THE BREAKER AND TRY AGAIN."});
}

// F9: the test chosen, its run, the results table; all valves off
// afterwards, however the run ended.
void runManualTestItem(BenchState& bench) {
    // The manual run opens V2 and a flow line as the automatic one does, so
    // an open bench is refused here as at F3 and F4 (the original bench ran
    // F9 without the check and blew the bell through unclosed meters).
    if (!isBenchReady(bench)) {
        showBenchNotReady(BoxStays::untilAKey);
        fullScreenWindow();
        return;
    }
    if (!settingsFitForATest(bench)) return;
    highlightTestsMenuItem(9);
    bool escaped = false;
    const int testNumber = promptTestNumber(bench, escaped);
    // The automatic run leaves out a test whose flow rate or volume is 0 or
    // out of range; the manual run makes the one test chosen, so it is
    // checked here with no 0 for "left out".
    if (!escaped && !chosenTestFitForARun(bench, testNumber)) escaped = true;
    // A test keeps at most so many runs (the journal and the database hold
    // no more): one more is refused until they are stored or deleted.
    if (!escaped && manualRunsFull(bench, testNumber)) {
        const std::string test = std::to_string(testNumber), most = std::to_string(mostRunsOfATest);
        showNotice("RUNS OF TEST " + test + " FULL", {"TEST " + test + " HOLDS " + most + " RUNS ALREADY.",
                                                      "STORE THEM WITH F6 OR DELETE THEM", "WITH F8 BEFORE ANOTHER RUN."});
        fullScreenWindow();
        escaped = true;
    }
    if (!escaped) {
        bool aborted = false, stopped = false;
        runManualTest(bench, testNumber, aborted, stopped);
    }
    showResultsTable(bench);
    highlightTestsMenuItem(0);
    closeAllValves(bench);
    fullScreenWindow();
    if (!escaped) showImplausibleErrors(bench);  // every output is off by now
}

void runFunctionKey(BenchState& bench, std::uint8_t scanCode) {
    switch (scanCode) {
    case scanCode::f1:
        saveScreen(menuScreenSave());
        drawMetersDataScreen();
        editMetersData(bench);
        restoreScreen(menuScreenSave());
        break;
    case scanCode::f2:
        highlightTestsMenuItem(2);
        saveScreen(menuScreenSave());
        editTestData(bench);
        restoreScreen(menuScreenSave());
        highlightTestsMenuItem(0);
        break;
    case scanCode::f3:
        adjustFlowRate(bench);  // gated by the bench-ready check itself
        highlightTestsMenuItem(0);
        break;
    case scanCode::f4:
        results::noteBenchActivity(results::BenchActivity::automaticTest);
        runAutomaticSequence(bench);  // gated by the bench-ready check itself
        showImplausibleErrors(bench);  // every output is off by now
        break;
    case scanCode::f5:
        highlightTestsMenuItem(5);
        results::noteBenchActivity(results::BenchActivity::filling);
        tellFilling(fillBell(bench));
        highlightTestsMenuItem(0);
        break;
    case scanCode::f6:
        highlightTestsMenuItem(6);
        printAndStore(bench);
        highlightTestsMenuItem(0);
        break;
    case scanCode::f7:
        highlightTestsMenuItem(7);
        runLeakageTest(bench);
        highlightTestsMenuItem(0);
        fullScreenWindow();
        break;
    case scanCode::f8:
        if (confirmDeleteResults(bench)) {
            drawTestsPanel();
            clearResults(bench);
        }
        break;
    case scanCode::f9:
        runManualTestItem(bench);
        break;
    default:
        break;
    }
}

}  // namespace

void runTestsMenu(BenchState& bench) {
    drawTestsPanel();
    initCounterBoard();  // programmed again at every entry
    window(60, 1, 80, 2);
    textBackground(black);
    clrScr();
    fullScreenWindow();
    showRestoredResults(bench);

    // The live values come every 50 passes of 1 ms, the first time on the
    // 50th pass: after 49 ms of waiting at entry, then 50 ms after the end of
    // each refresh. The passes' waits are one wait that a key ends at once;
    // the time waited before a key still counts, so a key that does nothing
    // leaves the next refresh where it was.
    double waitLeftMs = refreshEvery - 1;
    bool leaveMenu = false;
    while (!leaveMenu) {
        const double waitStartMs = nowMs();
        const bool keyCame = waitForKey(waitLeftMs);
        waitLeftMs -= nowMs() - waitStartMs;
        if (!keyCame) {
            refreshLiveValues(bench);
            waitLeftMs = refreshEvery;
            continue;
        }
        const std::uint8_t key = readKey();
        if (key == 0) {
            runFunctionKey(bench, readKey());
            tellJournalProblem(bench);
        } else if (key == keyCode::esc) {
            leaveMenu = true;
        }
    }
}
