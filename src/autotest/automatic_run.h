// The automatic test by meter pulses: one run per test, and the sequence of
// tests 1, 2 and 3 that F4 of the tests menu starts.
#pragma once
#include "autotest/automatic_run_record.h"
#include "state/bench_state.h"

#include <cstdint>

void runAutomaticTest(BenchState& bench, int testNumber, bool& aborted, bool& stopped);
// One run of a test repeated in the sequence: the run's number in the box and
// the log, its results added to the earlier runs' in repeats.
void runAutomaticTest(BenchState& bench, int testNumber, bool& aborted, bool& stopped, TestRepeats& repeats);
void openAutomaticLog(BenchState& bench);
void closeAutomaticLog(BenchState& bench);
void readMeterChannels(Array1<std::uint32_t, 3>& values);
// F4 of the tests menu: bench-ready gate, results cleared, tests 1..3, all
// valves off, the coloured results table, the log closed.
void runAutomaticSequence(BenchState& bench);
