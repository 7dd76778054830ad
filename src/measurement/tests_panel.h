// The drawing side of the tests menu, which both test runs draw on: the
// panel with its live-value labels, the highlighted footer item, the
// results table, and the box that tells the operator the bench is not closed.
#pragma once
#include "screen/saved_screen.h"
#include "state/bench_state.h"

void drawTestsPanel();
void highlightTestsMenuItem(int n);
void showResultsTable(const BenchState& bench);
// The tests menu's own slot for the screen under its sub-screens and boxes.
SavedScreen& menuScreenSave();
void showBenchNotReady();
// The eight sensor values as last read, on the panel's lines 6 to 8.
void showSensorValues(const BenchState& bench);
