// The tests menu: the operator's working screen with the live bench panel,
// the results table and the function-key footer.
#pragma once
#include "state/bench_state.h"

void runTestsMenu(BenchState& bench);
void drawTestsPanel();
void highlightTestsMenuItem(int n);
void showResultsTable(const BenchState& bench);
// The tests menu's own slot for the screen under its sub-screens and boxes.
SavedScreen& menuScreenSave();
void showBenchNotReady();
