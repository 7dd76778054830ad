#include "autotest/run_results.h"

#include "autotest/pulse_counting.h"
#include "measurement/meter_conditions.h"
#include "measurement/meter_errors.h"
#include "state/error_limits.h"

void takeRunMeans(BenchState& bench, AutomaticTestRun& run) {
    run.meanFlow = takeSampleMeans(bench, run.samples, run.currentFlowRate);
}

void workOutMeterErrors(AutomaticTestRun& run) {
    for (int m = 1; m <= 3; ++m) {
        const double volume = run.meterBellVolume[m];
        run.meterHasResult[m] = meterFinished(run.meter[m]) && volume > 0;
        run.meterErrorOfRun[m] =
            run.meterHasResult[m] ? meterErrorPercent(registeredVolume(run, m), volume) : noResultError;
    }
}

void storeRunResults(BenchState& bench, const AutomaticTestRun& run) {
    storeTestResults(bench, run.testNumber, TestKind::automatic, run.meterErrorOfRun, run.meterBellVolume,
                     run.meterHasResult, run.meanFlow);
}
