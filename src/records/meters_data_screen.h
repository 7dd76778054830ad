// The METERS DATA screen: the identification of the three meters on the
// bench, the operator, the date and the remarks, saved in DATOS.DAT; F3
// fetches the meter data from the hand-held terminal.
#pragma once
#include "state/bench_state.h"

#include <string>

void drawMetersDataScreen();
// Reloads DATOS.DAT, walks the 24 fields and returns on F1 after saving.
void editMetersData(BenchState& bench);

// The DATE of METERS DATA: DD/MM/YY with a day the month has; today's date
// by the records' wall clock in that form.
bool isTestDate(const std::string& text);
std::string todaysTestDate();
