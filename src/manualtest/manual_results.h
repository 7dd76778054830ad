// The last phase of a manual run that delivered its test volume: the final
// bell reading, the volumes corrected to each meter, the errors, MANUAL.TXT
// lines 16 to 37, the results in the bench state and the test's result row.
#pragma once
#include "manualtest/manual_run_record.h"
#include "state/bench_state.h"

void workOutManualResults(BenchState& bench, ManualTestRun& run);
