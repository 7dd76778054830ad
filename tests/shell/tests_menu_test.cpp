// The tests menu on the simulated bench: the panel at entry, the live values
// of the refresh against the bench's truth, the function keys and their
// highlight, the bench-ready gate, deleting the results.
#include "measurement/tests_panel.h"
#include "shell/tests_menu.h"

#include "platform/console.h"
#include "platform/text_number.h"
#include "autotest/auto_bench.h"
#include "shell/menu_bench.h"
#include "shell/screen_timeline.h"
#include "support/bench_folder.h"
#include "state/value_ranges.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

using namespace platform;

namespace {

std::int64_t us(double seconds) { return static_cast<std::int64_t>(seconds * 1e6); }
constexpr double entryDone = 1.6;  // the counter board programmed at entry

// The number written at a place of the panel, up to the next blank.
double numberAt(int column, int line) {
    std::string text = textAt(column, line, 81 - column);
    text = text.substr(0, text.find(' '));
    double value = 0;
    EXPECT_TRUE(parseReal(text, value)) << "\"" << text << "\" at " << column << "," << line;
    return value;
}

bool benchNotReadyBoxShown() { return textAt(28, 11, 22) == " TEST BENCH NOT READY "; }

// A bench delivering through the low line while the menu runs.
sim::SimSettings lowLineRunning() {
    sim::SimSettings s = quietBench();
    s.startLitres = 100;
    return s;
}

}  // namespace

TEST(TestsMenu, PanelAtEntryThenLiveValuesOnThe50thPassMatchingTheBench) {
    MenuBench b(lowLineRunning());
    b.model().setOutput(Valve::V2, true);  // V2
    b.model().setOutput(Valve::V5, true);  // V5, 40 l/h
    ScreenTimeline timeline(b.sim->clock);
    const double entry = b.sim->seconds();  // after the start-up zero readings
    int probes = 0;
    // Passes of 1 ms: the first refresh comes on the 50th pass, after the
    // 1 ms waits of the 49 passes before it.
    timeline.at(us(entry + entryDone + 0.0485), [&] {
        ++probes;
        EXPECT_EQ(textAt(33, 2, 14), "AUTOMATIC TEST");
        EXPECT_EQ(textAt(1, 6, 17), " Temp.Oil (\xA7" "C)..:");
        EXPECT_EQ(textAt(50, 24, 14), "DELETING TESTS");
        for (int line = 1; line <= 2; ++line)
            for (int x = 60; x <= 80; ++x) {
                EXPECT_EQ(bgAt(x, line), black) << x << "," << line;
                EXPECT_EQ(screenChar(x, line), ' ');
            }
        EXPECT_EQ(bgAt(59, 1), cyan);
        EXPECT_EQ(textAt(18, 6, 5), "     ");  // no sensor values yet
    });
    timeline.at(us(entry + entryDone + 0.0495), [&] {
        ++probes;
        EXPECT_EQ(textAt(60, 1, 12), "F.RATE(l/h):");
    });
    timeline.at(us(entry + entryDone + 8.5), [&] {
        ++probes;
        EXPECT_EQ(textAt(60, 1, 12), "F.RATE(l/h):");
        EXPECT_EQ(textAt(60, 2, 12), "VOLUME(l.).:");
        for (int x : {60, 72, 75}) {
            EXPECT_EQ(fgAt(x, 1), yellow);
            EXPECT_EQ(bgAt(x, 1), black);
        }
        EXPECT_NEAR(numberAt(72, 1), 40, 1);  // a gate of 4 s that began after the line opened
        EXPECT_NEAR(numberAt(72, 2), b.model().bellLitres(), 0.06);
        struct Place {
            int column, line;
            double truth;
        };
        const sim::SimSettings& s = b.model().settings();
        for (const Place& p : {Place{18, 6, s.oilTemperature}, Place{45, 6, s.bellTemperature},
                               Place{72, 6, s.inletTemperature}, Place{18, 7, s.outletTemperature},
                               Place{45, 7, s.bellPressureMbar}, Place{72, 7, b.model().pressureLoss(1)},
                               Place{18, 8, b.model().pressureLoss(2)}, Place{45, 8, b.model().pressureLoss(3)}}) {
            EXPECT_NEAR(numberAt(p.column, p.line), p.truth, 0.011) << p.column << "," << p.line;
            EXPECT_EQ(fgAt(p.column, p.line), yellow);
            EXPECT_EQ(bgAt(p.column, p.line), cyan);
        }
    });
    b.type(keys::esc, entry + entryDone + 9.5);
    runTestsMenu(b.bench);
    EXPECT_EQ(probes, 3);
    EXPECT_NEAR(b.sim->seconds(), entry + entryDone + 9.5, 0.5);
}

