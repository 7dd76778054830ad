// Keys of the tests menu that find nothing to do say why, on the screen: the
// bench not closed at F4 and F9 (a box that stays until a key), F4 with no
// test to run, F5 on a full bell, a tripped fan breaker or a valve module
// that gives no status answer, F3 of METERS DATA
// without a terminal, F2 (HELP) of METERS DATA.
#include "shell/tests_menu.h"

#include "platform/console.h"
#include "shell/menu_bench.h"
#include "shell/screen_timeline.h"
#include "state/settings_files.h"
#include "support/bench_folder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <utility>
#include <vector>

using namespace platform;

namespace {

std::int64_t us(double seconds) { return static_cast<std::int64_t>(seconds * 1e6); }

struct Cell {
    int column, line;
    std::string text;
    int fg, bg;
};

struct Case {
    const char* what;
    std::function<void(sim::SimSettings&)> bench;
    std::function<void(TestData&)> testData;
    std::vector<std::pair<double, std::string>> keys;  // the last one leaves the menu
    double probeAt;                                     // seconds
    std::vector<Cell> cells;
    double goneAt;  // seconds: the refusal has gone from the screen (0: not checked)
    std::function<bool()> goneWhen;
};

const std::string boxTitle = " TEST BENCH NOT READY ";
bool notReadyBoxShown() { return textAt(28, 11, 22) == boxTitle; }
bool noticeShown() { return textAt(20, 9, 1) != " " && screenChar(20, 9) == 201; }

}  // namespace

