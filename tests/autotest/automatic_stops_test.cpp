// The ways an automatic run ends early on the simulated bench: ESC in the
// stabilisation and in the loop, the bell at its minimum level, the time
// limit, an empty meter position, too little volume in the bell.
#include "autotest/automatic_run.h"
#include "auto_bench.h"
#include "hardware/counter_board.h"
#include "platform/runtime_error.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

using namespace platform;

namespace {

using Commands = std::vector<std::string>;

// F4 in the tests menu, and ESC back to the main menu once the sequence is
// over. `watch` runs whenever the program polls the keyboard and finds
// nothing: an operator looking at the screen.
void runF4(AutoBench& b, std::function<void()> watch = {}) {
    bool logWasOpen = false, leaving = false, boxSeen = false, again = false;
    b.sim->keyboard.onIdle([&] {
        if (watch) watch();
        if (b.bench.automaticLog.isOpen()) logWasOpen = true;
        if (logWasOpen && !b.bench.automaticLog.isOpen() && !leaving) {
            leaving = true;
            b.sim->type(keys::esc);
        }
        // A box after the sequence (an error beyond 10 %) takes that ESC;
        // the tests menu gets the next one once the box has gone.
        const bool box = textAt(22, 9, 20).find("CHECK THE METERS") != std::string::npos;
        if (leaving && box) boxSeen = true;
        if (boxSeen && !box && !again) {
            again = true;
            b.sim->type(keys::esc);
        }
    });
    b.sim->type(keys::f(4));
    runTestsMenu(b.bench);
    b.sim->keyboard.onIdle({});
}

// ESC (and then `more`) typed once the measuring box shows `line`'s pulses
// still to count at 0.
std::function<void()> escWhenCounted(AutoBench& b, int line, const std::string& more = "") {
    auto typed = std::make_shared<bool>(false);
    return [&b, line, more, typed] {
        if (*typed || textAt(26, 13, 13) != "ACTUAL VOLUME") return;
        if (textAt(47, line, 3) != "0  ") return;
        *typed = true;
        b.sim->type(keys::esc + more);
    };
}

double eventTime(AutoBench& b, const std::string& text, int occurrence = 1) {
    for (const sim::SimEvent& e : b.model().events())
        if (e.text == text && --occurrence == 0) return static_cast<double>(e.us) / 1e6;
    return -1;
}

void expectNoResults(AutoBench& b) {
    for (int t = 1; t <= 3; ++t) {
        EXPECT_EQ(b.bench.meanFlowRate[t], 0) << t;
        EXPECT_EQ(textAt(5, t + 11, 21), std::string(21, ' ')) << t;
        EXPECT_EQ(textAt(27, t + 11, 52), std::string(52, ' ')) << t;
    }
}

std::string line(const std::vector<std::string>& lines, std::size_t n) { return n <= lines.size() ? lines[n - 1] : ""; }

TEST(AutomaticStops, EscDuringTheStabilisationEndsTheSequenceAfterItsFirstPass) {
    AutoBench b{sim::SimSettings()};
    b.bench.meanFlowRate[2] = 1190;  // an old result: cleared by F4
    bool typed = false;
    runF4(b, [&] {
        if (!typed && b.seconds() >= 20) {
            typed = true;
            b.sim->type(keys::esc);
        }
    });
    // The stabilisation runs its 60 s (it reads no key); the loop takes the
    // ESC on its first pass, and the test's line closes (V2 stays until V0).
    const double opened = eventTime(b, "V3 open"), closed = eventTime(b, "V3 closed");
    EXPECT_GE(closed - opened, 60.0);
    EXPECT_LT(closed - opened, 62.0);
    EXPECT_EQ(b.outputCommands(), (Commands{"#021101", "#021201", "#021200", "#020000"}));
    const std::vector<std::string> lines = b.logLines();
    EXPECT_EQ(lines.size(), 12u);
    EXPECT_EQ(line(lines, 1), "ENSAYO:= 1");
    EXPECT_EQ(line(lines, 12), "LITROS DISPONIBLES:= 504.00");
    expectNoResults(b);
}

TEST(AutomaticStops, EscAfterMeter1FinishedStillGivesItsResultAndEndsTheSequence) {
    sim::SimSettings s;
    s.meters[1].marks = 0.5;  // meters 2 and 3 pulse half as often: still counting
    s.meters[2].marks = 0.5;
    AutoBench b(s);
    // F8 typed with the ESC: the run reads the ESC, and the evaluation drops
    // the F8 with the other waiting keys (else the tests menu would open its
    // delete prompt, which waits for Y or N, and the test would run out of time).
    runF4(b, escWhenCounted(b, 15, keys::f(8)));
    EXPECT_NEAR(b.bench.meterError[1][1], 0.80, 0.05);
    EXPECT_EQ(b.bench.meterError[1][2], 99.9);
    EXPECT_EQ(b.bench.meterError[1][3], 99.9);
    EXPECT_NEAR(b.bench.meanFlowRate[1], 6000, 60);
    EXPECT_EQ(b.bench.meanFlowRate[2], 0);
    EXPECT_EQ(b.bench.meanFlowRate[3], 0);
    // The table: meter 1's error; the meters without a result show no figure.
    EXPECT_NEAR(std::atof(textAt(5, 12, 6).c_str()), 0.80, 0.05);
    EXPECT_EQ(textAt(12, 12, 13), "  ---    --- ");
    EXPECT_EQ(fgAt(15, 12), white);
    EXPECT_EQ(textAt(5, 13, 21), std::string(21, ' '));
    const std::vector<std::string> lines = b.logLines();
    ASSERT_EQ(lines.size(), 44u);
    EXPECT_EQ(line(lines, 23), "LECTURA INICIAL CONTADOR 2:= 0");
    EXPECT_EQ(line(lines, 27), "LECTURA FINAL CONTADOR 3:= 0");
    EXPECT_EQ(line(lines, 29), "VOLUMEN SIN CORREGIR CONTADOR 2:= 0.00");
    EXPECT_EQ(line(lines, 40), "VOLUMEN CORREGIDO CONTADOR 2:= 0.00");
    EXPECT_EQ(line(lines, 43), "ERROR CONTADOR 2:= 99.90");
    EXPECT_EQ(line(lines, 44), "ERROR CONTADOR 3:= 99.90");
    EXPECT_EQ(b.outputCommands(), (Commands{"#021101", "#021201", "#021200", "#020000"}));
}

TEST(AutomaticStops, EscWhenOnlyMeter3FinishedGivesNoResults) {
    sim::SimSettings s;
    s.meters[0].marks = 0.5;
    s.meters[1].marks = 0.5;
    AutoBench b(s);
    runF4(b, escWhenCounted(b, 17));
    expectNoResults(b);
    EXPECT_EQ(b.logLines().size(), 12u);
    EXPECT_EQ(b.outputCommands(), (Commands{"#021101", "#021201", "#021200", "#020000"}));
}

TEST(AutomaticStops, MinimumLevelWhenOnlyMeter3FinishedGivesNoResults) {
    sim::SimSettings s;
    s.meters[0].marks = 0.5;  // meters 1 and 2 pulse half as often: meter 3 finishes first
    s.meters[1].marks = 0.5;
    s.startLitres = 100;
    s.minimumLitres = 330;  // reached after meter 3 has finished, before the others do
    SingleRun r(s);
    std::string stillToCountWhenMeter3Finished;
    ScreenWatch meter3Done(
        r.b.sim->clock, [] { return textAt(26, 17, 6) == "METER3" && textAt(47, 17, 3) == "0  "; },
        [&] { stillToCountWhenMeter3Finished = textAt(47, 15, 3) + "/" + textAt(47, 16, 3); });
    r.run(1);
    ASSERT_TRUE(meter3Done.fired);
    EXPECT_NE(stillToCountWhenMeter3Finished.substr(0, 3), "0  ");
    EXPECT_NE(stillToCountWhenMeter3Finished.substr(4, 3), "0  ");
    ASSERT_TRUE(r.b.model().logged("bell at minimum level"));
    EXPECT_TRUE(r.stopped);
    EXPECT_EQ(r.b.logLines().size(), 12u);  // no result block
    EXPECT_EQ(r.b.bench.meanFlowRate[1], 0);
    EXPECT_EQ(r.b.bench.meterError[1][3], 0);
    EXPECT_EQ(r.b.bench.correctedBellVolume[1][3], 0);
    EXPECT_EQ(textAt(5, 12, 21), std::string(21, ' '));
}

TEST(AutomaticStops, BellAtItsMinimumLevelStopsTheTestWhichRunsAgainAfterFilling) {
    sim::SimSettings s;
    s.startLitres = 150;    // the bell well down already
    s.minimumLitres = 300;  // and reaching its minimum in the middle of test 1
    AutoBench b(s);
    b.bench.testData.flowRateText[2] = "0";  // tests 2 and 3 end after their first lines
    b.bench.testData.flowRateText[3] = "0";
    runF4(b);
    const std::vector<std::string> lines = b.logLines();
    ASSERT_EQ(lines.size(), 12u + 44u + 5u + 5u);
    EXPECT_EQ(line(lines, 1), "ENSAYO:= 1");
    EXPECT_EQ(line(lines, 13), "ENSAYO:= 1");  // the test again, logged twice
    EXPECT_EQ(line(lines, 57), "ENSAYO:= 2");
    EXPECT_EQ(line(lines, 61), "MARCAS:= 1.0");
    EXPECT_EQ(line(lines, 62), "ENSAYO:= 3");
    // the repeat found too little in the bell and filled it first
    EXPECT_EQ(line(lines, 24).substr(0, 21), "LITROS DISPONIBLES:= ");
    EXPECT_LT(std::atof(line(lines, 24).substr(21).c_str()), 220.0);  // needed: 220.00
    EXPECT_EQ(b.outputCommands(),
              (Commands{"#021101", "#021201", "#020000",                                    // stop: all closed
                        "#021601", "#021001", "#021000", "#021600", "#021501", "#020000",  // filling, zero
                        "#021101", "#021201", "#021200",                                    // the repeat
                        "#021701", "#021700",                                               // V8 before test 3
                        "#020000"}));
    for (int m = 1; m <= 3; ++m) EXPECT_NEAR(b.bench.meterError[1][m], (m == 1 ? 0.80 : m == 2 ? -0.50 : 0.25), 0.05);
    EXPECT_GT(b.bench.meanFlowRate[1], 0);
    EXPECT_GT(eventTime(b, "bell at minimum level"), 0);
}

TEST(AutomaticStops, EscLeavesTest1EvenWhenTheBellKeepsReportingItsMinimumLevel) {
    sim::SimSettings s;
    s.bellAtMinimum = true;  // a minimum-level switch stuck: every run of test 1 stops at its first pass
    AutoBench b(s, 3600.0);
    int stabilisations = 0;
    bool boxShown = false, escTyped = false, logWasOpen = false, left = false;
    EveryStep operatorLooks(b.sim->clock, [&] {
        const bool shown = textAt(30, 11, 18) == "STABILITATION TIME";
        if (shown && !boxShown) ++stabilisations;
        boxShown = shown;
        // the operator gives up during the first run's stabilisation (a
        // second run would fill first and find the switch stuck)
        if (stabilisations == 1 && shown && !escTyped) {
            escTyped = true;
            b.sim->type(keys::esc);
        }
        // The run takes that ESC at its first pass, with no wait for a key
        // while the log is open: the ESC that leaves the tests menu is typed
        // here once the log has closed.
        if (b.bench.automaticLog.isOpen()) logWasOpen = true;
        if (logWasOpen && !b.bench.automaticLog.isOpen() && !left) {
            left = true;
            b.sim->type(keys::esc);
        }
    });
    runF4(b);
    // The run that took the ESC was stopped at the minimum level as well:
    // the ESC ends the sequence all the same, with all valves off, and
    // without the filling that a run again would begin with.
    EXPECT_TRUE(escTyped);
    EXPECT_EQ(stabilisations, 1);
    const std::vector<std::string> lines = b.logLines();
    EXPECT_EQ(lines.size(), 12u);
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "ENSAYO:= 1"), 1);
    EXPECT_EQ(b.outputCommands().back(), "#020000");
    EXPECT_FALSE(b.model().valveOpen(Valve::V1));
    for (const std::string& command : b.outputCommands()) EXPECT_NE(command, "#021601") << "no filling";
    expectNoResults(b);
}