// A key ends the wait between two refreshes at once; the passes it waited
// out still count, so keys that do nothing leave the refresh where it was.
TEST(TestsMenu, KeyEndsTheWaitAtOnceAndTheRefreshKeepsItsTime) {
    {
        MenuBench b;
        ScreenTimeline timeline(b.sim->clock);
        const double loop = b.sim->seconds() + entryDone;
        for (double at : {0.0102, 0.0305, 0.0306, 0.0481}) b.type("x", loop + at);
        int probes = 0;
        timeline.at(us(loop + 0.0485), [&] {
            ++probes;
            EXPECT_EQ(textAt(60, 1, 12), std::string(12, ' '));
        });
        timeline.at(us(loop + 0.0495), [&] {
            ++probes;
            EXPECT_EQ(textAt(60, 1, 12), "F.RATE(l/h):");
        });
        b.type(keys::esc, loop + 1.0);
        runTestsMenu(b.bench);
        EXPECT_EQ(probes, 2);
    }
    {
        // F8 opens its box the moment it comes, not at the end of a pass;
        // the time in the box does not count towards the refresh.
        MenuBench b;
        ScreenTimeline timeline(b.sim->clock);
        const double loop = b.sim->seconds() + entryDone;
        b.type(keys::f(8), loop + 0.0203);
        int probes = 0;
        timeline.at(us(loop + 0.0204), [&] {
            ++probes;
            EXPECT_EQ(textAt(28, 11, 24), " DO YOU REALLY WANT TO  ");
        });
        b.type("N", loop + 1.0);
        timeline.at(us(loop + 1.0 + 0.0285), [&] {
            ++probes;
            EXPECT_EQ(textAt(60, 1, 12), std::string(12, ' '));
        });
        timeline.at(us(loop + 1.0 + 0.0295), [&] {
            ++probes;
            EXPECT_EQ(textAt(60, 1, 12), "F.RATE(l/h):");
        });
        b.type(keys::esc, loop + 2.0);
        runTestsMenu(b.bench);
        EXPECT_EQ(probes, 3);
    }
}

TEST(TestsMenu, CounterBoardProgrammedAtEveryEntry) {
    MenuBench b;
    for (int visit = 1; visit <= 2; ++visit) {
        b.type(keys::esc, b.sim->seconds() + 0.5);
        runTestsMenu(b.bench);
    }
    std::vector<sim::SimEvent> writes = b.eventsStartingWith("board ");
    ASSERT_EQ(writes.size(), 32u);
    EXPECT_EQ(writes[0].text, "board 0x200 = 11");
    EXPECT_EQ(writes[16].text, "board 0x200 = 11");
    EXPECT_EQ(writes[31].text, "board 0x21A = 4");
}

TEST(TestsMenu, OtherKeysChangeNothing) {
    MenuBench b;  // standing bench: the live values stay as they are
    ScreenTimeline timeline(b.sim->clock);
    std::vector<std::uint8_t> settled;
    timeline.at(us(3.0), [&] { settled = screenBytes(); });
    b.type("a" + keys::enter + keys::f(10) + keys::shiftF(1) + keys::ctrlF(3) + keys::altF(4) + keys::up, 3.2);
    timeline.at(us(5.0), [&] {
        EXPECT_TRUE(screenBytes() == settled);
        EXPECT_TRUE(b.outputCommands().empty());
    });
    b.type(keys::esc, 5.5);
    runTestsMenu(b.bench);
    EXPECT_FALSE(settled.empty());
}

