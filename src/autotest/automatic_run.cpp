// One automatic run by meter pulses (the stabilisation box, the measuring
// loop, the evaluation, AUTOMATI.TXT) and the F4 sequence of tests 1, 2, 3.
#include "autotest/automatic_run.h"

#include "autotest/automatic_run_record.h"
#include "autotest/pulse_counting.h"
#include "autotest/run_parameters.h"
#include "autotest/run_results.h"
#include "autotest/run_volumes.h"
#include "hardware/counter_board.h"
#include "hardware/deadlines.h"
#include "hardware/fill_bell.h"
#include "hardware/remote_modules.h"
#include "measurement/measuring_box.h"
#include "measurement/measuring_loop.h"
#include "measurement/meter_conditions.h"
#include "measurement/meter_errors.h"
#include "measurement/sensor_answers.h"
#include "measurement/settings_check.h"
#include "measurement/tests_panel.h"
#include "platform/console.h"
#include "platform/key_codes.h"
#include "platform/platform.h"
#include "results/live_state.h"
#include "screen/notice_box.h"
#include "screen/screen_kit.h"
#include "state/clear_results.h"

#include <algorithm>
#include <initializer_list>
#include <string>

using namespace platform;

namespace {

void writeFirstLogLines(BenchState& bench, const AutomaticTestRun& run, const TestRepeats& repeats) {
    LogFile& log = bench.automaticLog;
    writeLogLine(log, "ENSAYO:= ", static_cast<long long>(run.testNumber));
    if (repeats.runs > 1) writeLogLine(log, "REPETICION:= ", static_cast<long long>(repeats.run));
    writeLogLine(log, "CAUDAL:= ", run.flowRate, 1);
    writeLogLine(log, "VOLUMEN ENSAYO:= ", run.testVolume, 1);
    writeLogLine(log, "VOLUMEN CICLICO:= ", run.cyclicVolume, 1);
    writeLogLine(log, "MARCAS:= ", run.marksPerCycle, 1);
}

void writeParameterLogLines(BenchState& bench, const AutomaticTestRun& run) {
    LogFile& log = bench.automaticLog;
    writeLogLine(log, "TIEMPO DE ESTABILIZACION:= ", static_cast<long long>(run.stabilisationTime));
    writeLogLine(log, "CONSTANTE CONTADOR:= ", run.meterConstant, 3);
    writeLogLine(log, "IMPULSOS ENSAYO:= ", static_cast<long long>(run.testPulses));
    writeLogLine(log, "VOLUMEN REAL DE ENSAYO:= ", run.realTestVolume, 2);
    writeLogLine(log, "TIEMPO MAXIMO DE ENSAYO:= ", static_cast<long long>(run.maxTestTime));
    writeLogLine(log, "VOLUMEN NECESARIO DE ENSAYO:= ", run.neededVolume, 2);
    writeLogLine(log, "LITROS DISPONIBLES:= ", run.availableLitres, 2);
}

// How the filling ended (the bell unfilled: the fan's breaker, a silent
// module 02, a filling past its time).
Filling fillBellFirst(BenchState& bench) {
    saveScreen(bench.savedScreen1);
    drawBox(24, 11, 56, 21, white, lightCyan);
    fullScreenWindow();
    boxText(32, 11, red, "WARNING");
    boxText(25, 13, white, " NOT ENOUGTH VOLUME INSIDE");
    boxText(25, 14, white, "       THE GASOMETER      ");
    boxText(25, 15, white, " FILLING UP THE GASOMETER ");
    beep(900, 3000);
    const Filling filled = fillBell(bench);
    delayMs(10);
    fullScreenWindow();
    restoreScreen(bench.savedScreen1);
    return filled;
}

// The minimum-level switch on, by a status answer (no answer: not known).
bool bellAtMinimumLevel(BenchState& bench) {
    const std::optional<BenchStatus> status = queryStatus(bench);
    return status && (*status & statusBit::bellAboveMinimum) == 0;
}

void stabilise(BenchState& bench, AutomaticTestRun& run) {
    saveScreen(bench.savedScreen1);
    drawBox(24, 11, 56, 21, white, lightCyan);
    fullScreenWindow();
    const std::int64_t start = runClockSeconds();
    boxText(30, 11, red, "STABILITATION TIME");
    boxText(25, 13, white, std::string(27, ' '));
    boxText(25, 14, white, "ACTUAL TIME(sec)..:        ");
    boxText(25, 15, white, "STABILISATION TIME:" + formatInt(run.stabilisationTime));
    beep(900, 300);
    run.currentFlowRate = 0;
    do {
        run.elapsedTime = secondsSince(start);
        boxValue(44, 14, 5, formatInt(run.elapsedTime));
        delayMs(passMs);
        readFlowRate(bench, run.currentFlowRate);
        results::noteBenchActivity(results::BenchActivity::automaticTest, run.testNumber, 0);
        boxText(25, 16, yellow, "PRESENT F.RATE(l/h).: ");
        boxValue(47, 16, 6, formatReal(run.currentFlowRate, 0, 1) + "  ");
    } while (run.elapsedTime < run.stabilisationTime);
}

void drawMeasuringBox(const TestRepeats& repeats) {
    fullScreenWindow();
    window(25, 12, 55, 20);
    textBackground(lightCyan);
    clrScr();
    fullScreenWindow();
    boxText(30, 11, red, " PERFORMING TEST  ");
    static const char* const labels[] = {
        "ACTUAL VOLUME(l.)...:      ", "ACTUAL F.RATE(l/h)..:      ", "METER1 PULSES.......:      ",
        "METER2 PULSES.......:      ", "METER3 PULSES.......:      ", "MAX. TESTING TIME(s):      ",
        "ACTUAL TEST TIME.(s):      "};
    for (int row = 0; row < 7; ++row) boxText(26, 13 + row, white, labels[row]);
    if (repeats.runs > 1)
        boxText(35, 12, yellow, "RUN " + std::to_string(repeats.run) + " OF " + std::to_string(repeats.runs));
    boxText(31, 20, red, "<ESC> ABORT ");
    beep(900, 300);
    fullScreenWindow();
}

std::uint32_t readBellCount() { return static_cast<std::uint32_t>(readCounter24(boardPort::bellCounter)) & 0xFFFFFFu; }

// The meter channels, and the bell counter read with them: how far the bell
// has moved since the previous pass tells whether a change can stand for
// more than one pulse.
void countPulses(const BenchState& bench, AutomaticTestRun& run) {
    Array1<std::uint32_t, 3> values{};
    readMeterChannels(values);
    const std::uint32_t bellCount = readBellCount();
    const double bellAdvance = bellVolumeBetween(bench, run.bellCountAtPass, bellCount);
    run.bellCountAtPass = bellCount;
    for (int m = 1; m <= 3; ++m) countMeterChange(bench, run, m, values[m], bellAdvance);
}

// A meter whose pulses could not be told apart has nothing more to count.
// Percent of the test's pulses counted by the meter furthest on (a position
// without a meter counts none), for the live state.
double measuredShare(const AutomaticTestRun& run) {
    const double pulses = static_cast<double>(run.testPulses + 1);
    double share = 0;
    for (int m = 1; m <= 3; ++m)
        share = std::max(share, 100.0 * (pulses - run.meter[m].remainingPulses) / pulses);
    return std::clamp(share, 0.0, 100.0);
}

bool allCountsDone(const AutomaticTestRun& run) {
    bool anyDone = false;
    for (int m = 1; m <= 3; ++m) {
        if (meterUnfinished(run.meter[m])) return false;
        anyDone = anyDone || meterFinished(run.meter[m]) || run.meter[m].pulsesUnclear;
    }
    return anyDone;
}

// The first steps of a pass: the meters' pulses, then a key (ESC aborts).
void countPulsesAndReadKey(const BenchState& bench, AutomaticTestRun& run, bool& aborted) {
    countPulses(bench, run);
    if (keyPressed()) {
        run.lastKey = readKey();
        if (run.lastKey == keyCode::esc) aborted = true;
    }
}

// The readings of a pass after the flow rate: the bell, the pulses still to
// count, the time limit and the time.
void showBellPulsesAndTime(const BenchState& bench, AutomaticTestRun& run) {
    readBellVolume(bench, run.bellReading);
    boxValue(47, 13, 6, formatReal(run.bellReading, 0, 1));
    for (int m = 1; m <= 3; ++m) boxValue(47, 14 + m, 5, formatInt(run.meter[m].remainingPulses) + "  ");
    boxValue(47, 18, 5, formatInt(run.maxTestTime) + "  ");
    run.elapsedTime = secondsSince(run.startTime);
    if (run.elapsedTime >= run.maxTestTime) run.timeUp = true;
    boxValue(47, 19, 5, formatInt(run.elapsedTime) + "  ");
    results::noteBenchActivity(results::BenchActivity::automaticTest, run.testNumber, measuredShare(run));
}

void measure(BenchState& bench, AutomaticTestRun& run, const TestRepeats& repeats, bool& aborted, bool& stopped) {
    drawMeasuringBox(repeats);
    Array1<std::uint32_t, 3> values{};
    readMeterChannels(values);
    run.bellCountAtPass = readBellCount();
    run.bellCountAtStart = run.bellCountAtPass;
    for (int m = 1; m <= 3; ++m) {
        run.meter[m] = MeterCount{};
        run.meter[m].previousValue = values[m];
        run.meter[m].remainingPulses = static_cast<std::uint16_t>(run.testPulses + 1);
    }
    run.lastKey = 0;
    run.timeUp = false;
    run.startTime = runClockSeconds();
    startSampling(run.samples, run.startTime);
    BenchStatus status = statusBit::bellAboveMinimum;
    runMeasuringLoop(bench, {.samples = run.samples,
                             .currentFlowRate = run.currentFlowRate,
                             .bellReading = run.bellReading,
                             .bellStatus = status,
                             .stopped = stopped,
                             .firstSteps = [&] { countPulsesAndReadKey(bench, run, aborted); },
                             // A short stabilisation time leaves the first
                             // flow readings in gates begun before the line opened.
                             .flowSampleCounts = [&](double) { return flowGateAfterOpening(run.lineOpenedUs); },
                             .readings = [&] { showBellPulsesAndTime(bench, run); },
                             .lastSteps = {},
                             .over = [&] {
                                 return allCountsDone(run) || run.lastKey == keyCode::esc || stopped || run.timeUp;
                             }});
}

bool resultsToEvaluate(const AutomaticTestRun& run, bool aborted, bool stopped) {
    if (meterFinished(run.meter[1]) || meterFinished(run.meter[2])) return true;
    return meterFinished(run.meter[3]) && !aborted && !stopped;
}

void evaluate(BenchState& bench, AutomaticTestRun& run, TestRepeats& repeats) {
    takeRunMeans(bench, run);
    dropWaitingKeys();
    closeValve(bench, run.testValve);

    LogFile& log = bench.automaticLog;
    writeMeansLog(log, bench, run.samples.sampleSetsTaken(), run.meanFlow);
    // A meter that did not finish its count has no first and last value to
    // speak of: the log shows 0 for them, and 0 for its volumes.
    static const char* const initial[] = {"LECTURA INICIAL CONTADOR 1:= ", "LECTURA INICIAL CONTADOR 2:= ",
                                          "LECTURA INICIAL CONTADOR 3:= "};
    static const char* const final[] = {"LECTURA FINAL CONTADOR 1:= ", "LECTURA FINAL CONTADOR 2:= ",
                                        "LECTURA FINAL CONTADOR 3:= "};
    for (int m = 1; m <= 3; ++m)
        writeLogLine(log, initial[m - 1], meterFinished(run.meter[m]) ? static_cast<long long>(run.meter[m].firstValue) : 0LL);
    for (int m = 1; m <= 3; ++m)
        writeLogLine(log, final[m - 1], meterFinished(run.meter[m]) ? static_cast<long long>(run.meter[m].lastValue) : 0LL);

    workOutBellVolumes(bench, run);
    writeLogLine(log, "VOLUMEN SIN CORREGIR CONTADOR 1:= ", run.meterBellVolume[1], 2);
    writeLogLine(log, "VOLUMEN SIN CORREGIR CONTADOR 2:= ", run.meterBellVolume[2], 2);
    writeLogLine(log, "VOLUMEN SIN CORREGIR CONTADOR 3:= ", run.meterBellVolume[3], 2);
    correctBellVolumes(bench, run.meterBellVolume[1], run.meterBellVolume[2], run.meterBellVolume[3], true);
    writeLogLine(log, "VOLUMEN CORREGIDO CONTADOR 1:= ", run.meterBellVolume[1], 2);
    writeLogLine(log, "VOLUMEN CORREGIDO CONTADOR 2:= ", run.meterBellVolume[2], 2);
    writeLogLine(log, "VOLUMEN CORREGIDO CONTADOR 3:= ", run.meterBellVolume[3], 2);
    workOutMeterErrors(run);
    writeLogLine(log, "ERROR CONTADOR 1:= ", run.meterErrorOfRun[1], 2);
    writeLogLine(log, "ERROR CONTADOR 2:= ", run.meterErrorOfRun[2], 2);
    writeLogLine(log, "ERROR CONTADOR 3:= ", run.meterErrorOfRun[3], 2);

    Array1<bool, 3> meterHasResult{};
    storeRunResults(bench, run, repeats, meterHasResult);
    writeResultRow(bench, run.testNumber, meterHasResult);
}

constexpr const char* pulsesTooFastRow = "PULSES TOO FAST";

bool anyPulsesUnclear(const AutomaticTestRun& run) {
    for (int m = 1; m <= 3; ++m)
        if (run.meter[m].pulsesUnclear) return true;
    return false;
}

// The meters whose pulses could not be told apart, and what to do about it.
void showPulsesUnclear(const AutomaticTestRun& run) {
    if (!anyPulsesUnclear(run)) return;
    std::string meters;
    for (int m = 1; m <= 3; ++m)
        if (run.meter[m].pulsesUnclear) meters += " " + std::to_string(m);
    showNotice("PULSES NOT COUNTED", {"METER" + meters + ": PULSES TOO CLOSE TO", "TELL APART, SO NO RESULT.",
                                      "LOWER THE FLOW RATE OR USE FEWER", "MARKS PER CYCLIC VOLUME."});
}

void refuseTestData(const AutomaticTestRun& run, std::initializer_list<std::string> lines) {
    writeNoResultsRow(run.testNumber, "NOT RUN: TEST DATA");
    showNotice("TEST DATA", lines);
}

}  // namespace

