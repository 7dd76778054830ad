// What the electronic calibration is for: on a bell whose scale is no longer
// the installed table's, the automatic sequence finds errors that are off by
// the bell's own error; after START PROCEDURE and Y the same sequence finds
// the meters' true errors again.
#include "autotest/auto_bench.h"
#include "autotest/automatic_run.h"
#include "calibration/electronic_calibration.h"
#include "calibration_bench.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>

using namespace platform;

namespace {

const double trueError[4] = {0, 0.80, -0.50, 1.60};

sim::SimSettings threeMetersOnAnUncalibratedBell() {
    sim::SimSettings s = unevenBell(sim::SimSettings());
    for (int m = 1; m <= 3; ++m) s.meters[m - 1].errorPercent = trueError[m];
    s.bellTemperature = 19.6;
    s.inletTemperature = 21.4;
    s.outletTemperature = 24.2;
    s.bellPressureMbar = 6.5;
    s.ventFlow = 30000;  // START PROCEDURE in a minute
    return s;
}

}  // namespace

TEST(BellCalibration, CorrectsTheMeterErrorsOfAnAutomaticSequence) {
    AutoBench b(threeMetersOnAnUncalibratedBell());
    const sim::SimSettings installed;
    for (std::size_t j = 0; j < 10; ++j) {
        const double off = b.model().settings().segmentSlopes[j] / installed.segmentSlopes[j] - 1;
        EXPECT_GT(off, 0.0025) << "segment " << j;
        EXPECT_LT(off, 0.0075) << "segment " << j;
    }

    runAutomaticSequence(b.bench);
    std::printf("[ figures ] errors off before calibration (tests 1..3 x meters 1..3, %%):");
    for (int t = 1; t <= 3; ++t)
        for (int m = 1; m <= 3; ++m) {
            const double off = b.bench.meterError[t][m] - trueError[m];
            std::printf(" %+.3f", off);
            EXPECT_LT(off, -0.25) << "test " << t << " meter " << m;
            EXPECT_GT(off, -0.75) << "test " << t << " meter " << m;
        }
    std::printf("\n");

    Operator op({platform::keys::f(2), platform::keys::f(7), "Y"});
    op.ready = [](std::size_t n) { return n < 2 || validationAsked(); };
    op.attach(*b.sim);
    runElectronicCalibration(b.bench);
    Operator::detach(*b.sim);
    ASSERT_EQ(op.next, 3u);
    for (int k = 1; k <= 11; ++k)
        EXPECT_EQ(b.bench.pulsesText[k].str(), std::to_string(std::lround(std::floor(b.model().scale().pointCounts(k)))));

    drawTestsPanel();
    runAutomaticSequence(b.bench);
    const double allowed[4] = {0, 0.02, 0.02, 0.04};
    std::printf("[ figures ] errors off after calibration:");
    for (int t = 1; t <= 3; ++t)
        for (int m = 1; m <= 3; ++m) {
            std::printf(" %+.4f", b.bench.meterError[t][m] - trueError[m]);
            EXPECT_NEAR(b.bench.meterError[t][m], trueError[m], allowed[t]) << "test " << t << " meter " << m;
        }
    std::printf("\n");
}
