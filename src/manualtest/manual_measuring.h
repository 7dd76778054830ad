// The measuring phase of a manual run: the test's flow line open until the
// bell has delivered the test volume, with the live values, the samples and
// the four stop conditions; then the means of the run over the live values
// and log lines 7 to 15.
#pragma once
#include "manualtest/manual_run_record.h"
#include "state/bench_state.h"

// Runs the loop; run.volumeReached tells whether the test volume was delivered.
void measureManualRun(BenchState& bench, ManualTestRun& run, bool& aborted, bool& stopped);
// After a run that delivered its volume: the sample means, meanFlow, the
// waiting keys dropped, log lines 7 to 15.
void takeManualRunMeans(BenchState& bench, ManualTestRun& run);
