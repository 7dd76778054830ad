// The flow rate as the program reads it on the simulated bench: the flow
// counter's gate count through the installed TABLA.DAT gives each line's
// flow gate by gate to the count's resolution, and to a few hundredths on
// average. The bell's first segment is not the table's mean slope, so a
// litres-per-count taken from one segment instead of the whole table is seen.
#include "autotest/auto_bench.h"
#include "hardware/counter_board.h"

#include <gtest/gtest.h>

namespace {

struct LineCase {
    Valve lineOutput;
    double flow;     // l/h
};

void PrintTo(const LineCase& c, std::ostream* os) { *os << c.flow << " l/h"; }

class FlowRateReading : public ::testing::TestWithParam<LineCase> {};

TEST_P(FlowRateReading, EachGateWithinOneCountAndTheMeanOnTheLinesFlow) {
    const LineCase c = GetParam();
    sim::SimSettings s;
    s.pressureNoise = s.temperatureNoise = 0;
    AutoBench b(s);
    b.model().setBellLevel(1);
    b.model().setOutput(Valve::V2, true);  // V2
    b.model().setOutput(c.lineOutput, true);
    b.sim->run(8.5);  // the gate held now began after the line opened
    const double oneCount = 3600.0 / 4 * 500 / b.model().scale().pointCounts(11);
    double sum = 0;
    constexpr int gates = 30;
    for (int n = 0; n < gates; ++n) {
        b.sim->run(4);
        double q = 0;
        readFlowRate(b.bench, q);
        EXPECT_NEAR(q, c.flow, oneCount) << "gate " << n;
        sum += q;
    }
    EXPECT_NEAR(sum / gates, c.flow, 0.05);
}

INSTANTIATE_TEST_SUITE_P(Lines, FlowRateReading,
                         ::testing::Values(LineCase{Valve::V3, 6000}, LineCase{Valve::V4, 1200}, LineCase{Valve::V5, 40}),
                         [](const ::testing::TestParamInfo<LineCase>& i) {
                             return valveName(i.param.lineOutput);
                         });

}  // namespace