TEST(TestsMenu, FirstKeyAfterEntryIsIgnoredToo) {
    MenuBench b;
    b.type("x" + keys::f(10), 0);
    b.type(keys::esc, 2.0);
    runTestsMenu(b.bench);
    EXPECT_TRUE(b.outputCommands().empty());
    EXPECT_EQ(textAt(33, 2, 14), "AUTOMATIC TEST");
    EXPECT_EQ(fgAt(5, 23), black);
}

TEST(TestsMenu, F3HighlightsItsItemWhileTheAdjustmentRuns) {
    MenuBench b;
    ScreenTimeline timeline(b.sim->clock);
    b.type(keys::f(3), 2.0);
    bool seen = false;
    timeline.at(us(3.0), [&] {
        seen = true;
        EXPECT_EQ(textAt(28, 11, 24), "ENTER THE LINE TO ADJUST");
        EXPECT_EQ(fgAt(5, 25), yellow);
        EXPECT_EQ(fgAt(5, 23), black);
        EXPECT_EQ(fgAt(25, 23), black);
    });
    b.type(keys::esc, 4.0);  // leaves the prompt
    b.type(keys::esc, 6.0);  // leaves the menu
    runTestsMenu(b.bench);
    EXPECT_TRUE(seen);
    EXPECT_EQ(fgAt(5, 25), black);
    EXPECT_EQ(textAt(28, 11, 24), std::string(24, ' '));
    EXPECT_EQ(b.outputCommands(), std::vector<std::string>{"#020000"});
}

TEST(TestsMenu, F5FillsTheBellWithItsItemHighlighted) {
    sim::SimSettings s = quietBench();
    s.startLitres = 100;
    MenuBench b(s);
    ScreenTimeline timeline(b.sim->clock);
    b.type(keys::f(5), 2.0);
    bool seen = false;
    timeline.at(us(6.0), [&] {
        seen = true;
        EXPECT_EQ(textAt(28, 11, 24), "FILLING UP THE GASOMETER");
        EXPECT_EQ(fgAt(25, 24), yellow);
        EXPECT_EQ(fgAt(25, 23), black);
    });
    b.type(keys::esc, 15.0);  // stops the filling
    b.type(keys::esc, 20.0);  // leaves the menu
    runTestsMenu(b.bench);
    EXPECT_TRUE(seen);
    EXPECT_EQ(fgAt(25, 24), black);
    EXPECT_EQ(b.outputCommands(), (std::vector<std::string>{"#021601", "#021001", "#021000", "#021600"}));
}

TEST(TestsMenu, F2EditsTheTestDataAndComesBackToThePanel) {
    BenchFolder folder;
    std::filesystem::copy_file(std::filesystem::path(GASBENCH_SOURCE_DIR) / "data" / "ENSAYOS.DAT", "ENSAYOS.DAT");
    MenuBench b;
    ScreenTimeline timeline(b.sim->clock);
    b.type(keys::f(2), 2.0);
    bool seen = false;
    timeline.at(us(3.0), [&] {
        seen = true;
        EXPECT_EQ(textAt(33, 5, 16), " TEST DATA MENU ");
        EXPECT_EQ(fgAt(5, 24), yellow);
    });
    b.type(keys::f(1), 4.0);  // leaves the test data menu
    b.type(keys::esc, 6.0);
    runTestsMenu(b.bench);
    EXPECT_TRUE(seen);
    EXPECT_EQ(fgAt(5, 24), black);
    EXPECT_EQ(textAt(33, 5, 16).find("TEST DATA"), std::string::npos);
    EXPECT_EQ(textAt(1, 10, 4), "  N.");
}