TEST(AutomaticStops, MinimumLevelAfterMeter1FinishedKeepsThoseResultsUntilTheRepeatReplacesThem) {
    sim::SimSettings s;
    s.meters[1].marks = 0.5;  // meters 2 and 3 still counting when meter 1 has finished
    s.meters[2].marks = 0.5;
    s.startLitres = 100;
    s.minimumLitres = 330;
    AutoBench b(s);
    b.bench.testData.flowRateText[2] = "0";
    b.bench.testData.flowRateText[3] = "0";
    double errorAfterStop = 0, meter2AfterStop = 0;
    ScreenWatch afterStop(
        b.sim->clock, [&] { return b.model().logged("all outputs off") && b.bench.meanFlowRate[1] != 0; },
        [&] {
            errorAfterStop = b.bench.meterError[1][1];
            meter2AfterStop = b.bench.meterError[1][2];
        });
    runF4(b);
    ASSERT_TRUE(afterStop.fired);
    EXPECT_NEAR(errorAfterStop, 0.80, 0.05);  // evaluated and stored at the stop
    EXPECT_EQ(meter2AfterStop, 99.9);
    const std::vector<std::string> lines = b.logLines();
    ASSERT_EQ(lines.size(), 44u + 44u + 5u + 5u);
    EXPECT_EQ(line(lines, 43), "ERROR CONTADOR 2:= 99.90");
    EXPECT_EQ(line(lines, 45), "ENSAYO:= 1");
    EXPECT_NE(line(lines, 87), "ERROR CONTADOR 2:= 99.90");
    // the repeat's results replace the first ones
    EXPECT_NE(b.bench.meterError[1][2], 99.9);
    EXPECT_NEAR(b.bench.meterError[1][1], 0.80, 0.05);
    EXPECT_NEAR(b.bench.meterError[1][1], std::atof(line(lines, 86).substr(19).c_str()), 0.0051);
}

