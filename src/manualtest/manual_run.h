// The manual test that F9 of the tests menu starts: the choice of the test,
// then the run in its phases (parameters and bell volume check, initial
// readings, the timed run, final readings, errors and results), MANUAL.TXT
// from the first line to its close.
#pragma once
#include "state/bench_state.h"

// The test number 1..3, or 0 with escaped true when the operator left with ESC.
int promptTestNumber(BenchState& bench, bool& escaped);
// One manual run of test 1..3. aborted: ESC during the run; stopped: the bell
// reached its minimum level during the run. The results, when the test
// volume was delivered, are in the bench state and on the tests menu screen.
void runManualTest(BenchState& bench, int testNumber, bool& aborted, bool& stopped);
