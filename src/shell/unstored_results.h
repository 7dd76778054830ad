// Results that are not stored yet, between two runs of the program: at
// start-up the results journal brings them back with a box that says so (or
// names a damaged journal, set aside), the tests menu shows them on its
// results table at its first entry, and a journal that could not be written
// is told after the operation that wrote it.
#pragma once
#include "state/bench_state.h"

// Start-up, after the settings files: the journal read back, and its box.
void restoreUnstoredResults(BenchState& bench);

// The tests menu at its entry: the rows of results that came back from the
// journal, coloured as the results table colours them (once).
void showRestoredResults(BenchState& bench);

// After an operation of the tests menu: the box of a journal write or
// removal that failed, once.
void tellJournalProblem(BenchState& bench);