TEST(AutomaticStops, TimeLimitWithoutResultsClosesTheLineBeforeTheNextTest) {
    sim::SimSettings s;
    s.lineFlow[0] = 2000;  // test 1's line far below its set flow: 100 L take 180 s, the limit is 126 s
    AutoBench b(s);
    b.bench.testData.flowRateText[3] = "0";
    runF4(b);
    // Test 1 ends silently at its limit; its line is closed before test 2's
    // line opens, so test 2 runs at its own flow and gets its own results.
    const double limitReached = eventTime(b, "V3 closed");
    EXPECT_GT(limitReached, 0);
    EXPECT_LT(limitReached, eventTime(b, "V4 open"));
    EXPECT_EQ(b.outputCommands(), (Commands{"#021101", "#021201", "#021200", "#021101", "#021301", "#021300",
                                            "#021701", "#021700", "#020000"}));
    EXPECT_EQ(b.bench.meanFlowRate[1], 0);
    EXPECT_NEAR(b.bench.meanFlowRate[2], 1200, 12);
    const double expected[4] = {0, 0.80, -0.50, 0.25};
    for (int m = 1; m <= 3; ++m) EXPECT_NEAR(b.bench.meterError[2][m], expected[m], 0.05) << m;
    const std::vector<std::string> lines = b.logLines();
    ASSERT_EQ(lines.size(), 12u + 44u + 5u);
    EXPECT_EQ(line(lines, 10), "TIEMPO MAXIMO DE ENSAYO:= 126");
    EXPECT_EQ(line(lines, 13), "ENSAYO:= 2");
    EXPECT_EQ(textAt(5, 12, 21), std::string(21, ' '));  // no row for test 1
}

