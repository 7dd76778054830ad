// The ways a manual run ends without results (ESC, the bell at its minimum
// level, the time limit, test data with nothing to run), and the figures of
// its first phase: the time limit, the litres available and the filling.
#include "manual_bench.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

using namespace platform;

namespace {

using Lines = std::vector<std::string>;
using Commands = std::vector<std::string>;

bool measuringBoxShown() { return textAt(30, 11, 18) == " PERFORMING TEST  "; }

double eventTime(AutoBench& b, const std::string& text) {
    for (const sim::SimEvent& e : b.model().events())
        if (e.text == text) return static_cast<double>(e.us) / 1e6;
    return -1;
}

struct StopCase {
    const char* name;
    std::function<void(sim::SimSettings&, TestData&)> setUp;
    bool typeEsc;
    bool aborted, stopped;
    Commands commands;  // from the run, then "#020000" from the tests menu
};

class ManualStops : public ::testing::TestWithParam<StopCase> {};

TEST_P(ManualStops, EndTheRunWithoutResultsAndTheValvesOff) {
    const StopCase& c = GetParam();
    AutoBench b{sim::SimSettings()};
    c.setUp(b.model().settings(), b.bench.testData);
    ManualOperator op(b);
    bool escTyped = false;
    op.watch = [&] {
        if (c.typeEsc && !escTyped && measuringBoxShown() && b.model().bellLitres() > 20) {
            escTyped = true;
            b.sim->type(keys::esc);
        }
    };
    bool aborted = !c.aborted, stopped = !c.stopped;
    op.runDirect({1}, aborted, stopped);
    EXPECT_EQ(aborted, c.aborted);
    EXPECT_EQ(stopped, c.stopped);
    ASSERT_EQ(op.logs.size(), 1u);
    const Lines& log = op.logs[0];
    ASSERT_EQ(log.size(), 6u);  // the run ends after the initial bell reading
    EXPECT_EQ(log[5].substr(0, 28), "LECTURA INICIAL GASOMETRO:= ");
    EXPECT_EQ(b.bench.meanFlowRate[1], 0);
    EXPECT_EQ(textAt(1, 12, 80), std::string(80, ' '));  // no result row
    EXPECT_FALSE(measuringBoxShown());                    // the screen as before the run
    EXPECT_EQ(b.outputCommands(), c.commands);

    // the tests menu closes all valves after any run
    b.sim->model.moduleLine().clearSentLog();
    b.model().clearEvents();
    ManualOperator menu(b);
    c.setUp(b.model().settings(), b.bench.testData);
    menu.watch = op.watch;
    escTyped = false;
    menu.runs = {{1}};
    menu.work();
    EXPECT_EQ(b.outputCommands().back(), "#020000");
    EXPECT_TRUE(b.model().logged("all outputs off"));
    for (Valve v : allValves) EXPECT_FALSE(b.model().valveOpen(v)) << valveName(v);
}

INSTANTIATE_TEST_SUITE_P(
    ThreeWays, ManualStops,
    ::testing::Values(
        // ESC: the flow line stays open until the tests menu's "V0"
        StopCase{"Esc", [](sim::SimSettings&, TestData&) {}, true, true, false, {"#021101", "#021201"}},
        // the bell's minimum level: the run itself switches everything off
        StopCase{"MinimumLevel", [](sim::SimSettings& s, TestData&) { s.minimumLitres = 50; }, false, false, true,
                 {"#021101", "#021201", "#020000"}},
        // the time limit: 100 L "at 12000 l/h" is 36 s, the line gives 6000
        StopCase{"TimeLimit", [](sim::SimSettings&, TestData& d) { d.flowRateText[1] = "12000"; }, false, false, false,
                 {"#021101", "#021201"}}),
    [](const ::testing::TestParamInfo<StopCase>& param) { return std::string(param.param.name); });

// Only ESC ends the run: an extended key whose scan code is 27 (Alt+]) is
// dropped whole, its scan code not taken for a key of its own.
TEST(ManualStops, AnExtendedKeyWithScanCode27IsNoEsc) {
    AutoBench b{sim::SimSettings()};
    ManualOperator op(b);
    bool typed = false;
    op.watch = [&] {
        if (!typed && measuringBoxShown() && b.model().bellLitres() > 20) {
            typed = true;
            b.sim->type(std::string("\0\x1b", 2));
        }
    };
    bool aborted = true, stopped = true;
    op.runDirect({1}, aborted, stopped);
    EXPECT_TRUE(typed);
    EXPECT_FALSE(aborted);
    EXPECT_FALSE(stopped);
    EXPECT_EQ(op.logs.at(0).size(), 37u);
    EXPECT_GT(b.bench.meanFlowRate[1], 0);
}

TEST(ManualStopsTiming, TheTimeLimitEndsTheRunAtItsSecond) {
    AutoBench b{sim::SimSettings()};
    b.bench.testData.flowRateText[1] = "12000";
    ManualOperator op(b);
    std::string shownLimit, shownTime;
    op.watch = [&] {
        if (!measuringBoxShown()) return;
        shownLimit = textAt(47, 15, 8);
        shownTime = textAt(47, 16, 8);
    };
    bool aborted = false, stopped = false;
    op.runDirect({1}, aborted, stopped);
    EXPECT_EQ(op.logs.at(0).at(3), "TIEMPO MAXIMO DE ENSAYO:= 36");
    EXPECT_EQ(shownLimit, "36      ");
    EXPECT_EQ(shownTime, "36      ");
    EXPECT_TRUE(b.model().valveOpen(Valve::V3));  // left for the tests menu to close
    EXPECT_NEAR(b.seconds() - eventTime(b, "V3 open"), 36.5, 1.0);
}

TEST(ManualFirstPhase, NothingToRunEndsAfterThreeLogLines) {
    const struct {
        const char *flow, *volume;
        std::vector<std::string> log;
    } cases[] = {
        {"2500 ", "100", {"ENSAYO:= 1", "CAUDAL:= 0.0", "VOLUMEN ENSAYO:= 100.0"}},  // a trailing blank
        {"6000", "", {"ENSAYO:= 1", "CAUDAL:= 6000.0", "VOLUMEN ENSAYO:= 0.0"}},
        {"0", "100", {"ENSAYO:= 1", "CAUDAL:= 0.0", "VOLUMEN ENSAYO:= 100.0"}},
        {"-600", "100", {"ENSAYO:= 1", "CAUDAL:= -600.0", "VOLUMEN ENSAYO:= 100.0"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string("flow \"") + c.flow + "\", volume \"" + c.volume + "\"");
        AutoBench b{sim::SimSettings()};
        b.bench.testData.flowRateText[1] = c.flow;
        b.bench.testData.testVolumeText[1] = c.volume;
        const std::vector<std::uint8_t> before(video().bytes.begin(), video().bytes.end());
        bool aborted = true, stopped = true;
        runManualTest(b.bench, 1, aborted, stopped);
        EXPECT_FALSE(aborted);
        EXPECT_FALSE(stopped);
        EXPECT_EQ(logFileLines("MANUAL.TXT"), c.log);
        EXPECT_FALSE(b.bench.manualLog.isOpen());
        EXPECT_EQ(b.outputCommands(), Commands{});
        EXPECT_TRUE(std::equal(before.begin(), before.end(), video().bytes.begin()));
        EXPECT_TRUE(b.sim->speaker.tones.empty());
    }
}

// 100 L at 2500 l/h: 172.8 s, 173 s; 100 L at 1 l/h is beyond 16 bits.
TEST(ManualFirstPhase, TimeLimitIsTheNominalDurationPlusAFifthHeldTo16Bits) {
    const struct {
        const char *flow, *volume, *limit;
    } cases[] = {{"2500", "100", "173"}, {"6000", "100", "72"}, {"1", "100", "65535"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.flow);
        AutoBench b{sim::SimSettings()};
        b.bench.testData.flowRateText[1] = c.flow;
        b.bench.testData.testVolumeText[1] = c.volume;
        ManualOperator op(b);
        std::string shown;
        op.watch = [&] {
            if (measuringBoxShown() && shown.empty()) {
                shown = textAt(47, 15, 8);
                b.sim->type(keys::esc);
            }
        };
        bool aborted = false, stopped = false;
        op.runDirect({1}, aborted, stopped);
        EXPECT_TRUE(aborted);
        EXPECT_EQ(op.logs.at(0).at(3), std::string("TIEMPO MAXIMO DE ENSAYO:= ") + c.limit);
        EXPECT_EQ(shown, (std::string(c.limit) + "        ").substr(0, 8));
    }
}

// A bell table of 1000 counts a litre on a bell of the same scale: the
// reading at 430.5 L is exactly 430.5, and 69.50 L are left.
TEST(ManualFirstPhase, TheBellIsFilledFirstOnlyWhenItHoldsLessThanTheTestVolume) {
    const struct {
        const char* volume;
        bool fills;
    } cases[] = {{"69.5", false}, {"69.6", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.volume);
        sim::SimSettings s;
        s.segmentSlopes.fill(1000);
        AutoBench b(s);
        for (int k = 1; k <= 11; ++k) {
            b.bench.positionText[k] = std::to_string(50 * (k - 1));
            b.bench.pulsesText[k] = std::to_string(50000 * (k - 1));
        }
        b.model().setBellLevel(430.5);
        b.bench.testData.testVolumeText[1] = c.volume;
        ManualOperator op(b);
        ScreenWatch warning(
            b.sim->clock,
            [] { return textAt(32, 11, 7) == "WARNING" && textAt(25, 13, 26) == " NOT ENOUGTH VOLUME INSIDE"; },
            [] {});
        op.runs = {{1}};
        op.work();
        const bool warned = warning.fired;
        const Lines& log = op.logs.at(0);
        EXPECT_EQ(log.at(4), "LITROS DISPONIBLES:= 69.50");
        EXPECT_EQ(warned, c.fills);
        EXPECT_EQ(b.model().logged("V7 open"), c.fills);
        // either way the test volume is delivered and the results are there
        EXPECT_EQ(log.size(), 37u);
        EXPECT_NE(b.bench.meanFlowRate[1], 0);
    }
}

}  // namespace

namespace {

// Module 01 falls silent once the run has begun: the run delivers its volume
// but has nothing to correct it with, so it has no results.
TEST(ManualSilentSensors, ARunWhoseSensorsNeverAnsweredHasNoResults) {
    const struct {
        bool earlierResult;
        std::string row;
    } cases[] = {{false, "1  SENSORS NOT ANSWERING"}, {true, "     0.42   0.42   0.42 "}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.earlierResult);
        AutoBench b{sim::SimSettings()};
        if (c.earlierResult) {  // an earlier run of test 1 stays as it was
            b.bench.meanFlowRate[1] = 5990;
            b.bench.meterError[1] = {{0.42, 0.42, 0.42}};
        }
        ManualOperator op(b);
        op.watch = [&] {
            if (measuringBoxShown()) b.model().settings().module01Fault = sim::ModuleFault::silent;
        };
        int boxes = 0;
        bool wasShown = false;
        EveryStep looks(b.sim->clock, [&] {
            const bool shown = textAt(22, 9, 12) == " NO RESULTS ";
            boxes += shown && !wasShown;
            wasShown = shown;
        });
        op.runs = {{1}};
        op.work();
        EXPECT_EQ(boxes, 1);
        EXPECT_EQ(op.logs.at(0).size(), 6u);  // as a run that ends without results
        EXPECT_TRUE(op.finalTyped.at(0).empty());  // no final readings asked for
        EXPECT_EQ(b.bench.meanFlowRate[1], c.earlierResult ? 5990 : 0);
        EXPECT_EQ(textAt(2, 12, 24), c.row);
        EXPECT_EQ(b.outputCommands().back(), "#020000");
    }
}

}  // namespace

