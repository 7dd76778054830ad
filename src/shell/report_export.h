// The report export (after the result file at F6): TEMP.DCE with the meters
// data and the results, then the report document opened by the desktop's
// opener, which produces the test report from TEMP.DCE.
#pragma once
#include "state/bench_state.h"

// false when TEMP.DCE could not be written (the operator was told).
bool exportReport(BenchState& bench);
