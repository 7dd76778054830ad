// The bench program from start-up to the end of the main menu.
#pragma once
#include "shell/installation.h"
#include "state/bench_state.h"

// Brings the bench up in its fixed order, then runs the main menu until END
// OF PROGRAM. Returns the exit code; ProgramEnd, RunTimeError and SignalExit
// pass through to the caller.
int runBenchProgram(BenchState& bench, const Installation& installation);

// Every way out: all valve outputs off when the module line is open.
void switchValvesOff(BenchState& bench);
