// Whether the sensor values that enter the corrections of a test run rest on
// readings at all: bell pressure, the three pressure losses, bell, inlet and
// outlet temperature. A run whose sensor module never answered for one of
// them has no results; the operator is told so in a box. Both test runs
// (manual and automatic) use the one rule.
#pragma once
#include "state/bench_state.h"

#include <cstdint>

// The readings of every channel when a run starts (bench.sensorReadings).
using SensorReadingMark = Array1<std::uint32_t, 8>;

SensorReadingMark markSensorReadings(const BenchState& bench);
// True when a correction channel has no reading to rest on. A run that took
// sample sets needs a reading of each such channel since `atRunStart` (else
// its means repeat old values); a run that took none uses the live values,
// which need one reading since the start of the program.
bool correctionSensorsSilent(const BenchState& bench, const SensorReadingMark& atRunStart, int sampleSetsTaken);
// True once every correction channel has been read at least once since the
// start of the program. A sample set taken before that would carry a value
// that no reading ever gave (a 0 bell temperature, say) into the means: both
// runs take their sample sets only from then on.
bool correctionSensorsEverRead(const BenchState& bench);
// The box: the sensor module (01) does not answer, so the run has no results.
void showSensorsSilentNotice();
