// SENSORS CALIBRATION: the eight analog channels of module 01 live, without
// and with their span factors, and the typing of new span factors (SPAN.DAT).
#pragma once
#include "state/bench_state.h"

void runSensorsCalibration(BenchState& bench);