TEST(AutomaticStops, TimeLimitEndsTheRunAtTheLimit) {
    sim::SimSettings s;
    s.lineFlow[0] = 2000;  // 100 L take 180 s, the limit is 126 s
    SingleRun r(s);
    std::string lastTimeShown;
    double limitShownAt = -1;
    EveryStep operatorLooks(r.b.sim->clock, [&] {
        if (textAt(26, 19, 20) != "ACTUAL TEST TIME.(s)") return;
        lastTimeShown = textAt(47, 19, 5);
        if (limitShownAt < 0 && lastTimeShown == "126  ") limitShownAt = r.b.seconds();
    });
    r.run(1);
    EXPECT_EQ(lastTimeShown, "126  ");
    ASSERT_GT(limitShownAt, 0);
    // the line closes in the pass that reached the limit
    const double closed = eventTime(r.b, "V3 closed");
    EXPECT_GT(closed, limitShownAt);
    EXPECT_LT(closed - limitShownAt, 0.3);
    // open for the stabilisation and the limit
    EXPECT_NEAR(closed - eventTime(r.b, "V3 open"), 60 + 126, 1.5);
}

TEST(AutomaticStops, RowsOfThePreviousSequenceGoWithItsResults) {
    AutoBench b{sim::SimSettings()};
    // F4 twice in one visit of the tests menu; the second time tests 2 and 3
    // give nothing (no flow rate set), then ESC.
    int sequencesEnded = 0;
    bool logWasOpen = false;
    std::string row13AfterFirst;
    b.sim->keyboard.onIdle([&] {
        if (b.bench.automaticLog.isOpen()) logWasOpen = true;
        if (!logWasOpen || b.bench.automaticLog.isOpen()) return;
        logWasOpen = false;
        if (++sequencesEnded == 1) {
            row13AfterFirst = textAt(1, 13, 80);
            b.bench.testData.flowRateText[2] = "0";
            b.bench.testData.flowRateText[3] = "0";
            b.sim->type(keys::f(4));
        } else {
            b.sim->type(keys::esc);
        }
    });
    b.sim->type(keys::f(4));
    runTestsMenu(b.bench);
    ASSERT_EQ(sequencesEnded, 2);
    ASSERT_EQ(row13AfterFirst.substr(1, 1), "2");  // the first sequence's row of test 2
    EXPECT_NE(b.bench.meanFlowRate[1], 0);
    EXPECT_EQ(textAt(2, 12, 1), "1");  // test 1's new row
    for (int t = 2; t <= 3; ++t) {
        // The old rows are gone with their results: the operator sees no
        // figure that this sequence did not find, only why the test was not
        // run.
        EXPECT_EQ(b.bench.meanFlowRate[t], 0) << t;
        EXPECT_EQ(textAt(1, t + 11, 80), " " + std::to_string(t) + "  NOT RUN: FLOW RATE 0" + std::string(56, ' ')) << t;
        for (int column = 2; column <= 78; ++column)
            EXPECT_EQ(bgAt(column, t + 11), column >= 5 && column <= 26 ? magenta : blue) << t << " " << column;
    }
}