void readMeterChannels(Array1<std::uint32_t, 3>& values) {
    values[1] = static_cast<std::uint32_t>(readCounter24(boardPort::meter1));
    values[2] = static_cast<std::uint32_t>(readCounter24(boardPort::meter2));
    values[3] = static_cast<std::uint32_t>(readCounter24(boardPort::meter3));
}

void openAutomaticLog(BenchState& bench) { createLog(bench.automaticLog, "AUTOMATI.TXT"); }

void closeAutomaticLog(BenchState& bench) { closeLog(bench.automaticLog); }

void runAutomaticTest(BenchState& bench, int testNumber, bool& aborted, bool& stopped) {
    TestRepeats once;
    runAutomaticTest(bench, testNumber, aborted, stopped, once);
}

void runAutomaticTest(BenchState& bench, int testNumber, bool& aborted, bool& stopped, TestRepeats& repeats) {
    repeats.measured = false;
    aborted = false;
    stopped = false;
    AutomaticTestRun run;
    run.testNumber = testNumber;
    readRunTestData(bench, run);
    if (testNumber == 3) {
        openValve(bench, Valve::V8);
        delayMs(200);
        closeValve(bench, Valve::V8);
    }
    writeFirstLogLines(bench, run, repeats);
    // Nothing to count without a flow rate and a volume (nor without a
    // cyclic volume and marks to count it in): no valve, no results. A flow
    // rate or volume of 0 leaves the test out on purpose; any other refusal
    // is a fault in the test data, and the operator is told which item.
    if (!runTestDataUsable(run)) {
        const std::string item = refusedTestDataItem(run);
        if (!item.empty()) refuseTestData(run, {"TEST " + std::to_string(testNumber) + " IS NOT RUN:", item,
                                                "MUST BE ABOVE 0.", "CORRECT IT IN TEST DATA (F2)."});
        // Left out on purpose: its row says so, and why.
        else writeNoResultsRow(testNumber, run.flowRate == 0 ? "NOT RUN: FLOW RATE 0" : "NOT RUN: VOLUME 0");
        return;
    }

    workOutTestParameters(run);
    double reading = 0;
    readBellVolume(bench, reading);
    readBellVolume(bench, reading);
    setAvailableLitres(run, reading);
    writeParameterLogLines(bench, run);
    // A count the channels cannot hold (or no pulse to count) is refused
    // here, before any valve opens; the log above says why.
    if (!testPulsesInRange(run)) {
        refuseTestData(run, {"TEST " + std::to_string(testNumber) + " IS NOT RUN: ITS TEST PULSES",
                             "(TEST VOLUME / CYCLIC VOLUME x MARKS)", testPulsesRefusal(run) + ".",
                             "CORRECT THE TEST VOLUME OF TEST " + std::to_string(testNumber),
                             "OR CYCLIC VOLUME IN TEST DATA (F2)."});
        return;
    }
    // A meter pulsing faster than the passes can tell its pulses apart gives
    // no result: the run would only empty the bell. It is not started.
    if (expectedPulseRate(run) > maxCountablePulseRate) {
        writeNoResultsRow(testNumber, pulsesTooFastRow);
        showNotice("PULSES TOO FAST",
                   {"TEST " + std::to_string(testNumber) + ": " + formatReal(expectedPulseRate(run), 0, 1) +
                        " PULSES/S EXPECTED;",
                    "THE BENCH COUNTS UP TO " + formatReal(maxCountablePulseRate, 0, 0) + " PULSES/S.",
                    "LOWER THE FLOW RATE OR USE FEWER", "MARKS PER CYCLIC VOLUME.", "THIS TEST IS NOT RUN."});
        return;
    }

    // A run that follows one stopped at the bell's minimum level fills
    // first, whatever the bell's reading says: a minimum-level switch that
    // stays on would otherwise stop run after run on a bell that never
    // needs filling by its reading, and drain it through the meters.
    const Filling filling =
        bellNeedsFilling(run) || repeats.afterMinimum ? fillBellFirst(bench) : Filling::alreadyFull;
    // A full bell is far above its minimum: a switch that still says
    // minimum after a whole filling is stuck (or its wiring broken), and
    // every run would stop at once and fill again without end.
    if (filling == Filling::done && bellAtMinimumLevel(bench)) {
        closeAllValves(bench);
        aborted = true;
        writeNoResultsRow(testNumber, "MINIMUM SWITCH STUCK");
        showNotice("MINIMUM LEVEL SWITCH", {"THE BELL WAS FILLED, YET ITS MINIMUM-", "LEVEL SWITCH STILL SAYS MINIMUM: IT",
                                            "IS STUCK OR ITS WIRING IS BROKEN.", "THE AUTOMATIC SEQUENCE ENDS HERE",
                                            "WITH EVERY VALVE CLOSED."});
        return;
    }
    // The status said full where the bell's reading found too little, or
    // the operator stopped the filling: the run goes on with what the bell
    // holds, as it always has.
    if (fillingFailed(filling)) {
        // The bell cannot be filled, and a test on an empty bell would stop
        // at its minimum level and fill again without end. The sequence ends
        // here, as after ESC, with every output off. A module falling silent
        // or a filling past its time has had the filling's own box.
        closeAllValves(bench);
        aborted = true;
        if (filling != Filling::fanBreakerTripped) {
            writeNoResultsRow(testNumber, "BELL NOT FILLED");
            if (filling == Filling::noStatus)
                showNotice("VALVE MODULE", {"MODULE 02 GIVES NO STATUS ANSWER:", "THE BELL CANNOT BE FILLED.",
                                            "THE AUTOMATIC SEQUENCE ENDS HERE", "WITH EVERY VALVE CLOSED."});
            return;
        }
        writeNoResultsRow(testNumber, "FAN BREAKER TRIPPED");
        showNotice("FAN THERMAL BREAKER", {"THE BELL CANNOT BE FILLED: THE FAN'S", "THERMAL BREAKER IS TRIPPED.",
                                           "THE AUTOMATIC SEQUENCE ENDS HERE", "WITH EVERY VALVE CLOSED.",
                                           "RESET THE BREAKER AND START AGAIN."});
        return;
    }

    openValve(bench, Valve::V2);
    delayMs(4000);
    run.lineOpenedUs = nowUs();
    openValve(bench, run.testValve);
    delayMs(500);
    stabilise(bench, run);
    const SensorReadingMark readingsAtStart = markSensorReadings(bench);
    repeats.measured = true;
    measure(bench, run, repeats, aborted, stopped);
    if (stopped) closeAllValves(bench);
    fullScreenWindow();
    restoreScreen(bench.savedScreen1);

    const bool toEvaluate = resultsToEvaluate(run, aborted, stopped);
    // Errors worked out with temperatures and pressures that were never
    // read would look like results: such a run has none.
    const bool sensorsSilent = toEvaluate && correctionSensorsSilent(bench, readingsAtStart, run.samples.sampleSetsTaken());
    if (!toEvaluate || sensorsSilent) {
        // No results: the test's own flow line closes all the same, so that
        // the next test does not run with two lines open (nor the bell drain
        // while a box waits). V2 stays open as after a run with results;
        // after a stop everything is closed already.
        if (!stopped) closeValve(bench, run.testValve);
        if (sensorsSilent) {
            writeNoResultsRow(run.testNumber, "SENSORS NOT ANSWERING");
            showSensorsSilentNotice();
        } else if (anyPulsesUnclear(run)) {
            writeNoResultsRow(run.testNumber, pulsesTooFastRow);
            if (!aborted) showPulsesUnclear(run);
        }
        return;
    }
    evaluate(bench, run, repeats);
    if (!aborted) showPulsesUnclear(run);
}

