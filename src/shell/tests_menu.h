// The tests menu: the operator's working screen with the live bench panel,
// the results table and the function-key footer.
#pragma once
#include "state/bench_state.h"

void runTestsMenu(BenchState& bench);
