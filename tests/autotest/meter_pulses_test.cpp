// Counting meter pulses on the simulated bench: meters that pulse several
// times between two passes of the measuring loop, meters whose pulses cannot
// be told apart, and the slow meters whose log must stay as it always was.
#include "autotest/automatic_run.h"
#include "auto_bench.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <vector>
#include <string>

using namespace platform;

namespace {

// The whole F4 sequence as the tests menu runs it, AUTOMATI.TXT included.
void runSequence(AutoBench& b) { runAutomaticSequence(b.bench); }

std::string fileText(const std::filesystem::path& path) {
    FileBytes bytes = readBytes(path.string());
    return std::string(bytes.begin(), bytes.end());
}

std::filesystem::path golden(const char* name) {
    return std::filesystem::path(GASBENCH_SOURCE_DIR) / "tests" / "autotest" / "golden" / name;
}

// The installed demo (2 L, one mark) and meters of 1.2 L count one pulse per
// change at every flow: their AUTOMATI.TXT is byte for byte the one the
// bench has always written.
TEST(MeterPulses, SlowMetersLogExactlyAsBefore) {
    struct Case {
        const char* file;
        double cyclic;
        const char* cyclicText;
    };
    for (const Case& c : {Case{"DEMO.TXT", 2, "2"}, Case{"CYCLIC12.TXT", 1.2, "1.2"}}) {
        sim::SimSettings s;
        for (sim::SimMeter& m : s.meters) m.cyclicLitres = c.cyclic;
        AutoBench b(s);
        b.bench.testData.cyclicVolumeText = c.cyclicText;
        runSequence(b);
        EXPECT_EQ(fileText("AUTOMATI.TXT"), fileText(golden(c.file))) << c.file;
    }
}

}  // namespace

namespace {

struct FastCase {
    const char* name;
    double cyclic;
    int marks;
    const char* cyclicText;
    const char* marksText;
};

class FastMeters : public ::testing::TestWithParam<FastCase> {};

// Meters pulsing several times between two passes (0.5 L with one mark
// pulses 3.3 times a second at 6000 l/h; 2 L with ten marks 8.3 times): each
// error is the meter's own, or the meter has no result and a box says why.
TEST_P(FastMeters, ErrorsAreTheMetersOwnAtEveryFlow) {
    const FastCase& c = GetParam();
    const double truth[4] = {0, 1.49, -1.47, 2.95};
    sim::SimSettings s;
    for (int m = 0; m < 3; ++m) {
        s.meters[static_cast<std::size_t>(m)].cyclicLitres = c.cyclic;
        s.meters[static_cast<std::size_t>(m)].marks = c.marks;
        s.meters[static_cast<std::size_t>(m)].errorPercent = truth[m + 1];
    }
    AutoBench b(s);
    b.bench.testData.cyclicVolumeText = c.cyclicText;
    b.bench.testData.marksText = c.marksText;
    int unclearBoxes = 0;
    bool wasShown = false;
    EveryStep operatorLooks(b.sim->clock, [&] {
        const bool shown = textAt(22, 9, 20) == " PULSES NOT COUNTED ";
        if (shown && !wasShown) ++unclearBoxes;
        wasShown = shown;
    });
    runSequence(b);
    const std::vector<std::string> lines = b.logLines();
    for (int t = 1; t <= 3; ++t) {
        const double tolerance = t == 3 ? 0.04 : 0.02;
        EXPECT_GT(b.bench.meanFlowRate[t], 0) << "test " << t;
        for (int m = 1; m <= 3; ++m) {
            const double error = b.bench.meterError[t][m];
            if (error == noResultError) {
                EXPECT_GT(unclearBoxes, 0) << "test " << t << " meter " << m << ": no result and no box";
                continue;
            }
            EXPECT_NEAR(error, truth[m], tolerance) << "test " << t << " meter " << m;
            // the row shows what is stored, and so does the log
            EXPECT_EQ(textAt(5 + 7 * (m - 1), t + 11, 6), formatReal(error, 6, 2)) << "test " << t;
        }
    }
    EXPECT_EQ(unclearBoxes, 0) << "at these rates every pulse can be told apart";
    EXPECT_EQ(lines.size(), 3 * 44u);
}

INSTANTIATE_TEST_SUITE_P(Rates, FastMeters,
                         ::testing::Values(FastCase{"HalfLitreOneMark", 0.5, 1, "0.5", "1"},
                                           FastCase{"TwoLitresTenMarks", 2, 10, "2", "10"}),
                         [](const ::testing::TestParamInfo<FastCase>& p) { return std::string(p.param.name); });

}  // namespace

