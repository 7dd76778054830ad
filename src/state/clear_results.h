// Discarding the test results: the confirmation box of DELETING TESTS and
// the reset itself, which empties the results journal too.
#pragma once
#include "state/bench_state.h"

bool confirmDeleteResults(BenchState& bench);
void clearResults(BenchState& bench);
