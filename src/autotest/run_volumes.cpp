/*
 * Converts 24-bit bell counts into litres and takes the volume between a finished meter's first
 * and last counts.
 */
#include "autotest/run_volumes.h"

#include "hardware/counter_board.h"

double countToLitres(const BenchState& bench, std::uint32_t count) {
    return bellCountToLitres(bench, static_cast<std::int32_t>(count & 0xFFFFFFu) - counterZero);
}

double bellVolumeBetween(const BenchState& bench, std::uint32_t first, std::uint32_t last) {
    // Each end is converted before subtracting, since the table's litres per count may vary.
    return countToLitres(bench, last) - countToLitres(bench, first);
}

void workOutBellVolumes(const BenchState& bench, AutomaticTestRun& run) {
    for (int m = 1; m <= 3; ++m) {
        const MeterCount& c = run.meter[m];
        run.meterBellVolume[m] = meterFinished(c) ? bellVolumeBetween(bench, c.firstValue, c.lastValue) : 0.0;
    }
}
