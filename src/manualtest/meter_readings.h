// The meters' index readings of a manual run, typed by the operator in the
// readings box, or for the final readings fetched from the hand-held
// terminal with F2; the bell reading that starts the run.
#pragma once
#include "manualtest/manual_run_record.h"
#include "state/bench_state.h"

// Initial readings of run.testNumber; then initialBellReading and log line 6.
void takeInitialReadings(BenchState& bench, ManualTestRun& run);
// Final readings of run.testNumber, or all eighteen readings from the
// terminal. The readings box stays on the screen (saved in savedScreen1)
// until the results phase restores the screen.
void takeFinalReadings(BenchState& bench, ManualTestRun& run);
