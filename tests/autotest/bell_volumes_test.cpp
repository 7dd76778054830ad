// Bell volumes from the counted channel values, through the calibration table.
#include "autotest/run_volumes.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Eleven points on a straight line, 0 to 500 l against 0 to 100000 pulses: 200 pulses make one
// litre, whichever segment is used.
void setTable(BenchState& bench) {
    for (int k = 1; k <= 11; ++k) {
        bench.positionText[k] = std::to_string(50 * (k - 1));
        bench.pulsesText[k] = std::to_string(10000 * (k - 1));
    }
}

TEST(BellVolumes, ChannelValuesToLitres) {
    BenchState bench;
    setTable(bench);
    // 5000 counts above counterZero, and 5000 / 200 = 25 l.
    EXPECT_NEAR(countToLitres(bench, 8393608), 25.00, 1e-9);
    // Counts below counterZero come out negative instead of stopping at 0.
    EXPECT_NEAR(countToLitres(bench, counterZero - 2000), -10.00, 1e-9);
    EXPECT_NEAR(countToLitres(bench, counterZero), 0.0, 1e-12);
    // no upper limit, unlike the bell volume reading
    EXPECT_NEAR(countToLitres(bench, counterZero + 120000), 600.0, 1e-9);
    // The second reading minus the first: 25 - (-10) = 35 l.
    EXPECT_NEAR(bellVolumeBetween(bench, counterZero - 2000, 8393608), 35.00, 1e-9);
}

TEST(BellVolumes, OnlyFinishedMetersGetAVolume) {
    BenchState bench;
    setTable(bench);
    AutomaticTestRun run;
    run.meter[1] = {8400000, true, counterZero + 1000, 0, counterZero + 21000};  // finished
    run.meter[2] = {8400000, true, counterZero + 1000, 5, counterZero + 21000};  // still counting
    run.meter[3] = {8400000, false, 0, 11, 0};                                   // never changed
    // Leftover values, so the zeros expected below must be written by workOutBellVolumes.
    run.meterBellVolume[2] = run.meterBellVolume[3] = 7;
    workOutBellVolumes(bench, run);
    // 21000 - 1000 = 20000 counts, at 200 a litre.
    EXPECT_NEAR(run.meterBellVolume[1], 100.0, 1e-9);
    EXPECT_EQ(run.meterBellVolume[2], 0);
    EXPECT_EQ(run.meterBellVolume[3], 0);
}

}  // namespace
