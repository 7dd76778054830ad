// The METERS DATA screen: the identification of the three meters on the
// bench, the operator, the date and the remarks, saved in DATOS.DAT; F3
// fetches the meter data from the hand-held terminal.
#pragma once
#include "state/bench_state.h"

void drawMetersDataScreen();
// Reloads DATOS.DAT, walks the 24 fields and returns on F1 after saving.
void editMetersData(BenchState& bench);
