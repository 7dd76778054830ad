// The check both test runs make before anything opens: every setting they
// work with within the range of a bench of this kind.
#pragma once
#include "state/bench_state.h"

// True when every setting is in range; otherwise a box names the first one
// outside and the test is not to start.
bool settingsFitForATest(const BenchState& bench);

// The same for the flow rate and volume of the test a manual run is to
// make (1..3): a box names the one outside and the test is not to start.
bool chosenTestFitForARun(const BenchState& bench, int testNumber);