TEST(AutomaticStops, EmptyMeterPositionDoesNotHoldUpTheRunAndShowsNoResult) {
    sim::SimSettings s;
    s.meters[1].present = false;
    SingleRun r(s);
    r.run(1);
    EXPECT_FALSE(r.aborted);
    EXPECT_FALSE(r.stopped);
    EXPECT_EQ(textAt(12, 12, 6), "  --- ");
    EXPECT_NEAR(std::atof(textAt(5, 12, 6).c_str()), 0.80, 0.05);
    EXPECT_NEAR(std::atof(textAt(19, 12, 6).c_str()), 0.25, 0.05);
    EXPECT_EQ(r.b.bench.meterError[1][2], 99.9);
    EXPECT_EQ(r.b.bench.correctedBellVolume[1][2], 0);
    const std::vector<std::string> lines = r.b.logLines();
    ASSERT_EQ(lines.size(), 44u);
    EXPECT_EQ(line(lines, 23), "LECTURA INICIAL CONTADOR 2:= 0");
    EXPECT_EQ(line(lines, 26), "LECTURA FINAL CONTADOR 2:= 0");
    EXPECT_EQ(line(lines, 29), "VOLUMEN SIN CORREGIR CONTADOR 2:= 0.00");
    EXPECT_EQ(line(lines, 43), "ERROR CONTADOR 2:= 99.90");
    // The run ended when meters 1 and 3 had counted: about 100 L after the stabilisation.
    EXPECT_LT(r.b.seconds(), 4.5 + 60.5 + 64 + 2);
}

