// The bench model's physics on the virtual clock: filling, delivery through
// the flow lines, leak, minimum level, meter pulses latched on the counter
// board, zero adjustment and calibration latch.
#include "sim/bench_model.h"
#include "support/sim_bench.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

sim::SimSettings quiet() {
    sim::SimSettings s;
    s.pressureNoise = 0;
    s.temperatureNoise = 0;
    return s;
}

TEST(SimPhysics, V2WithV3DeliversOneHundredLitresInSixtySeconds) {
    SimBench bench(quiet());
    bench.model.setOutput(1, true);  // V2
    bench.model.setOutput(2, true);  // V3
    const double start = bench.model.bellLitres();
    bench.run(60);
    EXPECT_NEAR(bench.model.bellLitres() - start, 100.0, 1e-6);
    EXPECT_DOUBLE_EQ(bench.model.meterFlow(), 6000);
}

}  // namespace
