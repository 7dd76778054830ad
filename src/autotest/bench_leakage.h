// The leakage test of the bench (F7 in the tests menu): with V2 open and the
// flow lines closed, whatever the bell delivers in the typed time is leakage.
#pragma once
#include "state/bench_state.h"

void runLeakageTest(BenchState& bench);
