// After the measuring loop of an automatic run: the means of the samples,
// the errors of the meters and the results stored in the bench state.
#pragma once
#include "autotest/automatic_run_record.h"
#include "state/bench_state.h"

// Sample means over the live sensor values (when sample sets were taken) and
// meanFlow: the mean of the flow samples, or, when none was taken, the last
// flow rate the loop read.
void takeRunMeans(BenchState& bench, AutomaticTestRun& run);
// The error of each meter that finished with a positive corrected volume;
// every other meter has no result (meterHasResult false, error 99.9).
void workOutMeterErrors(AutomaticTestRun& run);
// The results of test run.testNumber into the bench state: the run added to
// the test's earlier runs, and the means of those with a result (each meter
// over its own runs, the flow over the runs). A meter without a result in
// any run keeps the error 99.9 and a corrected volume of 0. The meters with
// a result come back in meterHasResult.
void storeRunResults(BenchState& bench, const AutomaticTestRun& run, TestRepeats& repeats,
                     Array1<bool, 3>& meterHasResult);
// A run that is its test's only one.
void storeRunResults(BenchState& bench, const AutomaticTestRun& run);
