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

void storeRunResults(BenchState& bench, const AutomaticTestRun& run, TestRepeats& repeats,
                     Array1<bool, 3>& meterHasResult) {
    Array1<double, 3> error{}, volume{};
    for (int m = 1; m <= 3; ++m) {
        if (run.meterHasResult[m]) {
            repeats.errorSum[m] += run.meterErrorOfRun[m];
            repeats.volumeSum[m] += run.meterBellVolume[m];
            ++repeats.meterRuns[m];
        }
        meterHasResult[m] = repeats.meterRuns[m] > 0;
        error[m] = meterHasResult[m] ? repeats.errorSum[m] / repeats.meterRuns[m] : noResultError;
        volume[m] = meterHasResult[m] ? repeats.volumeSum[m] / repeats.meterRuns[m] : 0.0;
    }
    repeats.flowSum += run.meanFlow;
    ++repeats.flowRuns;
    storeTestResults(bench, run.testNumber, TestKind::automatic, error, volume, meterHasResult,
                     repeats.flowSum / repeats.flowRuns);
}

void storeRunResults(BenchState& bench, const AutomaticTestRun& run) {
    TestRepeats once;
    Array1<bool, 3> meterHasResult{};
    storeRunResults(bench, run, once, meterHasResult);
}