namespace {

// Watches for a box by its title on the top frame line; keeps the text of
// its lines when it first shows.
struct BoxWatch {
    int count = 0;
    std::vector<std::string> lines;
    bool shown = false;
    std::unique_ptr<EveryStep> step;
    BoxWatch(AutoBench& b, const std::string& title) {
        step = std::make_unique<EveryStep>(b.sim->clock, [this, title] {
            const bool now = textAt(22, 9, static_cast<int>(title.size()) + 2) == " " + title + " ";
            if (now && !shown) {
                ++count;
                lines.clear();
                for (int l = 11; l <= 15; ++l) lines.push_back(textAt(22, l, 37));
            }
            shown = now;
        });
    }
};

TEST(MeterPulses, ARunWhosePulsesComeTooFastIsNotStarted) {
    sim::SimSettings s;
    for (sim::SimMeter& m : s.meters) {
        m.cyclicLitres = 1;
        m.marks = 10;
    }
    AutoBench b(s);
    b.bench.testData.cyclicVolumeText = "1";
    b.bench.testData.marksText = "10";  // 16.7 pulses a second at 6000 l/h, 3.3 at 1200
    BoxWatch box(b, "PULSES TOO FAST");
    std::string rowWhileShown;
    EveryStep look(b.sim->clock, [&] {
        if (box.shown && rowWhileShown.empty()) rowWhileShown = textAt(2, 12, 18);  // the box begins at column 20
    });
    runSequence(b);
    ASSERT_EQ(box.count, 1);
    EXPECT_EQ(box.lines[0], "TEST 1: 16.7 PULSES/S EXPECTED;      ");
    EXPECT_EQ(box.lines[1], "THE BENCH COUNTS UP TO 12 PULSES/S.  ");
    EXPECT_EQ(box.lines[2], "LOWER THE FLOW RATE OR USE FEWER     ");
    EXPECT_EQ(box.lines[4], "THIS TEST IS NOT RUN.                ");
    EXPECT_EQ(rowWhileShown, "1  PULSES TOO FAST");
    EXPECT_EQ(textAt(2, 12, 19), "1  PULSES TOO FAST ");
    // Test 1 opened no valve; tests 2 and 3 ran and found the errors.
    EXPECT_EQ(b.outputCommands().front(), "#021101");
    EXPECT_EQ(b.model().logged("V3 open"), false);
    EXPECT_EQ(b.bench.meanFlowRate[1], 0);
    for (int t = 2; t <= 3; ++t)
        for (int m = 1; m <= 3; ++m)
            EXPECT_NEAR(b.bench.meterError[t][m], m == 1 ? 0.80 : m == 2 ? -0.50 : 0.25, 0.04) << t << " " << m;
    const std::vector<std::string> lines = b.logLines();
    ASSERT_EQ(lines.size(), 12u + 2 * 44u);  // test 1 logged up to its parameters
    EXPECT_EQ(lines[7], "IMPULSOS ENSAYO:= 1000");
    EXPECT_EQ(lines[12], "ENSAYO:= 2");
}

// The line gives far more than the test data says: the meters pulse 28
// times a second, up to 14 times between two passes when the sensors are
// read. No figure comes out; a box names the meters and the remedy.
TEST(MeterPulses, PulsesTooCloseToTellApartGiveNoResultAndABox) {
    sim::SimSettings s;
    for (sim::SimMeter& m : s.meters) m.marks = 10;
    s.lineFlow[0] = 20000;
    AutoBench b(s);
    b.bench.testData.marksText = "10";
    BoxWatch box(b, "PULSES NOT COUNTED");
    bool lineOpenUnderBox = false;
    EveryStep look(b.sim->clock, [&] { lineOpenUnderBox = lineOpenUnderBox || (box.shown && b.model().valveOpen(Valve::V3)); });
    runSequence(b);
    ASSERT_EQ(box.count, 1);
    EXPECT_FALSE(lineOpenUnderBox);
    EXPECT_EQ(box.lines[0], "METER 1 2 3: PULSES TOO CLOSE TO     ");
    EXPECT_EQ(box.lines[1], "TELL APART, SO NO RESULT.            ");
    EXPECT_EQ(box.lines[2], "LOWER THE FLOW RATE OR USE FEWER     ");
    EXPECT_EQ(box.lines[3], "MARKS PER CYCLIC VOLUME.             ");
    EXPECT_EQ(textAt(2, 12, 24), "1  PULSES TOO FAST      ");
    EXPECT_EQ(b.bench.meanFlowRate[1], 0);
    for (int m = 1; m <= 3; ++m) EXPECT_EQ(b.bench.meterError[1][m], noResultError);
    // no results: the log of test 1 ends after its parameters
    const std::vector<std::string> lines = b.logLines();
    ASSERT_GE(lines.size(), 13u);
    EXPECT_EQ(lines[12], "ENSAYO:= 2");
    // tests 2 and 3 count at their own, slower rates
    for (int m = 1; m <= 3; ++m) EXPECT_NEAR(b.bench.meterError[2][m], m == 1 ? 0.80 : m == 2 ? -0.50 : 0.25, 0.02);
}

}  // namespace

