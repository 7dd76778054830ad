// Counting the pulses of one meter channel from pass to pass of the measuring
// loop. Where the bell cannot have moved the volume of two pulses between
// two passes, each change is one pulse. Otherwise the bell volume between
// the old and the new channel value, against the bell volume of one pulse
// (the meter constant at first, then the pulses counted so far), gives the
// pulses the change stands for. A change that stands for no whole number of
// pulses leaves the meter without a result, unless it comes before the first
// pulse counted, when the count simply starts again from it.
#pragma once
#include "autotest/automatic_run_record.h"
#include "state/bench_state.h"

#include <cstdint>

// The channel of meter m reads `value` at this pass; the bell has moved
// `bellAdvance` litres since the previous pass.
void countMeterChange(const BenchState& bench, AutomaticTestRun& run, int m, std::uint32_t value, double bellAdvance);
// The volume the meter registered over its counted pulses: realTestVolume,
// and the pulses past the test pulses when its last change went beyond them.
double registeredVolume(const AutomaticTestRun& run, int m);
// Expected pulses per second from the test data (flow rate over the meter
// constant); above maxCountablePulseRate the run is not started.
double expectedPulseRate(const AutomaticTestRun& run);
