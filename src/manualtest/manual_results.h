// The last phase of a manual run that delivered its test volume: the final
// bell reading, the volumes corrected to each meter, the errors, MANUAL.TXT
// lines 16 to 37, the run kept with the test's runs, the test's results as
// the means of its runs, and its result row.
#pragma once
#include "manualtest/manual_run_record.h"
#include "state/bench_state.h"

void workOutManualResults(BenchState& bench, ManualTestRun& run);

// A manual run of test t adds to the test's runs when they are manual runs
// made since the last F8, F4 or F6; otherwise its runs start again with it.
bool manualRunAddsToEarlierRuns(const BenchState& bench, int t);
// Test t holds as many runs as a test can keep, and a manual run would add
// to them: no run is to start until F6 or F8.
bool manualRunsFull(const BenchState& bench, int t);
