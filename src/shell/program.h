// The bench program from start-up to the end of the main menu.
#pragma once
#include "shell/installation.h"
#include "state/bench_state.h"

#include <string>

// Brings the bench up in its fixed order, then runs the main menu until END
// OF PROGRAM. Returns the exit code; ProgramEnd, RunTimeError and SignalExit
// pass through to the caller.
int runBenchProgram(BenchState& bench, const Installation& installation);

// Every way out: all valve outputs off when the module line is open.
void switchValvesOff(BenchState& bench);

// The end of a program that did not return: called inside a catch (...)
// around runBenchProgram, it takes the exception being handled. Every way out
// but ProgramEnd switches the valve outputs off first. Returns the exit code
// (a run-time error's code, 128 + the signal, 203 out of memory, 1 for
// anything else) and sets message to the line to print ("" for none).
int programEndCode(BenchState& bench, std::string& message);