TEST(AutomaticStops, OnlyMeter3FinishedWithoutEscOrStopStillGivesItsResult) {
    sim::SimSettings s;
    s.meters[0].present = false;
    s.meters[1].present = false;
    SingleRun r(s);
    r.run(1);
    EXPECT_FALSE(r.aborted);
    EXPECT_FALSE(r.stopped);
    EXPECT_EQ(textAt(5, 12, 13), "  ---    --- ");
    EXPECT_NEAR(std::atof(textAt(19, 12, 6).c_str()), 0.25, 0.05);
    EXPECT_NEAR(r.b.bench.meterError[1][3], 0.25, 0.05);
    EXPECT_EQ(r.b.logLines().size(), 44u);
}

TEST(AutomaticStops, TooLittleVolumeWarnsFillsTheBellAndGoesOn) {
    sim::SimSettings s;
    s.startLitres = 400;  // 100 L left, test 1 needs 220
    SingleRun r(s);
    std::vector<std::string> box;
    int warningColour = -1, textColour = -1, textBack = -1;
    ScreenWatch warning(
        r.b.sim->clock,
        [&] {
            const auto& tones = r.b.sim->speaker.tones;
            return !tones.empty() && tones.back().hz == 900 && tones.back().durationUs < 0 &&
                   textAt(32, 11, 7) == "WARNING";
        },
        [&] {
            for (int l = 13; l <= 15; ++l) box.push_back(textAt(25, l, 26));
            warningColour = fgAt(32, 11);
            textColour = fgAt(26, 13);
            textBack = bgAt(26, 13);
        });
    r.run(1);
    ASSERT_TRUE(warning.fired);
    EXPECT_EQ(box, (std::vector<std::string>{" NOT ENOUGTH VOLUME INSIDE", "       THE GASOMETER      ",
                                             " FILLING UP THE GASOMETER "}));
    EXPECT_EQ(warningColour, red);
    EXPECT_EQ(textColour, white);
    EXPECT_EQ(textBack, cyan);  // light cyan as a background is cyan on the text screen
    bool threeSeconds = false;
    for (const Tone& t : r.b.sim->speaker.tones) threeSeconds = threeSeconds || (t.hz == 900 && t.durationUs == 3'000'000);
    EXPECT_TRUE(threeSeconds);
    // filled and zeroed, then the run as usual, with its results
    EXPECT_EQ(r.b.outputCommands(), (Commands{"#021601", "#021001", "#021000", "#021600", "#021501", "#020000",
                                              "#021101", "#021201", "#021200"}));
    EXPECT_EQ(r.b.logLines().size(), 44u);
    EXPECT_EQ(line(r.b.logLines(), 12), "LITROS DISPONIBLES:= 100.00");
    EXPECT_NEAR(r.b.bench.meterError[1][1], 0.80, 0.05);
    // the screen under the box is back
    EXPECT_NE(textAt(32, 11, 7), "WARNING");
}

