#include "manualtest/manual_measuring.h"

#include "hardware/counter_board.h"
#include "hardware/deadlines.h"
#include "hardware/remote_modules.h"
#include "measurement/measuring_box.h"
#include "measurement/measuring_loop.h"
#include "measurement/meter_conditions.h"
#include "measurement/sensor_answers.h"
#include "measurement/tests_panel.h"
#include "platform/console.h"
#include "platform/key_codes.h"
#include "platform/platform.h"
#include "results/live_state.h"
#include "screen/screen_kit.h"

#include <string>

using namespace platform;

namespace {

void drawMeasuringBox(BenchState& bench) {
    saveScreen(bench.savedScreen1);
    drawBox(24, 11, 56, 19, white, lightCyan);
    fullScreenWindow();
    boxText(30, 11, red, " PERFORMING TEST  ");
    boxText(25, 13, white, "ACTUAL VOLUME(l.)...:      ");
    boxText(25, 14, white, "ACTUAL F.RATE(l/h)..:      ");
    boxText(25, 15, white, "MAX. TESTING TIME(s):      ");
    boxText(25, 16, white, "ACTUAL TEST TIME.(s):      ");
    boxText(25, 17, white, "TEST VOLUME(L.).....:      ");
    boxText(30, 19, red, "<ESC> ABORT ");
    beep(900, 300);
    fullScreenWindow();
}

// The counter holds the last whole gate of 4 s, so a reading taken less
// than two gates after the line opened may come from a gate that began
// before it, part of it without flow: at 1195 l/h a test of 10 L averaged
// 1106 l/h with those readings in. They are left out of the mean (a run too
// short for any keeps its last reading).
bool flowSampleCounts(const ManualTestRun& run, double flowRate) {
    return flowRate != run.initialFlowReading && flowGateAfterOpening(run.lineOpenedUs);
}

// The last steps of a pass: the bell against the test volume, the time, the
// bell's level once more and a key (ESC aborts).
void endPass(BenchState& bench, ManualTestRun& run, BenchStatus& status, bool& aborted, bool& stopped) {
    readBellVolume(bench, run.bellReading);
    if (run.bellReading - run.initialBellReading >= run.testVolume) {
        run.volumeReached = true;
        // The final readings are noted after this: a flow line that may
        // still be open would keep the meters running past the bell's
        // volume. Without the acknowledgement, all off is asked once more.
        run.flowLineClosed = closeValve(bench, run.testValve) || closeAllValves(bench);
        // The original bench kept V2 open and read the bell only after the
        // final readings were typed: a leaking valve seat (1.2 l/h) moved
        // the bell for as long as the operator took, but not the indexes
        // already read, and errors at QMIN came out whole percent low. The
        // bell valve closes with the flow line, and the final bell reading
        // is the one taken now, when nothing flows any more.
        if (!closeValve(bench, Valve::V2)) closeAllValves(bench);
        readBellVolume(bench, run.finalBellReading);
    }
    boxValue(47, 13, 5, formatReal(run.bellReading, 0, 1));
    boxValue(47, 17, 5, formatReal(run.testVolume, 0, 1));
    boxValue(47, 15, 5, formatInt(run.maxTestTime) + "   ");
    run.elapsedTime = secondsSince(run.startTime);
    if (run.elapsedTime >= run.maxTestTime) run.timeUp = true;
    boxValue(47, 16, 5, formatInt(run.elapsedTime) + "   ");
    checkBellLevel(bench, status, stopped);
    if (keyPressed()) {
        // An extended key goes whole: its scan code (27 for Alt+]) is no ESC.
        const std::uint8_t key = readKey();
        if (key == keyCode::extended) readKey();
        else if (key == keyCode::esc) aborted = true;
    }
}

}  // namespace

void measureManualRun(BenchState& bench, ManualTestRun& run, bool& aborted, bool& stopped) {
    run.lineOpenedUs = nowUs();
    openValve(bench, run.testValve);
    delayMs(500);
    drawMeasuringBox(bench);
    aborted = stopped = false;
    run.timeUp = run.volumeReached = false;
    run.startTime = runClockSeconds();
    startSampling(run.samples, run.startTime);
    readFlowRate(bench, run.initialFlowReading);
    delayMs(500);

    // The time limit also ends a run that never hears from module 02.
    BenchStatus status = statusBit::bellAboveMinimum;
    runMeasuringLoop(bench, {.samples = run.samples,
                             .currentFlowRate = run.currentFlowRate,
                             .bellReading = run.bellReading,
                             .bellStatus = status,
                             .stopped = stopped,
                             .firstSteps = {},
                             .flowSampleCounts = [&](double flowRate) { return flowSampleCounts(run, flowRate); },
                             .readings = [] { results::noteBenchActivity(results::BenchActivity::manualTest); },
                             .lastSteps = [&] { endPass(bench, run, status, aborted, stopped); },
                             .over = [&] { return aborted || stopped || run.timeUp || run.volumeReached; }});

    if (stopped) closeAllValves(bench);
    fullScreenWindow();
    restoreScreen(bench.savedScreen1);
}

void takeManualRunMeans(BenchState& bench, ManualTestRun& run) {
    // With no flow sample the mean is the last flow rate the loop read, as
    // in the automatic test. Should that be 0 as well (a flow counter that
    // shows nothing), the bell's own mean rate over the run stands in: a run
    // that delivered its volume must not count as a test not done.
    run.meanFlow = takeSampleMeans(bench, run.samples, run.currentFlowRate);
    if (run.meanFlow <= 0) {
        const double seconds = static_cast<double>(run.elapsedTime < 1 ? 1 : run.elapsedTime);
        run.meanFlow = (run.bellReading - run.initialBellReading) / seconds * 3600;
    }
    dropWaitingKeys();
    LogFile& log = bench.manualLog;
    writeMeansLog(log, bench, run.samples.sampleSetsTaken(), run.meanFlow);
}
