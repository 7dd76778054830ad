// A sensor module that never answers gives no temperatures or pressures for
// the corrections: the automatic runs then have no results, and say so.
#include "autotest/automatic_run.h"
#include "auto_bench.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace platform;

namespace {

struct SilentCase {
    const char* name;
    sim::ModuleFault fault;
    bool silentFromTheStart;  // else module 01 stops answering once the first test has started
};

class SilentSensors : public ::testing::TestWithParam<SilentCase> {};

TEST_P(SilentSensors, RunsHaveNoResultsAndABoxSaysTheModuleDoesNotAnswer) {
    const SilentCase& c = GetParam();
    sim::SimSettings s;
    if (c.silentFromTheStart) s.module01Fault = c.fault;
    AutoBench b(s);
    if (!c.silentFromTheStart) readAnalogInputs(b.bench);  // the tests menu has read the sensors once
    int boxes = 0;
    bool wasShown = false;
    std::string boxLines;
    EveryStep operatorLooks(b.sim->clock, [&] {
        if (!c.silentFromTheStart && textAt(30, 11, 18) == "STABILITATION TIME") b.model().settings().module01Fault = c.fault;
        const bool shown = textAt(22, 9, 12) == " NO RESULTS ";
        if (shown && !wasShown) {
            ++boxes;
            boxLines = textAt(22, 11, 37) + "|" + textAt(22, 12, 37);
            EXPECT_EQ(fgAt(23, 9), red);
            // the bell does not drain through the meters while the box waits
            for (Valve v : {Valve::V3, Valve::V4, Valve::V5}) EXPECT_FALSE(b.model().valveOpen(v)) << valveName(v);
            EXPECT_EQ(bgAt(22, 11), cyan);  // light cyan as a background: 3 bits
        }
        wasShown = shown;
    });
    runAutomaticSequence(b.bench);

    EXPECT_EQ(boxes, 3);
    EXPECT_EQ(boxLines, "THE SENSOR MODULE (01) DOES NOT      |ANSWER: NO TEMPERATURE OR PRESSURE   ");
    for (int t = 1; t <= 3; ++t) {
        EXPECT_EQ(b.bench.meanFlowRate[t], 0) << t;  // the test counts as not done
        for (int m = 1; m <= 3; ++m) EXPECT_EQ(b.bench.meterError[t][m], noResultError);
        // the row: its number and why, no figure
        EXPECT_EQ(textAt(2, t + 11, 24), std::to_string(t) + "  SENSORS NOT ANSWERING") << t;
        EXPECT_EQ(bgAt(5, t + 11), magenta);
        EXPECT_EQ(textAt(27, t + 11, 52), std::string(52, ' ')) << t;
    }
    // AUTOMATI.TXT ends each test after its parameters, as a run without results does.
    const std::vector<std::string> lines = b.logLines();
    ASSERT_EQ(lines.size(), 36u);
    EXPECT_EQ(lines[12], "ENSAYO:= 2");
    EXPECT_EQ(lines[24], "ENSAYO:= 3");
    EXPECT_EQ(b.outputCommands().back(), "#020000");
}

INSTANTIATE_TEST_SUITE_P(
    Module01, SilentSensors,
    ::testing::Values(SilentCase{"SilentFromTheStart", sim::ModuleFault::silent, true},
                      SilentCase{"GarbageFromTheStart", sim::ModuleFault::garbage, true},
                      SilentCase{"SilentOnceTheTestsBegan", sim::ModuleFault::silent, false}),
    [](const ::testing::TestParamInfo<SilentCase>& p) { return std::string(p.param.name); });

// A module that answers keeps the results, and a slow one too.
TEST(SilentSensorsNot, ALateButAnsweringModuleStillGivesResults) {
    sim::SimSettings s;
    s.module01Fault = sim::ModuleFault::late;
    s.lateMs = 60;  // within the 100 ms of an analog exchange
    AutoBench b(s);
    runAutomaticSequence(b.bench);
    for (int t = 1; t <= 3; ++t)
        for (int m = 1; m <= 3; ++m)
            EXPECT_NEAR(b.bench.meterError[t][m], (m == 1 ? 0.80 : m == 2 ? -0.50 : 0.25), 0.05) << t << m;
}

}  // namespace