TEST(AutomaticStops, JustEnoughVolumeRunsWithoutFilling) {
    sim::SimSettings s;
    s.startLitres = 335;  // 165 L left: exactly what test 1 of 50 L needs
    SingleRun r(s);
    r.b.bench.testData.testVolumeText[1] = "50";  // (6000 l/h x 60 s + 50 L) x 1.1 = 165 L
    // A calibration point exactly where the bell stands, so that it reads 335.00 L.
    const std::int32_t count = readCounter24(boardPort::bellCounter) - counterZero;
    r.b.bench.positionText[8] = "335";
    r.b.bench.pulsesText[8] = std::to_string(count);
    r.run(1);
    const std::vector<std::string> lines = r.b.logLines();
    ASSERT_EQ(lines.size(), 44u);
    EXPECT_EQ(line(lines, 11), "VOLUMEN NECESARIO DE ENSAYO:= 165.00");
    EXPECT_EQ(line(lines, 12), "LITROS DISPONIBLES:= 165.00");
    EXPECT_EQ(r.b.outputCommands(), (Commands{"#021101", "#021201", "#021200"}));  // no filling first
    EXPECT_FALSE(r.b.model().logged("bell at minimum level"));
}

TEST(AutomaticStops, BenchNotReadyRunsNothing) {
    sim::SimSettings s;
    s.benchNotReady = true;
    AutoBench b(s);
    b.bench.meanFlowRate[1] = 5000;
    b.bench.meterError[1][1] = 0.42;
    std::string boxText;
    ScreenWatch box(
        b.sim->clock, [] { return textAt(28, 11, 22) == " TEST BENCH NOT READY "; },
        [&] { boxText = textAt(28, 11, 22); });
    b.sim->type(keys::f(4));
    b.sim->keyboard.type(keys::esc, 10'000'000);  // closes the box, which waits for a key
    b.sim->keyboard.type(keys::esc, 11'000'000);  // leaves the menu
    runTestsMenu(b.bench);
    EXPECT_TRUE(box.fired);
    EXPECT_FALSE(std::filesystem::exists("AUTOMATI.TXT"));
    EXPECT_EQ(b.outputCommands(), Commands{});
    EXPECT_EQ(b.bench.meanFlowRate[1], 5000);  // nothing cleared
    EXPECT_EQ(b.bench.meterError[1][1], 0.42);
}

TEST(AutomaticStops, ARunAcrossMidnightKeepsItsTimes) {
    AutoBench b(sim::SimSettings(), 20 * 3600.0);
    b.sim->run(15 * 3600.0 - 30);  // 23:59:30
    ASSERT_EQ(wallClock().hour, 23);
    openAutomaticLog(b.bench);
    bool aborted = true, stopped = true;
    runAutomaticTest(b.bench, 1, aborted, stopped);
    closeAutomaticLog(b.bench);
    EXPECT_EQ(wallClock().day, 23);
    // 60 s of stabilisation and about 100 L at 6000 l/h, midnight in between
    const double opened = eventTime(b, "V3 open"), closed = eventTime(b, "V3 closed");
    EXPECT_GT(closed - opened, 60.0 + 60.0);
    EXPECT_LT(closed - opened, 60.0 + 60.0 + 5.0);
    EXPECT_NEAR(b.bench.meterError[1][1], 0.80, 0.05);
    EXPECT_NEAR(b.bench.meanFlowRate[1], 6000, 60);
}

TEST(AutomaticStops, ALogThatCannotBeCreatedEndsTheProgram) {
    AutoBench b{sim::SimSettings()};
    std::filesystem::create_directory("AUTOMATI.TXT");
    try {
        runAutomaticSequence(b.bench);
        FAIL() << "the sequence ran without its log";
    } catch (const RunTimeError& e) {
        EXPECT_EQ(e.operation, "open");
        EXPECT_EQ(e.file, "AUTOMATI.TXT");
        EXPECT_EQ(e.code, 21);  // EISDIR
    }
    EXPECT_EQ(b.outputCommands(), Commands{});
}

}  // namespace
