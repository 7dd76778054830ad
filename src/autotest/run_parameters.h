// What an automatic run works out before it counts: its test data, the
// pulses to count, the time limit and the volume it needs from the bell.
#pragma once
#include "autotest/automatic_run_record.h"
#include "state/bench_state.h"

#include <cstdint>
#include <string>

// flowRate, testVolume, cyclicVolume, marksPerCycle, stabilisationTime and
// testValve of test run.testNumber. A stabilisation time that is not a whole
// number of seconds within 16 bits counts as 0.
void readRunTestData(const BenchState& bench, AutomaticTestRun& run);
// The run can only work out its parameters with a positive flow rate, test
// volume, cyclic volume and number of marks.
bool runTestDataUsable(const AutomaticTestRun& run);
// A flow rate or test volume of 0 (an empty text included) leaves the test
// out on purpose; anything else that runTestDataUsable refuses is a fault in
// the test data. The item to correct, for the operator; empty when none.
std::string refusedTestDataItem(const AutomaticTestRun& run);
// Whether any of the three tests has a flow rate and a volume other than 0.
bool anyTestToRun(const TestData& d);
// Why the test pulses are out of range, for the operator.
std::string testPulsesRefusal(const AutomaticTestRun& run);
// meterConstant, cycles, testPulses, realTestVolume, maxTestTime (held to
// 0..65535 s) and neededVolume.
void workOutTestParameters(AutomaticTestRun& run);
// The pulses a meter channel can count: 1..maxTestPulses.
bool testPulsesInRange(const AutomaticTestRun& run);
// availableLitres from the bell reading: what is left before the bell's capacity.
void setAvailableLitres(AutomaticTestRun& run, double bellReading);
bool bellNeedsFilling(const AutomaticTestRun& run);
