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

namespace {

// The run as observed, from the counts and the run means (now the live
// sensor values) its errors were worked out with.
TestRun observedRun(BenchState& bench, const AutomaticTestRun& run) {
    TestRun r = runUnderCurrentConditions(bench, TestKind::automatic, run.meanFlow);
    r.meterConstant = run.meterConstant;
    r.realTestVolume = run.realTestVolume;
    r.testPulses = run.testPulses;
    r.bellCountAtStart = run.bellCountAtStart;
    r.bellCountAtEnd = run.bellCountAtPass;
    r.runSeconds = run.elapsedTime;
    for (int m = 1; m <= 3; ++m) {
        MeterObservation& o = r.meters[m];
        const MeterCount& c = run.meter[m];
        o.hasResult = run.meterHasResult[m];
        o.error = run.meterErrorOfRun[m];
        o.correctedVolume = run.meterBellVolume[m];
        if (meterFinished(c)) {
            o.firstChannelValue = c.firstValue;
            o.lastChannelValue = c.lastValue;
            o.pulses = run.testPulses + c.extraPulses;
        }
    }
    return r;
}

}  // namespace

void storeRunResults(BenchState& bench, const AutomaticTestRun& run, TestRepeats& repeats,
                     Array1<bool, 3>& meterHasResult) {
    // The runs kept so far are the ones the sums hold: a run stopped at the
    // bell's minimum and run again takes its own place, not a second one.
    std::vector<TestRun>& runs = bench.testRuns[run.testNumber];
    runs.resize(static_cast<std::size_t>(repeats.runsKept));
    runs.push_back(observedRun(bench, run));
    ++repeats.runsKept;
    storeMeanOfRuns(bench, run.testNumber, TestKind::automatic, meterHasResult);
}

void storeRunResults(BenchState& bench, const AutomaticTestRun& run) {
    TestRepeats once;
    Array1<bool, 3> meterHasResult{};
    storeRunResults(bench, run, once, meterHasResult);
}
