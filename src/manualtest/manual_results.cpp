#include "manualtest/manual_results.h"

#include "hardware/counter_board.h"
#include "measurement/meter_conditions.h"
#include "measurement/meter_errors.h"
#include "platform/console.h"
#include "screen/screen_kit.h"

using namespace platform;

namespace {

void writeManualLogLines(BenchState& bench, const char* const (&labels)[3], const Array1<double, 3>& values) {
    for (int m = 1; m <= 3; ++m) writeLogLine(bench.manualLog, labels[m - 1], values[m], 2);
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

    storeTestResults(bench, n, TestKind::manual, run.error, run.correctedVolume, run.meterHasResult, run.meanFlow);
    writeResultRow(bench, n, run.meterHasResult);
}
