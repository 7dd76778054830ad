// An automatic run that cannot be run as its test data or the bench stand:
// the operator is told in a box, and the sequence goes on or ends as each
// case needs, with no valve left open.
#include "autotest/automatic_run.h"
#include "auto_bench.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

using namespace platform;

namespace {

struct Seen {
    int boxes = 0;
    std::vector<std::string> firstBox;
};

// Runs the sequence and keeps the lines of the boxes titled `title`.
Seen runWatching(AutoBench& b, const std::string& title) {
    Seen seen;
    std::string shownLine;  // first line of the box on the screen, empty when none
    EveryStep look(b.sim->clock, [&] {
        const bool now = textAt(22, 9, static_cast<int>(title.size()) + 2) == " " + title + " ";
        // one box follows another at the same moment: told apart by their text
        const std::string line = now ? textAt(22, 11, 37) : "";
        if (now && line != shownLine && ++seen.boxes == 1)
            for (int l = 11; l <= 15; ++l) seen.firstBox.push_back(textAt(22, l, 37));
        shownLine = line;
    });
    runAutomaticSequence(b.bench);
    return seen;
}

std::string padded(const std::string& s) { return s + std::string(37 - s.size(), ' '); }

TEST(RunRefusals, TestDataThatCannotBeCountedNamesTheItemAndOpensNoValve) {
    struct Case {
        const char* what;
        std::function<void(TestData&)> set;
        std::vector<std::string> box;  // first lines of the first box
        int boxes;
        std::size_t logLines;
    };
    const Case cases[] = {
        {"cyclic volume 0", [](TestData& d) { d.cyclicVolumeText = "0.0"; },
         {"TEST 1 IS NOT RUN:", "THE CYCLIC VOLUME", "MUST BE ABOVE 0.", "CORRECT IT IN TEST DATA (F2)."}, 3, 15},
        {"marks negative", [](TestData& d) { d.marksText = "-1"; },
         {"TEST 1 IS NOT RUN:", "THE NUMBER OF MARKS", "MUST BE ABOVE 0."}, 3, 15},
        {"cyclic volume with its unit", [](TestData& d) { d.cyclicVolumeText = "2 L"; },
         {"TEST 1 IS NOT RUN:", "THE CYCLIC VOLUME"}, 3, 15},
        {"negative flow rate of test 2", [](TestData& d) { d.flowRateText[2] = "-1200"; },
         {"TEST 2 IS NOT RUN:", "THE FLOW RATE OF TEST 2", "MUST BE ABOVE 0."}, 1, 44 + 5 + 44},
        {"test volume below half a cyclic volume", [](TestData& d) { d.testVolumeText[1] = "0.9"; },
         {"TEST 1 IS NOT RUN: ITS TEST PULSES", "(TEST VOLUME / CYCLIC VOLUME x MARKS)", "COME TO 0, BELOW 1.",
          "CORRECT THE TEST VOLUME OF TEST 1", "OR CYCLIC VOLUME IN TEST DATA (F2)."},
         1, 12 + 44 + 44},
        {"too many pulses", [](TestData& d) { d.marksText = "1000"; },
         {"TEST 1 IS NOT RUN: ITS TEST PULSES", "(TEST VOLUME / CYCLIC VOLUME x MARKS)", "COME TO 50000, OVER 32767."},
         1, 12 + 12 + 12},  // test 2: too fast to count; test 3: the meters' pulses are no marks of 1000
    };
    for (const Case& c : cases) {
        AutoBench b{sim::SimSettings()};
        c.set(b.bench.testData);
        const Seen seen = runWatching(b, "TEST DATA");
        EXPECT_EQ(seen.boxes, c.boxes) << c.what;
        for (std::size_t n = 0; n < c.box.size() && n < seen.firstBox.size(); ++n)
            EXPECT_EQ(seen.firstBox[n], padded(c.box[n])) << c.what;
        EXPECT_EQ(b.logLines().size(), c.logLines) << c.what;
        const int refused = c.what == std::string("negative flow rate of test 2") ? 2 : 1;
        EXPECT_EQ(textAt(2, refused + 11, 21), std::to_string(refused) + "  NOT RUN: TEST DATA") << c.what;
        EXPECT_FALSE(b.model().logged(refused == 1 ? "V3 open" : "V4 open")) << c.what;
        EXPECT_EQ(b.outputCommands().back(), "#020000") << c.what;
    }
}

// Left out on purpose: no box, but the test's row says it was not run and why.
TEST(RunRefusals, AFlowRateOrVolumeOf0LeavesTheTestOutWithoutABoxAndItsRowSaysWhy) {
    AutoBench b{sim::SimSettings()};
    b.bench.testData.flowRateText[1] = "0";
    b.bench.testData.testVolumeText[3] = "";
    const Seen seen = runWatching(b, "TEST DATA");
    EXPECT_EQ(seen.boxes, 0);
    EXPECT_EQ(b.logLines().size(), 5u + 44u + 5u);
    EXPECT_EQ(textAt(2, 12, 24), "1  NOT RUN: FLOW RATE 0 ");
    EXPECT_EQ(textAt(2, 14, 24), "3  NOT RUN: VOLUME 0    ");
    EXPECT_EQ(bgAt(5, 12), magenta);
    EXPECT_NE(b.bench.meanFlowRate[2], 0);
}

// The fan's breaker tripped and the bell too low for test 1: the filling
// cannot fill, and the sequence ends there with every output off instead of
// running the test on an empty bell again and again.
TEST(RunRefusals, FanBreakerAtTheFillingBeforeATestEndsTheSequence) {
    sim::SimSettings s;
    s.startLitres = 400;
    s.fanBreakerTripped = true;
    AutoBench b(s, 3600.0);
    const Seen seen = runWatching(b, "FAN THERMAL BREAKER");
    ASSERT_EQ(seen.boxes, 1);
    EXPECT_EQ(seen.firstBox[0], padded("THE BELL CANNOT BE FILLED: THE FAN'S"));
    EXPECT_EQ(seen.firstBox[2], padded("THE AUTOMATIC SEQUENCE ENDS HERE"));
    EXPECT_FALSE(b.model().logged("V2 open"));
    EXPECT_FALSE(b.model().logged("V3 open"));
    EXPECT_EQ(b.outputCommands(), (std::vector<std::string>{"#020000", "#020000"}));
    EXPECT_EQ(b.logLines().size(), 12u);  // test 1 only, up to its parameters
    EXPECT_EQ(textAt(2, 12, 22), "1  FAN BREAKER TRIPPED");
    EXPECT_LT(b.seconds(), 60.0);
}

// Module 02 answered the bench-ready check and then falls silent: the
// filling before test 1 knows nothing of the bell and switches nothing, and
// the sequence ends there with a box that names the module (once taken for
// a filling done, and the run went on with the bell unknown).
TEST(RunRefusals, AValveModuleSilentAtTheFillingBeforeATestEndsTheSequence) {
    sim::SimSettings s;
    s.startLitres = 400;
    AutoBench b(s, 3600.0);
    struct Silence : platform::TimeSource {
        AutoBench& b;
        explicit Silence(AutoBench& bench) : b(bench) { b.sim->clock.addSource(this); }
        ~Silence() override { b.sim->clock.removeSource(this); }
        std::int64_t nextEventUs(std::int64_t) override { return done ? platform::never : 1'000'000; }
        void advanceTo(std::int64_t us) override {
            if (!done && us >= 1'000'000) {
                b.model().settings().module02Fault = sim::ModuleFault::silent;
                done = true;
            }
        }
        bool done = false;
    } silence(b);
    const Seen seen = runWatching(b, "VALVE MODULE");
    ASSERT_EQ(seen.boxes, 1);
    EXPECT_EQ(seen.firstBox[0], padded("MODULE 02 GIVES NO STATUS ANSWER:"));
    EXPECT_EQ(seen.firstBox[2], padded("THE AUTOMATIC SEQUENCE ENDS HERE"));
    EXPECT_TRUE(silence.done);
    EXPECT_FALSE(b.model().logged("V7 open"));
    EXPECT_FALSE(b.model().logged("V2 open"));
    EXPECT_FALSE(b.model().logged("V3 open"));
    EXPECT_EQ(textAt(2, 12, 18), "1  BELL NOT FILLED");
    EXPECT_TRUE(b.bench.outputsUnconfirmed);  // the tests menu asks all off again
}

// A minimum-level switch that stays on: the first run stops at once, the
// run again fills the bell first, and a switch still on over a full bell
// ends the sequence with every output off and a box that names it, instead
// of filling and stopping again without end.
TEST(RunRefusals, AMinimumLevelSwitchStillOnAfterAFillingEndsTheSequence) {
    sim::SimSettings s;
    s.bellAtMinimum = true;
    AutoBench b(s, 3600.0);
    const Seen seen = runWatching(b, "MINIMUM LEVEL SWITCH");
    ASSERT_EQ(seen.boxes, 1);
    EXPECT_EQ(seen.firstBox[0], padded("THE BELL WAS FILLED, YET ITS MINIMUM-"));
    EXPECT_EQ(seen.firstBox[1], padded("LEVEL SWITCH STILL SAYS MINIMUM: IT"));
    EXPECT_EQ(seen.firstBox[3], padded("THE AUTOMATIC SEQUENCE ENDS HERE"));
    // Test 1 once (V2, V3 open; stopped: all off), the filling (V7, V1 open;
    // V1, V7 closed; V6 down to the zero mark; all off), all off at the
    // switch and at the end of the sequence; nothing after it.
    EXPECT_EQ(b.outputCommands(), (std::vector<std::string>{"#021101", "#021201", "#020000", "#021601", "#021001",
                                                           "#021000", "#021600", "#021501", "#020000", "#020000",
                                                           "#020000"}));
    for (int v = 1; v <= 8; ++v) EXPECT_FALSE(b.model().valveOpen(static_cast<Valve>(v))) << "V" << v;
    EXPECT_EQ(textAt(2, 12, 23), "1  MINIMUM SWITCH STUCK");
    EXPECT_EQ(b.bench.meanFlowRate[1], 0);
    EXPECT_EQ(b.bench.meanFlowRate[2], 0) << "tests 2 and 3 not run";
    EXPECT_LT(b.seconds(), 300.0);
}

}  // namespace
