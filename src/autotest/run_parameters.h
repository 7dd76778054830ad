// What an automatic run works out before it counts: its test data, the
// pulses to count, the time limit and the volume it needs from the bell.
#pragma once
#include "autotest/automatic_run_record.h"
#include "state/bench_state.h"

// flowRate, testVolume, cyclicVolume, marksPerCycle, stabilisationTime and
// testValve of test run.testNumber. A stabilisation time that is not a whole
// number of seconds within 16 bits counts as 0.
void readRunTestData(const BenchState& bench, AutomaticTestRun& run);
// The run can only work out its parameters with a positive flow rate, test
// volume, cyclic volume and number of marks.
bool runTestDataUsable(const AutomaticTestRun& run);
// meterConstant, cycles, testPulses, realTestVolume, maxTestTime (held to
// 0..65535 s) and neededVolume.
void workOutTestParameters(AutomaticTestRun& run);
// The pulses a meter channel can count: 1..maxTestPulses.
bool testPulsesInRange(const AutomaticTestRun& run);
// availableLitres from the bell reading: what is left before the bell's capacity.
void setAvailableLitres(AutomaticTestRun& run, double bellReading);
bool bellNeedsFilling(const AutomaticTestRun& run);