TEST(TestsMenu, BenchNotReadyGatesF3F4AndF9ButNotF7) {
    sim::SimSettings s = quietBench();
    s.benchNotReady = true;
    MenuBench b(s);
    ScreenTimeline timeline(b.sim->clock);
    int boxes = 0, noBoxes = 0, stays = 0;
    b.type(keys::f(3), 2.0);
    timeline.at(us(3.0), [&] { boxes += benchNotReadyBoxShown(); });
    b.type(keys::f(4), 8.0);
    timeline.at(us(9.0), [&] { boxes += benchNotReadyBoxShown(); });
    // F4 and F9 refuse a test: their box stays until a key (dropped).
    timeline.at(us(13.4), [&] { stays += benchNotReadyBoxShown() && textAt(28, 16, 25) == "  PRESS A KEY TO CLOSE   "; });
    b.type("x", 13.5);
    timeline.at(us(13.6), [&] { noBoxes += !benchNotReadyBoxShown(); });
    b.type(keys::f(7), 14.0);
    timeline.at(us(14.5), [&] { noBoxes += !benchNotReadyBoxShown() && textAt(32, 11, 13) == "LEAKEAGE TEST"; });
    b.type(keys::f(1), 14.6);  // the leakage test ends after its stabilisation
    b.type(keys::f(9), 31.0);
    timeline.at(us(32.0), [&] {
        boxes += benchNotReadyBoxShown();
        EXPECT_NE(textAt(28, 11, 25), " ENTER THE NUMBER OF TEST");  // no prompt of the manual test
    });
    timeline.at(us(35.9), [&] { stays += benchNotReadyBoxShown(); });
    b.type("1", 36.0);  // closes the box: no test is chosen by it
    b.type(keys::esc, 37.0);
    runTestsMenu(b.bench);
    EXPECT_EQ(boxes, 3);
    EXPECT_EQ(stays, 2);
    EXPECT_EQ(noBoxes, 2);
    // Only the leakage test's bell valve: F3, F4 and F9 switched nothing.
    std::vector<std::string> valves;
    for (const sim::SimEvent& e : b.model().events())
        if (e.text.size() > 3 && e.text[0] == 'V' && e.text.find(" open") != std::string::npos) valves.push_back(e.text);
    EXPECT_EQ(valves, std::vector<std::string>{"V2 open"});
    EXPECT_EQ(b.outputCommands().back(), "#021100");  // the leakage test's V2 closing: F9 sent nothing
    EXPECT_FALSE(std::filesystem::exists("MANUAL.TXT"));  // no manual run began
    ASSERT_EQ(b.sim->speaker.tones.size(), 3u);
    EXPECT_FALSE(benchNotReadyBoxShown());
    EXPECT_EQ(fgAt(5, 25), black);
    EXPECT_EQ(fgAt(25, 23), black);
}

TEST(TestsMenu, F8WithNKeepsTheResultsAndWithYClearsThemAndRedrawsThePanel) {
    MenuBench b;
    ScreenTimeline timeline(b.sim->clock);
    timeline.at(us(2.0), [&] {  // a result of test 1, as a test run leaves it
        b.bench.meanFlowRate[1] = 6000;
        b.bench.meterError[1][1] = 1.1;
        showResultsTable(b.bench);
    });
    b.type(keys::f(8), 3.0);
    timeline.at(us(4.0), [&] { EXPECT_EQ(textAt(28, 11, 24), " DO YOU REALLY WANT TO  "); });
    b.type("n", 5.0);
    timeline.at(us(6.0), [&] {
        EXPECT_EQ(textAt(28, 11, 24).find("DO YOU"), std::string::npos);
        EXPECT_EQ(textAt(5, 12, 6), "  1.10");
        EXPECT_EQ(b.bench.meanFlowRate[1], 6000);
        EXPECT_EQ(b.bench.meterError[1][1], 1.1);
    });
    b.type(keys::f(8), 7.0);
    b.type("Y", 8.0);
    timeline.at(us(9.0), [&] {
        EXPECT_EQ(textAt(5, 12, 21), std::string(21, ' '));
        EXPECT_EQ(bgAt(5, 12), magenta);
        EXPECT_EQ(textAt(28, 11, 24).find("DO YOU"), std::string::npos);
        EXPECT_EQ(b.bench.meanFlowRate[1], 0);
        EXPECT_EQ(b.bench.meterError[1][1], 99.9);
    });
    b.type(keys::esc, 10.0);
    runTestsMenu(b.bench);
    EXPECT_EQ(b.bench.meterError[3][3], 99.9);
}