namespace {

// Meters of 2 L with ten marks, the test data right, the line giving more
// and more: up to the counting limit every error is the meter's own, beyond
// it the meter has no result. Never a figure in between. Status answers that
// come late make the passes longer and the limit lower.
TEST(MeterPulses, AboveTheCountingLimitNoResultNeverAWrongFigure) {
    struct Rate {
        double lineFlow;  // l/h of V3: pulses per second = flow / 3600 / 0.2
        bool lateStatus;  // module 02 answers after 250 ms
        bool allCounted;  // every meter must have its result
    };
    const Rate rates[] = {{12000, false, true}, {13000, false, true}, {13500, false, false}, {14000, false, false},
                          {20000, false, false}, {6000, true, true}, {7500, true, false}, {10500, true, false}};
    const double truth[4] = {0, 1.49, -1.47, 2.95};
    for (const Rate& r : rates) {
        sim::SimSettings s;
        for (int m = 0; m < 3; ++m) {
            s.meters[static_cast<std::size_t>(m)].marks = 10;
            s.meters[static_cast<std::size_t>(m)].errorPercent = truth[m + 1];
        }
        s.lineFlow[0] = r.lineFlow;
        if (r.lateStatus) {
            s.module02Fault = sim::ModuleFault::late;
            s.lateMs = 250;
        }
        AutoBench b(s);
        b.bench.testData.marksText = "10";
        b.bench.testData.flowRateText[2] = "0";
        b.bench.testData.flowRateText[3] = "0";
        BoxWatch box(b, "PULSES NOT COUNTED");
        runSequence(b);
        int results = 0;
        for (int m = 1; m <= 3; ++m) {
            const double error = b.bench.meterError[1][m];
            if (error == noResultError) continue;
            ++results;
            EXPECT_NEAR(error, truth[m], 0.02) << r.lineFlow << " l/h, meter " << m;
        }
        if (r.allCounted) {
            EXPECT_EQ(results, 3) << r.lineFlow << " l/h";
        }
        EXPECT_EQ(box.count, results < 3 ? 1 : 0) << r.lineFlow << " l/h";
    }
}

}  // namespace
