// F6 of the tests menu, PRINTING & STORAGE: the result file, the series in
// the results database, the certificate and the report, each set of results
// stored once. Every refusal and every failure is said in a box that names
// what was stored and what was not.
#pragma once
#include "state/bench_state.h"

void printAndStore(BenchState& bench);
