// The ISA counter board: programming and reset, 24-bit counters, the bell
// volume through the calibration table and the flow rate.
#pragma once
#include "state/bench_state.h"
#include "wiring/bench_wiring.h"

#include <cstdint>

void initCounterBoard();
void resetCounterBoard();
std::int32_t readCounter24(std::uint16_t base);
// Litres for a signed count x from the bell's zero (count - counterZero),
// through the calibration table; the one conversion behind the bell volume
// reading and the automatic test. No upper limit here.
double bellCountToLitres(const BenchState& bench, std::int32_t x);
void readBellVolume(const BenchState& bench, double& volume);
// The flow counter counts the bell's track edges over a gate of 4 s and
// holds the count of the last whole gate, whatever the flow was in it.
constexpr int flowGateSeconds = 4;
void readFlowRate(const BenchState& bench, double& flow);
// Two gates after a flow line was asked open (at lineOpenedUs on the
// platform clock), the gate held began after it: a reading from then on
// holds none of the flow before.
bool flowGateAfterOpening(std::int64_t lineOpenedUs);
