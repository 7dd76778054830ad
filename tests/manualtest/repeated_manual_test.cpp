// The manual test repeated for the same test: the row holds the mean of the
// runs since the last F8 or F6, a line under the table counts them, and F8
// or F6 starts the runs again; on meters whose error the simulated bench
// varies from run to run.
#include "certificate/certificate_at_f6.h"
#include "manual_bench.h"
#include "results/results_store.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

using namespace platform;

namespace {

using Lines = std::vector<std::string>;

double logged(const Lines& log, std::size_t line) {
    const std::string& l = log.at(line - 1);
    return std::atof(l.substr(l.find("= ") + 2).c_str());
}

// Meters 1 and 3 vary from run to run, meter 2 repeats itself.
sim::SimSettings noisyMeters() {
    sim::SimSettings s;
    s.meters[0].errorPercent = 0.80;
    s.meters[0].errorNoisePercent = 0.40;
    s.meters[1].errorPercent = -0.50;
    s.meters[2].errorPercent = 0.25;
    s.meters[2].errorNoisePercent = 0.80;
    return s;
}

bool screenShows(const std::string& text) {
    for (int line = 1; line <= 25; ++line)
        if (textAt(1, line, 80).find(text) != std::string::npos) return true;
    return false;
}

bool testsMenuIdle() { return textAt(33, 2, 14) == "AUTOMATIC TEST" && fgAt(25, 25) == black; }

// The tests menu from entry to ESC with keys typed as the screen asks for them.
struct MenuSteps {
    AutoBench& b;
    struct Step {
        std::function<bool()> when;
        std::string keys;
    };
    std::size_t done = 0;
    void run(const std::vector<Step>& steps) {
        b.sim->keyboard.onIdle([&] {
            if (!b.sim->keyboard.empty() || done >= steps.size() || !steps[done].when()) return;
            b.sim->keyboard.type(steps[done++].keys, b.sim->clock.nowUs() + 500000);
        });
        runTestsMenu(b.bench);
        b.sim->keyboard.onIdle({});
    }
};

const std::string blankLine(21, ' ');

TEST(RepeatedManualTest, TwoRunsOfTest2ShowTheirMeanAndTheirCountAndF8ClearsThem) {
    AutoBench b(noisyMeters());
    ManualOperator op(b);
    op.runs = {{2}, {2}};
    // what the table shows as each run ends (its log closes after its row)
    std::vector<std::string> countLine, rowErrors;
    op.watch = [&] {
        if (!op.logWasOpen || b.bench.manualLog.isOpen()) return;
        countLine.push_back(textAt(5, 17, 21));
        rowErrors.push_back(textAt(5, 13, 21));
    };
    op.work();
    ASSERT_EQ(op.logs.size(), 2u);
    ASSERT_EQ(countLine.size(), 2u);

    // The first run alone: its own errors, no line of runs.
    EXPECT_EQ(countLine[0], blankLine);
    for (int m = 1; m <= 3; ++m)
        EXPECT_EQ(rowErrors[0].substr(7 * (m - 1), 6), formatReal(logged(op.logs[0], 34 + m), 6, 2)) << m;
    // After the second: the mean of the two in the row and in the state, and
    // the count under the table in the error columns.
    EXPECT_EQ(countLine[1], "TEST 2 MEAN OF 2 RUNS");
    EXPECT_EQ(textAt(5, 17, 21), "TEST 2 MEAN OF 2 RUNS");
    EXPECT_EQ(bgAt(5, 17), magenta);
    EXPECT_EQ(textAt(5, 16, 21), blankLine);  // tests 1 and 3 have no runs
    EXPECT_EQ(textAt(5, 18, 21), blankLine);
    ASSERT_EQ(b.bench.testRuns[2].size(), 2u);
    EXPECT_EQ(b.bench.testKind[2], TestKind::manual);
    for (int m = 1; m <= 3; ++m) {
        const double first = logged(op.logs[0], 34 + m), second = logged(op.logs[1], 34 + m);
        const double mean = (first + second) / 2;
        EXPECT_NEAR(b.bench.meterError[2][m], mean, 0.0051) << "meter " << m;
        EXPECT_NEAR(std::atof(textAt(5 + 7 * (m - 1), 13, 6).c_str()), mean, 0.011) << "meter " << m;
        EXPECT_DOUBLE_EQ(b.bench.testRuns[2][0].meters[m].error + b.bench.testRuns[2][1].meters[m].error,
                         2 * b.bench.meterError[2][m]);
        if (m == 2) EXPECT_NEAR(first, second, 0.03);  // the quiet meter repeats itself
        else EXPECT_GT(std::fabs(first - second), 0.02) << "meter " << m;  // the noisy ones do not
    }
    EXPECT_NEAR(b.bench.meanFlowRate[2], (b.bench.testRuns[2][0].meanFlowRate + b.bench.testRuns[2][1].meanFlowRate) / 2,
                1e-9);

    // F8, Y: the panel drawn again without the row or its line, the runs gone.
    MenuSteps menu{b};
    menu.run({{testsMenuIdle, keys::f(8)},
              {[] { return screenShows("DO YOU REALLY WANT TO"); }, "y"},
              {testsMenuIdle, keys::esc}});
    ASSERT_EQ(menu.done, 3u);
    EXPECT_EQ(textAt(5, 17, 21), blankLine);
    EXPECT_EQ(textAt(2, 13, 24), std::string(3, ' ') + blankLine);
    EXPECT_TRUE(b.bench.testRuns[2].empty());

    // A run after F8 is the first of its test again.
    op.runs = {{2}};
    op.logs.clear();
    op.watch = {};
    op.work();
    ASSERT_EQ(op.logs.size(), 1u);
    EXPECT_EQ(b.bench.testRuns[2].size(), 1u);
    EXPECT_EQ(textAt(5, 17, 21), blankLine);
    for (int m = 1; m <= 3; ++m) EXPECT_NEAR(b.bench.meterError[2][m], logged(op.logs[0], 34 + m), 0.0051);
}

TEST(RepeatedManualTest, F6StoresTheRunsAndTheNextRunStartsThemAgain) {
    AutoBench b(noisyMeters());
    loadMetersData(b.bench.metersData);
    b.bench.metersData.testDate = "12/05/98";
    std::filesystem::create_directory("TESTS");
    results::setResultsSettings({"BENCH-A", "RESULTS.DB", "OUTBOX.DB"});
    certificate::CertificateSettings noCertificate;
    noCertificate.atF6 = false;
    certificate::setCertificateSettings(noCertificate);

    ManualOperator op(b);
    op.runs = {{2}, {2}, {3}};
    op.work();
    ASSERT_EQ(op.logs.size(), 3u);
    ASSERT_EQ(b.bench.testRuns[2].size(), 2u);
    EXPECT_EQ(textAt(5, 17, 21), "TEST 2 MEAN OF 2 RUNS");
    EXPECT_EQ(textAt(5, 18, 21), blankLine);  // test 3 run once

    MenuSteps menu{b};
    menu.run({{testsMenuIdle, keys::f(6)},
              {[] { return textAt(32, 14, 16) == "FILE STORED WITH"; }, "y"},
              {testsMenuIdle, keys::esc}});
    certificate::setCertificateSettings(certificate::CertificateSettings{});
    ASSERT_EQ(menu.done, 3u);
    ASSERT_TRUE(std::filesystem::exists("TESTS/12059800.DCE"));

    // Test 3 again, then test 2 once: each is the first run of its test
    // since F6; a second run of test 3 adds to the run made after F6.
    op.runs = {{3}, {2}, {3}};
    op.logs.clear();
    op.work();
    ASSERT_EQ(op.logs.size(), 3u);
    ASSERT_EQ(b.bench.testRuns[2].size(), 1u);
    ASSERT_EQ(b.bench.testRuns[3].size(), 2u);
    EXPECT_EQ(textAt(5, 17, 21), blankLine);
    EXPECT_EQ(textAt(5, 18, 21), "TEST 3 MEAN OF 2 RUNS");
    for (int m = 1; m <= 3; ++m) {
        EXPECT_NEAR(b.bench.meterError[2][m], logged(op.logs[1], 34 + m), 0.0051) << "meter " << m;
        EXPECT_NEAR(b.bench.meterError[3][m], (logged(op.logs[0], 34 + m) + logged(op.logs[2], 34 + m)) / 2, 0.0051)
            << "meter " << m;
    }
}

}  // namespace
