// ELECTRONIC CALIBRATION of the bell: the eleven-point table of litres
// against counts (TABLA.DAT), the typing of the positions, and the START
// PROCEDURE that records the counts from the counter board's calibration
// latch while the bell goes down through V6.
#pragma once
#include "state/bench_state.h"

#include <cstdint>

// The least advance of the latch, in counts, that records the next point.
constexpr std::int32_t minimumPulseStep = 2000;

void runElectronicCalibration(BenchState& bench);
void drawCalibrationTable(const BenchState& bench);
// Fills and zero-adjusts the bell, lets it down through V6 and records a count
// at each calibration mark; the counts replace pulsesText only when the
// operator validates them. V6 is closed and the latch disarmed at the end,
// after ESC, N or Y alike.
void recordBellPulses(BenchState& bench);
