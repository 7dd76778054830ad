#include "manualtest/manual_run.h"

#include "hardware/counter_board.h"
#include "hardware/fill_bell.h"
#include "hardware/remote_modules.h"
#include "manualtest/manual_measuring.h"
#include "manualtest/manual_results.h"
#include "manualtest/manual_run_record.h"
#include "manualtest/meter_readings.h"
#include "measurement/meter_conditions.h"
#include "measurement/meter_errors.h"
#include "measurement/run_time_limit.h"
#include "measurement/sensor_answers.h"
#include "platform/console.h"
#include "platform/key_codes.h"
#include "platform/platform.h"
#include "platform/text_number.h"
#include "screen/notice_box.h"
#include "screen/screen_kit.h"

#include <string>

using namespace platform;

namespace {

// Log lines 1 to 3 and the test's flow line valve. False when the test data
// give nothing to run (a flow rate or volume that is 0, empty or not a
// number): the run then ends after line 3.
bool readManualTestData(BenchState& bench, ManualTestRun& run) {
    const int n = run.testNumber;
    run.flowRate = textToReal(bench.testData.flowRateText[n].str());
    run.testVolume = textToReal(bench.testData.testVolumeText[n].str());
    writeLogLine(bench.manualLog, "ENSAYO:= ", static_cast<long long>(n));
    writeLogLine(bench.manualLog, "CAUDAL:= ", run.flowRate, 1);
    writeLogLine(bench.manualLog, "VOLUMEN ENSAYO:= ", run.testVolume, 1);
    run.testValve = flowLineValve(n);
    // A negative flow rate or volume (a settings file written by hand) has
    // nothing to run either: it would give a run without time or one that
    // is over before it starts, so it ends here like a 0.
    return run.flowRate > 0 && run.testVolume > 0;
}

void fillBellFirst(BenchState& bench) {
    saveScreen(bench.savedScreen1);
    drawBox(24, 11, 56, 19, white, lightCyan);
    fullScreenWindow();
    writeInColours(32, 11, red, lightCyan, "WARNING");
    writeInColours(25, 13, white, lightCyan, " NOT ENOUGTH VOLUME INSIDE");
    writeInColours(25, 14, white, lightCyan, "       THE GASOMETER      ");
    writeInColours(25, 15, white, lightCyan, " FILLING UP THE GASOMETER ");
    beep(900, 3000);
    fillBell(bench);
    delayMs(10);
    fullScreenWindow();
    restoreScreen(bench.savedScreen1);
}

// Parameters, log lines 4 and 5, the bell filled when it holds too little
// for the test volume, the bell valve open.
void prepareManualRun(BenchState& bench, ManualTestRun& run) {
    readBellVolume(bench, run.bellReading);
    run.availableLitres = bellCapacity - run.bellReading;
    run.maxTestTime = testTimeLimit(run.testVolume / run.flowRate * 3600 * 1.2);
    writeLogLine(bench.manualLog, "TIEMPO MAXIMO DE ENSAYO:= ", static_cast<long long>(run.maxTestTime));
    writeLogLine(bench.manualLog, "LITROS DISPONIBLES:= ", run.availableLitres, 2);
    if (run.availableLitres - run.testVolume < 0) fillBellFirst(bench);
    openValve(bench, Valve::V2);
    delayMs(1000);
}

}  // namespace

int promptTestNumber(BenchState& bench, bool& escaped) {
    saveScreen(bench.savedScreen1);
    drawBox(25, 10, 55, 15, magenta, cyan);
    fullScreenWindow();
    writeInColours(28, 11, white, cyan, " ENTER THE NUMBER OF TEST");
    writeInColours(28, 12, white, cyan, "      TO PERFORM         ");
    writeInColours(28, 14, yellow, cyan, "1:QMAX  2:0.2QMAX  3:QMIN");
    writeInColours(33, 15, red, cyan, "<ESC> EXIT");
    setCursorVisible(false);
    int number = 0;
    escaped = false;
    while (number == 0 && !escaped) {
        if (!keyPressed()) continue;
        const std::uint8_t key = readKey();
        if (key == keyCode::extended) {
            readKey();  // the scan code of an extended key is no digit
        } else if (key >= '1' && key <= '3') {
            number = key - '0';
        } else if (key == keyCode::esc) {
            escaped = true;
        }
    }
    fullScreenWindow();
    restoreScreen(bench.savedScreen1);
    return number;
}

void runManualTest(BenchState& bench, int testNumber, bool& aborted, bool& stopped) {
    aborted = false;
    stopped = false;
    ManualTestRun run;
    run.testNumber = testNumber >= 1 && testNumber <= 3 ? testNumber : 1;
    openManualLog(bench);
    if (readManualTestData(bench, run)) {
        prepareManualRun(bench, run);
        takeInitialReadings(bench, run);
        const SensorReadingMark readingsAtStart = markSensorReadings(bench);
        measureManualRun(bench, run, aborted, stopped);
        // Errors worked out with temperatures and pressures that were never
        // read would look like results: such a run has none, as in the
        // automatic test. An earlier result of the same test stays (and the
        // results table shows it again), so the row says so only when there
        // is none.
        if (run.volumeReached && correctionSensorsSilent(bench, readingsAtStart, run.samples.sampleSetsTaken())) {
            if (bench.meanFlowRate[run.testNumber] == 0) writeNoResultsRow(run.testNumber, "SENSORS NOT ANSWERING");
            showSensorsSilentNotice();
        } else if (run.volumeReached && !run.flowLineClosed) {
            // The meters may still be running while the operator notes their
            // indexes: such readings would give errors off by whatever the
            // line delivered meanwhile. No results, and the box says why.
            if (bench.meanFlowRate[run.testNumber] == 0) writeNoResultsRow(run.testNumber, "VALVES NOT ANSWERING");
            showNotice("NO RESULTS", {"THE VALVE MODULE (02) DOES NOT", "CONFIRM THE FLOW LINE CLOSED: THE",
                                      "METERS MAY STILL BE RUNNING.", "CHECK MODULE 02 AND ITS LINE,",
                                      "THEN RUN THE TEST AGAIN."});
        } else if (run.volumeReached) {
            takeManualRunMeans(bench, run);
            takeFinalReadings(bench, run);
            workOutManualResults(bench, run);
        }
    }
    closeLog(bench.manualLog);
}
