// The MAIN MENU, the access prompt in front of the calibrations, and the
// shutdown of END OF PROGRAM.
#pragma once
#include "shell/access_key.h"
#include "state/bench_state.h"

// Draws the MAIN MENU screen and hides the cursor.
void drawMainMenu();
// Waits for F1..F4; bench.menuChoice := 1..4. Every other key is read and ignored.
void readMainMenuKey(BenchState& bench);
// The access box over the current screen; bench.accessGranted := the access
// key was typed (false: ESC). The third wrong key of the run throws
// ProgramEnd{0}; after many wrong keys across runs a try waits first.
void askAccess(BenchState& bench, const AccessKey& accessKey);
// END OF PROGRAM: saves DATOS.DAT, leaves a plain screen with the cursor
// shown, switches every valve output off, and sets bench.endRequested.
void shutdownProgram(BenchState& bench);
// The main menu loop until END OF PROGRAM.
void runMainMenu(BenchState& bench, const AccessKey& accessKey);
