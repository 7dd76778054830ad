// The gas between the bell and the meters, as functions of the bench's
// settings and the flow through the meters: what the bench model steps by,
// and what the settings reader holds a bench to before it is built.
#pragma once
#include "sim/sim_settings.h"

namespace sim {

// m = 1..3; `through` is the flow behind V2 in l/h (bell conditions).
double meterLoss(const SimSettings& s, int m, double through);        // mbar
double meterPressure(const SimSettings& s, int m, double through);    // absolute, mbar
double bellAbsolutePressure(const SimSettings& s);                    // mbar
double meterTemperature(const SimSettings& s, int m);                 // degrees C
// Volume at meter m per litre of bell volume (gas law only, no meter error).
double gasFactor(const SimSettings& s, int m, double through);
// Pulses a second of meter m (0 for an empty position).
double pulseRate(const SimSettings& s, int m, double through);
// The most the meters can pass: every line open behind V2, or the leak when
// that is more.
double highestMeterFlow(const SimSettings& s);

}  // namespace sim
