// Bell volumes from the meter channels: a channel takes the bell count at
// each meter pulse, and the calibration table turns counts into litres.
#pragma once
#include "autotest/automatic_run_record.h"
#include "state/bench_state.h"

#include <cstdint>

// Litres at a 24-bit bell count, by the same conversion as the bell volume
// reading, without its upper limit.
double countToLitres(const BenchState& bench, std::uint32_t count);
double bellVolumeBetween(const BenchState& bench, std::uint32_t first, std::uint32_t last);
// meterBellVolume of each finished meter; 0 for a meter that did not finish.
void workOutBellVolumes(const BenchState& bench, AutomaticTestRun& run);
