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
// The " TEST BENCH NOT READY " box: for 4 s, or, where a test was refused
// (F4, F9), until a key is pressed (the key is dropped), so that an operator
// who looked away still finds the reason on the screen.
enum class BoxStays { fourSeconds, untilAKey };
void showBenchNotReady(BoxStays stays = BoxStays::fourSeconds);
// The eight sensor values as last read, on the panel's lines 6 to 8.
void showSensorValues(const BenchState& bench);
