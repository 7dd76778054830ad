// Filling the bell through V7 and V1, its stabilisation, and the zero
// adjustment at the zero mark.
#pragma once
#include "state/bench_state.h"

// False when the status reports the fan's thermal breaker tripped: the bell
// could not be filled (the breaker's message has been shown).
bool fillBell(BenchState& bench);