namespace {

// 9 L "at 99999 l/h" is 0.3 s: a limit of 0 s, which the first pass reaches.
TEST(ManualStopsTiming, ATimeLimitOf0EndsTheRunAfterItsFirstPass) {
    AutoBench b{sim::SimSettings()};
    b.bench.testData.flowRateText[1] = "99999";
    b.bench.testData.testVolumeText[1] = "9";
    ManualOperator op(b);
    bool aborted = true, stopped = true;
    op.runDirect({1}, aborted, stopped);
    EXPECT_FALSE(aborted);
    EXPECT_FALSE(stopped);
    EXPECT_EQ(op.logs.at(0).at(3), "TIEMPO MAXIMO DE ENSAYO:= 0");
    EXPECT_EQ(op.logs.at(0).size(), 6u);
    // one pass: two status reads, no sensor scan
    const std::string sent = b.model().moduleLine().sentByProgram();
    std::size_t statusReads = 0;
    for (std::size_t at = sent.find("$026"); at != std::string::npos; at = sent.find("$026", at + 1)) ++statusReads;
    EXPECT_EQ(statusReads, 2u);
    EXPECT_EQ(b.bench.meanFlowRate[1], 0);
}

}  // namespace

namespace {

// The minimum-level stop as the operator meets it from the tests menu: no
// final readings asked for, MANUAL.TXT ends after the initial bell reading,
// every output off within a pass of the minimum, and the results table shows
// no figure for the run: the row stays empty, or keeps an earlier result of
// the same test as it was.
TEST(ManualStops, TheMinimumLevelStopShowsNoResultInTheTable) {
    const struct {
        bool earlierResult;
        std::string row;
    } cases[] = {{false, std::string(24, ' ')}, {true, "     0.42   0.42   0.42 "}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.earlierResult);
        AutoBench b{sim::SimSettings()};
        b.model().settings().minimumLitres = 50;
        if (c.earlierResult) {
            b.bench.meanFlowRate[1] = 5990;
            b.bench.meterError[1] = {{0.42, 0.42, 0.42}};
        }
        ManualOperator op(b);
        op.runs = {{1}};
        op.work();
        ASSERT_EQ(op.logs.size(), 1u);
        const Lines& log = op.logs[0];
        ASSERT_EQ(log.size(), 6u);
        EXPECT_EQ(Lines(log.begin(), log.begin() + 4),
                  (Lines{"ENSAYO:= 1", "CAUDAL:= 6000.0", "VOLUMEN ENSAYO:= 100.0", "TIEMPO MAXIMO DE ENSAYO:= 72"}));
        EXPECT_EQ(log[5].substr(0, 28), "LECTURA INICIAL GASOMETRO:= ");
        EXPECT_TRUE(op.finalTyped.at(0).empty()) << "no final readings asked for";
        EXPECT_EQ(b.bench.meanFlowRate[1], c.earlierResult ? 5990 : 0);
        EXPECT_EQ(textAt(2, 12, 24), c.row);
        EXPECT_EQ(textAt(29, 12, 50), std::string(50, ' ')) << "no flow, temperature or loss of the run";
        const double minimumAt = eventTime(b, "bell at minimum level");
        ASSERT_GT(minimumAt, 0);
        double offAt = -1;
        for (const sim::SimEvent& e : b.model().events())
            if (e.text == "all outputs off" && static_cast<double>(e.us) / 1e6 >= minimumAt) {
                offAt = static_cast<double>(e.us) / 1e6;
                break;
            }
        EXPECT_GT(offAt, minimumAt);
        EXPECT_LT(offAt, minimumAt + 1.0) << "all off within a pass of the minimum";
        for (Valve v : allValves) EXPECT_FALSE(b.model().valveOpen(v)) << valveName(v);
    }
}

}  // namespace