TEST(KeyRefusals, EachKeyThatDoesNothingSaysWhyOnTheScreen) {
    const std::vector<Cell> notReady = {
        {28, 11, boxTitle, white, cyan},
        {28, 13, "   CLOSE THE METERS AND  ", yellow, cyan},
        {28, 16, "  PRESS A KEY TO CLOSE   ", white, cyan},
    };
    const std::vector<Case> cases = {
        {"F4 on a bench not closed: the box stays a minute on, until a key",
         [](sim::SimSettings& s) { s.benchNotReady = true; }, nullptr,
         {{2.0, keys::f(4)}, {62.0, "x"}, {63.0, keys::esc}}, 61.9, notReady, 62.1, notReadyBoxShown},
        {"F9 on a bench not closed: the same, and no prompt of a test",
         [](sim::SimSettings& s) { s.benchNotReady = true; }, nullptr,
         {{2.0, keys::f(9)}, {62.0, "x"}, {63.0, keys::esc}}, 61.9, notReady, 62.1, notReadyBoxShown},
        {"F4 with a flow rate or volume of 0 in every test", nullptr,
         [](TestData& d) {
             d.flowRateText[1] = "0";
             d.testVolumeText[2] = "0";
             d.flowRateText[3] = "";
         },
         {{2.0, keys::f(4)}, {6.0, "x"}, {7.0, keys::esc}}, 5.0,
         {{22, 9, " NO TEST TO RUN ", red, cyan},
          {22, 11, "EVERY TEST HAS A FLOW RATE OR A", white, cyan},
          {22, 14, "SET THEM IN TEST DATA (F2).", white, cyan}},
         6.1, noticeShown},
        {"F5 on a full bell", nullptr, nullptr, {{2.0, keys::f(5)}, {6.0, "x"}, {7.0, keys::esc}}, 5.0,
         {{22, 9, " FILLING GASOMETER ", red, cyan},
          {22, 11, "THE GASOMETER IS FULL ALREADY:", white, cyan},
          {22, 12, "THERE IS NOTHING TO FILL.", white, cyan}},
         6.1, noticeShown},
        {"F5 with the fan breaker tripped: the filling's own 4 s, then the box",
         [](sim::SimSettings& s) {
             s.startLitres = 100;
             s.fanBreakerTripped = true;
         },
         nullptr, {{2.0, keys::f(5)}, {9.0, "x"}, {10.0, keys::esc}}, 8.0,
         {{22, 9, " FAN THERMAL BREAKER ", red, cyan},
          {22, 11, "THE BELL CANNOT BE FILLED: THE FAN'S", white, cyan},
          {22, 13, "RESET THE BREAKER AND TRY AGAIN.", white, cyan}},
         9.1, noticeShown},
        {"F5 when module 02 gives no status answer: nothing switched, the box says why",
         [](sim::SimSettings& s) {
             s.startLitres = 100;
             s.module02Fault = sim::ModuleFault::silent;
         },
         nullptr, {{2.0, keys::f(5)}, {8.0, "x"}, {9.0, keys::esc}}, 5.0,
         {{22, 9, " VALVE MODULE ", red, cyan},
          {22, 11, "MODULE 02 GIVES NO STATUS ANSWER:", white, cyan},
          {22, 12, "NOTHING IS KNOWN OF THE BELL,", white, cyan},
          {22, 13, "SO IT IS NOT FILLED.", white, cyan}},
         8.1, noticeShown},
        {"F3 of METERS DATA without a terminal",
         [](sim::SimSettings& s) { s.terminalConnected = false; }, nullptr,
         {{2.0, keys::f(1)}, {3.0, keys::f(3)}, {8.0, keys::f(1)}, {9.0, keys::esc}}, 5.0,
         {{28, 11, "   COMMUNICATION ERROR", white, cyan},
          {28, 12, "NO TERMINAL CONNECTED:", white, cyan},
          {28, 13, "ITS DSR LINE IS OFF", yellow, cyan},
          {28, 14, " CHECK HAND HELD TERMINAL", yellow, cyan}},
         7.5, [] { return textAt(28, 12, 22) == "NO TERMINAL CONNECTED:"; }},
        {"F2 (HELP) of METERS DATA: a line on the field, gone with the field", nullptr, nullptr,
         {{2.0, keys::f(1)}, {3.0, keys::down}, {4.0, keys::f(2)}, {6.0, keys::enter}, {7.0, keys::f(1)},
          {8.0, keys::esc}},
         5.0, {{4, 23, "THE METER'S TYPE, AS ON ITS PLATE (15 CHARACTERS)", lightCyan, blue}}, 6.5,
         [] { return textAt(4, 23, 10) != std::string(10, ' '); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        BenchFolder folder;
        MetersData meters;
        meters.meterType[2] = "G4";
        saveMetersData(meters);
        sim::SimSettings s = quietBench();
        if (c.bench) c.bench(s);
        MenuBench b(s);
        b.bench.testData.flowRateText[1] = "6000";
        b.bench.testData.flowRateText[2] = "1200";
        b.bench.testData.flowRateText[3] = "40";
        for (int t = 1; t <= 3; ++t) b.bench.testData.testVolumeText[t] = "10";
        b.bench.testData.cyclicVolumeText = "1.2";
        b.bench.testData.marksText = "1";
        b.bench.testData.maxErrorText = "2";
        b.bench.testData.minErrorText = "-2";
        b.bench.testData.toleranceText = "3";
        for (int t = 1; t <= 3; ++t) b.bench.testData.stabilisationTimeText[t] = "5";
        b.bench.testData.atmosphericPressureText = "1013";
        for (int i = 1; i <= 8; ++i) b.bench.spanText[i] = "1";
        if (c.testData) c.testData(b.bench.testData);
        b.bench.meanFlowRate[1] = 5000;  // a result held before the key
        b.bench.meterError[1][1] = 0.42;
        ScreenTimeline timeline(b.sim->clock);
        bool probed = false, gone = false;
        timeline.at(us(c.probeAt), [&] {
            probed = true;
            for (const Cell& cell : c.cells) {
                EXPECT_EQ(textAt(cell.column, cell.line, static_cast<int>(cell.text.size())), cell.text)
                    << cell.column << "," << cell.line;
                for (int x = cell.column; x < cell.column + static_cast<int>(cell.text.size()); ++x) {
                    EXPECT_EQ(fgAt(x, cell.line), cell.fg) << x << "," << cell.line;
                    EXPECT_EQ(bgAt(x, cell.line), cell.bg) << x << "," << cell.line;
                }
            }
        });
        timeline.at(us(c.goneAt), [&] { gone = !c.goneWhen(); });
        for (const auto& [at, key] : c.keys) b.type(key, at);
        runTestsMenu(b.bench);
        EXPECT_TRUE(probed);
        EXPECT_TRUE(gone) << "the refusal went with its key";
        EXPECT_NEAR(b.sim->seconds(), c.keys.back().first, 0.5) << "every key was taken where it was meant";
        // None of them opened a valve, began a test or cleared a result.
        EXPECT_EQ(b.outputCommands(), std::vector<std::string>{});
        EXPECT_FALSE(std::filesystem::exists("AUTOMATI.TXT"));
        EXPECT_FALSE(std::filesystem::exists("MANUAL.TXT"));
        EXPECT_EQ(b.bench.meanFlowRate[1], 5000);
        EXPECT_EQ(b.bench.meterError[1][1], 0.42);
    }
}