TEST(TestsMenu, RefreshComesBackEvery50PassesAndBlanksALongerOldValue) {
    sim::SimSettings s = quietBench();
    s.startLitres = 250;
    MenuBench b(s);
    b.model().setOutput(Valve::V2, true);  // V2
    b.model().setOutput(Valve::V3, true);  // V3, 6000 l/h
    ScreenTimeline timeline(b.sim->clock);
    auto always = [] { return true; };
    CellWatcher flowLabel(b.sim->clock, 60, 1, 12, always);   // written first in a refresh
    CellWatcher lastSensor(b.sim->clock, 45, 8, 5, always);  // written last
    bool longValuesSeen = false, shortValuesSeen = false;
    timeline.at(us(10.0), [&] {  // the flow counter's gate held began after the line opened
        longValuesSeen = true;
        EXPECT_NEAR(numberAt(72, 1), 6000, 20);
        EXPECT_NEAR(numberAt(72, 2), b.model().bellLitres(), 1);  // 1.7 l/s going down
        EXPECT_GE(numberAt(72, 2), 100);
        // The line shut and the bell put near its zero: shorter figures follow.
        b.model().setOutput(Valve::V2, false);
        b.model().setOutput(Valve::V3, false);
        b.model().setBellLevel(5);
    });
    timeline.at(us(18.5), [&] {  // the counter's gate that began before the shut has ended
        shortValuesSeen = true;
        EXPECT_EQ(textAt(72, 1, 8), "0.0     ");
        EXPECT_NEAR(numberAt(72, 2), 5, 0.06);
        EXPECT_EQ(textAt(75, 2, 5), "     ");
    });
    b.type(keys::esc, 19.5);
    runTestsMenu(b.bench);
    EXPECT_TRUE(longValuesSeen);
    EXPECT_TRUE(shortValuesSeen);

    // From the end of one refresh (the last sensor drawn) to the next one:
    // the 1 ms wait of that pass and of the 49 passes after it, nothing more.
    std::vector<std::int64_t> refreshes;
    for (const CellWatcher::Sighting& w : flowLabel.sightings)
        if (w.text == "F.RATE(l/h):") refreshes.push_back(w.us);
    ASSERT_GE(refreshes.size(), 10u);
    for (std::size_t k = 0; k + 1 < refreshes.size(); ++k) {
        const std::int64_t start = refreshes[k], next = refreshes[k + 1];
        std::vector<std::int64_t> ends;
        for (const CellWatcher::Sighting& w : lastSensor.sightings)
            if (w.us > start && w.us < next) ends.push_back(w.us);
        ASSERT_EQ(ends.size(), 1u) << "refresh " << k;
        EXPECT_NEAR(static_cast<double>(next - ends[0]) / 1e3, 50, 0.5) << "refresh " << k;
    }
}

