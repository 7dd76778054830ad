// The F4 sequence with each test run several times (repetitions): the runs
// one after the other in AUTOMATI.TXT with their numbers, the run in the
// measuring box, and the test's row holding the mean of its runs, on meters
// whose error the simulated bench varies from run to run.
#include "autotest/automatic_run.h"
#include "auto_bench.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <set>
#include <string>
#include <vector>

using namespace platform;

namespace {

// The value after the label of each log line that starts with it, in order.
std::vector<double> logged(const std::vector<std::string>& lines, const std::string& label) {
    std::vector<double> values;
    for (const std::string& line : lines)
        if (line.compare(0, label.size(), label) == 0) values.push_back(std::atof(line.c_str() + label.size()));
    return values;
}

TEST(RepeatedRuns, EachTestRunsThreeTimesAndItsRowShowsTheMeanOfTheRuns) {
    sim::SimSettings s;
    s.meters[0].errorPercent = 0.80;
    s.meters[0].errorNoisePercent = 0.30;
    s.meters[1].errorPercent = -0.50;  // no noise: the same error every run
    s.meters[2].errorPercent = 0.25;
    s.meters[2].errorNoisePercent = 1.00;
    AutoBench b(s);
    b.bench.repetitions = 3;
    b.bench.testData.flowRateText[2] = "0";  // tests 2 and 3 are left out
    b.bench.testData.flowRateText[3] = "0";

    // What the measuring box shows on its first line while it counts.
    std::set<std::string> runLines;
    std::set<int> runColours;
    EveryStep operatorLooks(b.sim->clock, [&] {
        if (textAt(30, 11, 18) != " PERFORMING TEST  ") return;
        runLines.insert(textAt(25, 12, 31));
        runColours.insert(fgAt(35, 12));
    });
    runAutomaticSequence(b.bench);

    EXPECT_EQ(runLines, (std::set<std::string>{"          RUN 1 OF 3           ", "          RUN 2 OF 3           ",
                                               "          RUN 3 OF 3           "}));
    EXPECT_EQ(runColours, std::set<int>{yellow});

    // AUTOMATI.TXT: three full blocks of test 1, each with its run's number
    // after the test's, then the first lines of tests 2 and 3, which are not
    // run and so not tried again.
    const std::vector<std::string> lines = b.logLines();
    ASSERT_EQ(lines.size(), 3u * 45u + 2u * 6u);
    for (int r = 0; r < 3; ++r) {
        EXPECT_EQ(lines[45 * r], "ENSAYO:= 1");
        EXPECT_EQ(lines[45 * r + 1], "REPETICION:= " + std::to_string(r + 1));
        EXPECT_EQ(lines[45 * r + 2], "CAUDAL:= 6000.0");
    }
    EXPECT_EQ(lines[135], "ENSAYO:= 2");
    EXPECT_EQ(lines[136], "REPETICION:= 1");
    EXPECT_EQ(lines[141], "ENSAYO:= 3");
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "REPETICION:= 2"), 1);

    const double trueError[4] = {0, 0.80, -0.50, 0.25};
    const double noise[4] = {0, 0.30, 0, 1.00};
    for (int m = 1; m <= 3; ++m) {
        const std::vector<double> runs = logged(lines, "ERROR CONTADOR " + std::to_string(m) + ":= ");
        ASSERT_EQ(runs.size(), 3u) << "meter " << m;
        const double mean = (runs[0] + runs[1] + runs[2]) / 3;
        double spread = 0;
        for (double e : runs) {
            EXPECT_NEAR(e, trueError[m], 4 * noise[m] + 0.05) << "meter " << m;
            spread = std::max(spread, std::fabs(e - mean));
        }
        // The meter without noise repeats itself; the noisy ones do not.
        if (noise[m] == 0) EXPECT_LT(spread, 0.03) << "meter " << m;
        else EXPECT_GT(spread, 0.05) << "meter " << m;
        // The test keeps the mean (of the logged, rounded errors within their rounding) ...
        EXPECT_NEAR(b.bench.meterError[1][m], mean, 0.0051) << "meter " << m;
        // ... and its row shows it.
        const int column = 5 + 7 * (m - 1);
        EXPECT_NEAR(std::atof(textAt(column, 12, 6).c_str()), mean, 0.011) << "meter " << m;
    }
    EXPECT_NEAR(b.bench.meanFlowRate[1], 6000, 60);
    EXPECT_EQ(b.bench.testKind[1], TestKind::automatic);
    EXPECT_EQ(b.bench.testKind[2], TestKind::none);

    // Valves: V2 and V3 for each run, V3 closed after each; the bell filled
    // between runs wherever it had not enough left.
    const std::vector<std::string> commands = b.outputCommands();
    EXPECT_EQ(std::count(commands.begin(), commands.end(), "#021201"), 3);
    EXPECT_EQ(std::count(commands.begin(), commands.end(), "#021200"), 3);
    EXPECT_EQ(commands.back(), "#020000");
}

}  // namespace
