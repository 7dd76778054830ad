// F.RATE ADJUST: one flow line open behind the bell while the operator sets
// its flow by hand and the measured flow rate is shown.
#pragma once
#include "state/bench_state.h"

void adjustFlowRate(BenchState& bench);