void runAutomaticSequence(BenchState& bench) {
    if (!isBenchReady(bench)) {
        showBenchNotReady(BoxStays::untilAKey);
        fullScreenWindow();
        return;
    }
    if (!settingsFitForATest(bench)) return;
    // Every test left out (its flow rate or volume 0): the sequence would
    // clear the results and end at once without a word. Nothing is cleared.
    if (!anyTestToRun(bench.testData)) {
        showNotice("NO TEST TO RUN", {"EVERY TEST HAS A FLOW RATE OR A", "VOLUME OF 0 IN TEST DATA, SO THE",
                                      "SEQUENCE HAS NOTHING TO RUN.", "SET THEM IN TEST DATA (F2)."});
        return;
    }
    clearResults(bench);
    // The rows of the results just cleared go with them: a test that finds
    // nothing this time must not show the figures of an earlier sequence.
    for (int t = 1; t <= 3; ++t) clearResultRow(t);
    highlightTestsMenuItem(4);
    openAutomaticLog(bench);
    // A run stopped at the bell's minimum level runs again, unless the
    // operator pressed ESC in that run: ESC ends the sequence in every test,
    // test 1 included, so that a minimum-level switch that never clears
    // cannot hold the operator in an endless repeat. The run again takes the
    // stopped run's place among the test's runs. A test that is not run (its
    // test data refused, its pulses too fast) is not tried again.
    bool aborted = false, stopped = false;
    for (int test = 1; test <= 3 && !aborted; ++test) {
        TestRepeats repeats;
        repeats.runs = bench.repetitions;
        for (int run = 1; run <= repeats.runs && !aborted; ++run) {
            repeats.run = run;
            const TestRepeats before = repeats;
            bool afterMinimum = false;
            do {
                repeats = before;
                repeats.afterMinimum = afterMinimum;
                runAutomaticTest(bench, test, aborted, stopped, repeats);
                afterMinimum = stopped;
            } while (stopped && !aborted);
            if (!repeats.measured) break;
        }
    }
    closeAllValves(bench);
    showResultsTable(bench);
    highlightTestsMenuItem(0);
    closeAutomaticLog(bench);
    fullScreenWindow();
}
