// The line of one meter that both the result file (.DCE) and the report file
// TEMP.DCE hold: the meter's seven texts, then flow rate, error and pressure
// loss of each test, every field followed by ";". The two files differ only
// in how a test that was not done is written.
#pragma once
#include "state/bench_state.h"

#include <string>

enum class TestNotDone {
    blanks,  // result file: the fields keep their widths, filled with blanks
    empty,   // report file: the fields are empty
};

// One line of meter m (1..3), ended by CR LF.
std::string meterResultLine(const BenchState& bench, int m, TestNotDone notDone);

// The three lines of meters 1, 2 and 3.
std::string meterResultLines(const BenchState& bench, TestNotDone notDone);
