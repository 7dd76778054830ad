// Filling the bell through V7 and V1, its stabilisation, and the zero
// adjustment at the zero mark.
#pragma once
#include "state/bench_state.h"

void fillBell(BenchState& bench);
