#include "manualtest/manual_results.h"

#include "hardware/counter_board.h"
#include "measurement/meter_conditions.h"
#include "measurement/meter_errors.h"
#include "platform/console.h"
#include "platform/platform.h"
#include "platform/text_number.h"
#include "screen/screen_kit.h"

using namespace platform;

namespace {

void writeManualLogLines(BenchState& bench, const char* const (&labels)[3], const Array1<double, 3>& values) {
    for (int m = 1; m <= 3; ++m) writeLogLine(bench.manualLog, labels[m - 1], values[m], 2);
}

// The run as observed: the readings of the meters and of the bell, and the
// run means (now the live sensor values) its volumes were corrected with.
TestRun observedRun(BenchState& bench, const ManualTestRun& run) {
    const int n = run.testNumber;
    TestRun r = runUnderCurrentConditions(bench, TestKind::manual, run.meanFlow);
    r.initialBellReading = run.initialBellReading;
    r.finalBellReading = run.finalBellReading;
    r.runSeconds = run.elapsedTime;
    for (int m = 1; m <= 3; ++m) {
        MeterObservation& o = r.meters[m];
        o.hasResult = run.meterHasResult[m];
        o.error = run.error[m];
        o.correctedVolume = run.correctedVolume[m];
        o.initialReading = bench.initialReading[n][m];
        o.finalReading = bench.finalReading[n][m];
    }
    return r;
}

}  // namespace

void workOutManualResults(BenchState& bench, ManualTestRun& run) {
    const int n = run.testNumber;
    LogFile& log = bench.manualLog;
    // The final bell reading was taken when the flow line and V2 closed at
    // the test volume (the measuring loop), before the indexes were noted.
    run.bellReading = run.finalBellReading;
    run.uncorrectedVolume = run.finalBellReading - run.initialBellReading;
    for (int m = 1; m <= 3; ++m) run.correctedVolume[m] = run.uncorrectedVolume;

    writeManualLogLines(bench, {"LECTURA INICIAL CONTADOR 1:= ", "LECTURA INICIAL CONTADOR 2:= ", "LECTURA INICIAL CONTADOR 3:= "},
                        bench.initialReading[n]);
    writeManualLogLines(bench, {"LECTURA FINAL CONTADOR 1:= ", "LECTURA FINAL CONTADOR 2:= ", "LECTURA FINAL CONTADOR 3:= "},
                        bench.finalReading[n]);
    writeLogLine(log, "LECTURA FINAL GASOMETRO:= ", run.finalBellReading, 2);
    writeLogLine(log, "VOLUMEN GASOMETRO SIN CORREGIR:= ", run.uncorrectedVolume, 2);
    correctBellVolumes(bench, run.correctedVolume[1], run.correctedVolume[2], run.correctedVolume[3], false);
    writeManualLogLines(bench,
                        {"VOLUMEN GASOMETRO CORREGIDO CONTADOR 1:= ", "VOLUMEN GASOMETRO CORREGIDO CONTADOR 2:= ",
                         "VOLUMEN GASOMETRO CORREGIDO CONTADOR 3:= "},
                        run.correctedVolume);
    fullScreenWindow();
    restoreScreen(bench.savedScreen1);

    // A corrected volume of 0 (or one that could not be converted, which the
    // correction gives as 0) leaves nothing to divide by: that meter has no
    // result, its error is held at 99.9 and its figure in the row is "---",
    // as in the automatic test.
    for (int m = 1; m <= 3; ++m) {
        const double registered = bench.finalReading[n][m] - bench.initialReading[n][m];
        run.meterHasResult[m] = run.correctedVolume[m] > 0;
        run.error[m] = run.meterHasResult[m] ? meterErrorPercent(registered, run.correctedVolume[m]) : noResultError;
    }
    writeManualLogLines(bench, {"ERROR CONTADOR 1:= ", "ERROR CONTADOR 2:= ", "ERROR CONTADOR 3:= "}, run.error);

    std::vector<TestRun>& runs = bench.testRuns[n];
    if (!manualRunAddsToEarlierRuns(bench, n)) runs.clear();
    runs.push_back(observedRun(bench, run));
    bench.runsStoredAtF6[n] = false;
    Array1<bool, 3> meterHasResult{};
    storeMeanOfRuns(bench, n, TestKind::manual, meterHasResult);
    writeResultRow(bench, n, meterHasResult);
}

bool manualRunAddsToEarlierRuns(const BenchState& bench, int t) {
    return bench.testKind[t] == TestKind::manual && !bench.runsStoredAtF6[t] && !bench.testRuns[t].empty();
}

bool manualRunsFull(const BenchState& bench, int t) {
    return manualRunAddsToEarlierRuns(bench, t) && bench.testRuns[t].size() >= mostRunsOfATest;
}
