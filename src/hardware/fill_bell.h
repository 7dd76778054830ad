// Filling the bell through V7 and V1, its stabilisation, and the zero
// adjustment at the zero mark.
#pragma once
#include "state/bench_state.h"

#include <cstdint>

// How the filling ended. done: the bell was filled and its zero adjusted, or
// the first status query got no answer (nothing known, nothing done).
// alreadyFull: the status said full, nothing was done. escaped: the operator
// stopped the filling or its stabilisation with ESC (the bell may not be
// full, its zero was not adjusted). The others leave the bell unfilled, their message shown: the
// fan's thermal breaker tripped; module 02 gave no status answer for 3 s;
// the fan ran twice as long as a whole filling needs. The last two switch
// every output off.
// noStatus: module 02 gave no answer to the first status query, so nothing
// is known of the bell and nothing was switched.
enum class Filling { done, alreadyFull, escaped, fanBreakerTripped, moduleSilent, tooLong, noStatus };
// The bell could not be filled: the breaker, a silent module, too long.
inline bool fillingFailed(Filling f) {
    return f == Filling::fanBreakerTripped || f == Filling::moduleSilent || f == Filling::tooLong ||
           f == Filling::noStatus;
}

Filling fillBell(BenchState& bench);
// The longest filling: twice the bell's capacity at the fan's flow.
std::int64_t fillingTimeLimitUs();