// A settings file may hold a value outside its range (9983 mbar typed over
// 1013 in an editor that overtypes): it loads, but neither test starts with
// it, and a box names the item.
TEST(TestsMenu, ASettingOutOfRangeStopsBothTestsBeforeAnyValve) {
    AutoBench b{sim::SimSettings()};
    b.bench.testData.atmosphericPressureText = "9983";
    std::vector<std::string> boxes;
    bool boxUp = false;
    b.sim->keyboard.onIdle([&] {
        const bool shown = textAt(22, 9, 22) == " SETTING OUT OF RANGE ";
        if (shown && !boxUp) boxes.push_back(textAt(22, 11, 37) + "|" + textAt(22, 12, 37));
        boxUp = shown;
    });
    b.sim->keyboard.type(keys::f(4), us(1.0));
    b.sim->keyboard.type(keys::f(9), us(20.0));
    b.sim->keyboard.type(keys::esc, us(40.0));
    runTestsMenu(b.bench);
    ASSERT_EQ(boxes.size(), 2u);
    for (const std::string& box : boxes) {
        EXPECT_EQ(box.substr(0, 32), "ATMOSPHERIC PRESSURE(mbar): 9983") << box;
        EXPECT_NE(box.find("|RANGE: 500 TO 1100"), std::string::npos) << box;
    }
    EXPECT_FALSE(std::filesystem::exists("MANUAL.TXT"));
    EXPECT_FALSE(std::filesystem::exists("AUTOMATI.TXT"));
    for (const sim::SimEvent& e : b.model().events()) EXPECT_EQ(e.text.find(" open"), std::string::npos) << e.text;
}

// The manual run makes the one test chosen: its flow rate and volume are
// checked once it is chosen, and 0 does not leave it out there. The other
// tests' figures are not its concern.
TEST(TestsMenu, F9RefusesAChosenTestWhoseFlowRateOrVolumeIsOutOfRange) {
    struct Case {
        const char* what;
        int flowField, volumeField;  // 0..2: test 1..3
        const char *flowRate, *volume;
        char chosen;
        const char* box;  // "" when the test starts
    } cases[] = {
        {"flow rate 0", 1, 1, "0", "10", '2', "FLOW RATE TEST 2 (L/H): 0|RANGE: ABOVE 0 UP TO 25000"},
        {"flow rate too high", 0, 0, "30000", "10", '1', "FLOW RATE TEST 1 (L/H): 30000|RANGE: ABOVE 0 UP TO 25000"},
        {"volume 0", 2, 2, "1200", "0", '3', "VOLUME TEST 3: 0|RANGE: ABOVE 0 UP TO 500"},
        {"volume above the bell", 2, 2, "1200", "600", '3', "VOLUME TEST 3: 600|RANGE: ABOVE 0 UP TO 500"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        AutoBench b{sim::SimSettings()};
        b.bench.testData.flowRateText[static_cast<std::size_t>(c.flowField + 1)] = c.flowRate;
        b.bench.testData.testVolumeText[static_cast<std::size_t>(c.volumeField + 1)] = c.volume;
        std::string box;
        b.sim->keyboard.onIdle([&] {
            if (box.empty() && textAt(22, 9, 22) == " SETTING OUT OF RANGE ") {
                const std::string item = textAt(22, 11, 37), range = textAt(22, 12, 37);
                box = item.substr(0, item.find_last_not_of(' ') + 1) + "|" +
                      range.substr(0, range.find_last_not_of(' ') + 1);
            }
        });
        b.sim->keyboard.type(keys::f(9), us(1.0));
        b.sim->keyboard.type(std::string(1, c.chosen), us(3.0));
        b.sim->keyboard.type(keys::esc, us(5.0));  // the box gone or the test's first box: back out
        b.sim->keyboard.type(keys::esc, us(7.0));
        b.sim->keyboard.type(keys::esc, us(9.0));
        runTestsMenu(b.bench);
        EXPECT_EQ(box, c.box);
        EXPECT_FALSE(std::filesystem::exists("MANUAL.TXT"));
        for (const sim::SimEvent& e : b.model().events()) EXPECT_EQ(e.text.find(" open"), std::string::npos) << e.text;
        // the other tests' figures are not the chosen test's concern
        for (int other = 1; other <= 3; ++other) {
            if (other != c.chosen - '0' && other != c.flowField + 1) {
                EXPECT_FALSE(chosenTestOutOfRange(b.bench, other).has_value()) << other;
            }
        }
    }
}
