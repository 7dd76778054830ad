// The prompt for the test's number and the readings boxes, key by key: the
// field cycle, F1 and F2, the readings the fields show and keep, and the final
// readings fetched from the hand-held terminal or typed after a failure.
#include "hardware/counter_board.h"
#include "manual_bench.h"
#include "manualtest/manual_run.h"
#include "manualtest/meter_readings.h"
#include "measurement/meter_conditions.h"
#include "platform/text_number.h"
#include "screen/screen_kit.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

using namespace platform;

namespace {

using Lines = std::vector<std::string>;

TEST(ManualPrompt, OnlyOneTwoThreeOrEscLeaveIt) {
    AutoBench b{sim::SimSettings()};
    const std::vector<std::uint8_t> before(video().bytes.begin(), video().bytes.end());
    bool checked = false;
    b.sim->keyboard.onIdle([&] {
        if (checked) return;
        checked = true;
        EXPECT_EQ(textAt(28, 11, 25), " ENTER THE NUMBER OF TEST");
        EXPECT_EQ(textAt(28, 12, 25), "      TO PERFORM         ");
        EXPECT_EQ(textAt(28, 14, 25), "1:QMAX  2:0.2QMAX  3:QMIN");
        EXPECT_EQ(textAt(33, 15, 10), "<ESC> EXIT");
        EXPECT_EQ(fgAt(28, 11), white);
        EXPECT_EQ(bgAt(28, 11), cyan);
        EXPECT_EQ(fgAt(28, 14), yellow);
        EXPECT_EQ(fgAt(33, 15), red);
        EXPECT_EQ(screenChar(25, 10), frameChars::topLeft);
        EXPECT_EQ(fgAt(25, 10), magenta);
        EXPECT_EQ(bgAt(57, 16), black);  // the shadow
        EXPECT_FALSE(textState().cursorVisible);
        // letters, Enter, 0, 4, F1 and Alt+N (0, 49: a scan code that reads as "1")
        b.sim->type("a\r04" + keys::f(1) + std::string("\0\x31", 2) + "2");
    });
    bool escaped = true;
    EXPECT_EQ(promptTestNumber(b.bench, escaped), 2);
    EXPECT_FALSE(escaped);
    EXPECT_TRUE(std::equal(before.begin(), before.end(), video().bytes.begin()));
    b.sim->keyboard.onIdle({});
    b.sim->type(keys::esc);
    EXPECT_EQ(promptTestNumber(b.bench, escaped), 0);
    EXPECT_TRUE(escaped);
}

struct ReadingsBench : AutoBench {
    ManualTestRun run;
    ReadingsBench() : AutoBench(sim::SimSettings()) {
        openManualLog(bench);
        run.testNumber = 2;
    }
    ~ReadingsBench() { closeLog(bench.manualLog); }
    bool typed = false;
    void typeAfterTheBoxShows(const std::string& keysTyped) {
        sim->keyboard.onIdle([this, keysTyped] {
            if (typed) return;
            typed = true;
            sim->type(keysTyped);
        });
    }
};

TEST(ManualReadings, InitialBoxAndItsLogLine) {
    ReadingsBench b;
    b.bench.initialReading[2] = {{1234.56, 20.4, 0}};
    bool looked = false;
    b.sim->keyboard.onIdle([&] {
        if (looked) return;
        looked = true;
        EXPECT_EQ(textAt(31, 11, 16), "INITIAL READINGS");
        EXPECT_EQ(fgAt(31, 11), red);
        EXPECT_EQ(bgAt(31, 11), lightCyan & 7);  // a background of 8 colours
        for (int m = 1; m <= 3; ++m) EXPECT_EQ(textAt(29, 12 + m, 8), "METER " + std::to_string(m) + ":");
        EXPECT_EQ(fgAt(29, 13), white);
        EXPECT_EQ(textAt(33, 16, 13), "F1-->CONTINUE");
        EXPECT_EQ(fgAt(33, 16), red);
        EXPECT_EQ(bgAt(58, 18), black);  // the shadow's far corner
        // the first field opens with the reading held, as many decimals as fit
        EXPECT_EQ(textAt(37, 13, 6), "1234.6");
        EXPECT_TRUE(textState().cursorVisible);
        b.sim->type(keys::f(1));
    });
    b.model().setBellLevel(123.0);
    const std::vector<std::uint8_t> before(video().bytes.begin(), video().bytes.end());
    takeInitialReadings(b.bench, b.run);
    // F1 at once: nothing changes, the first reading is not cut to whole litres
    EXPECT_EQ(b.bench.initialReading[2][1], 1234.56);
    EXPECT_EQ(b.bench.initialReading[2][2], 20.4);
    EXPECT_TRUE(std::equal(before.begin(), before.end(), video().bytes.begin()));
    double bell = 0;
    readBellVolume(b.bench, bell);
    EXPECT_EQ(b.run.initialBellReading, bell);
    closeLog(b.bench.manualLog);
    EXPECT_EQ(logFileLines("MANUAL.TXT"), Lines{"LECTURA INICIAL GASOMETRO:= " + formatReal(bell, 0, 2)});
}

TEST(ManualReadings, FieldCycle) {
    const struct {
        const char* name;
        std::string keys;
        double m1, m2, m3;
    } cases[] = {
        {"EnterCyclesBackToMeter1", keys::esc + "5\r" + keys::esc + "6\r" + keys::esc + "7\r" + keys::esc + "8\r" +
                                        keys::f(1),
         8, 6, 7},
        {"F2OnlyMovesOnInTheInitialBox", keys::f(2) + keys::f(2) + keys::esc + "9.25\r" + keys::f(1), 10.5, 20.5, 9.25},
        {"UpAndDownMoveOnToo", keys::up + keys::esc + "3\r" + keys::down + keys::f(1), 10.5, 3, 30.5},
        {"AnEmptiedFieldKeepsItsReading", keys::esc + "\r" + keys::f(1), 10.5, 20.5, 30.5},
        {"NoMinusSign", keys::esc + "-12\r" + keys::f(1), 12, 20.5, 30.5},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ReadingsBench b;
        b.bench.initialReading[2] = {{10.5, 20.5, 30.5}};
        b.bench.initialReading[1] = {{1, 2, 3}};
        b.typeAfterTheBoxShows(c.keys);
        takeInitialReadings(b.bench, b.run);
        EXPECT_EQ(b.bench.initialReading[2][1], c.m1);
        EXPECT_EQ(b.bench.initialReading[2][2], c.m2);
        EXPECT_EQ(b.bench.initialReading[2][3], c.m3);
        EXPECT_EQ(b.bench.initialReading[1][1], 1);  // another test's readings
    }
}

TEST(ManualReadings, AFieldShowsTheReadingHeldAndATypedValueReplacesItEvenOneEqualToTheText) {
    ReadingsBench b;
    b.bench.initialReading[2] = {{304.55, 1234.56, 30}};
    // Meter 1: 305 typed over 304.55. Meter 2: the text shown (1234.6) typed
    // again. Meter 3: 640.52. Then round to meter 1 and meter 2 once more,
    // left without typing, and F1 on meter 3.
    const std::string keysTyped = keys::esc + "305\r" + keys::esc + "1234.6\r" + keys::esc + "640.52\r" + "\r\r";
    std::string shownAfterTheRound[4];
    int idles = 0;
    b.sim->keyboard.onIdle([&] {
        ++idles;
        if (idles == 1) {
            b.sim->type(keysTyped);
        } else if (idles == 2) {  // on meter 3 again: what the fields show now
            for (int m = 1; m <= 3; ++m) shownAfterTheRound[m] = textAt(37, 12 + m, 7);
            b.sim->type(keys::f(1));
        }
    });
    takeInitialReadings(b.bench, b.run);
    EXPECT_EQ(b.bench.initialReading[2][1], 305);
    EXPECT_EQ(b.bench.initialReading[2][2], 1234.6);
    EXPECT_EQ(b.bench.initialReading[2][3], 640.52);
    EXPECT_EQ(shownAfterTheRound[1], "305    ");
    EXPECT_EQ(shownAfterTheRound[2], "1234.6 ");
    EXPECT_EQ(shownAfterTheRound[3], "640.52 ");  // not "641.52": the field is blanked first

    // A reading left without typing keeps every decimal, 777.77 shown whole.
    ReadingsBench kept;
    kept.bench.initialReading[2] = {{777.77, 20, 0.5}};
    std::string shown;
    kept.sim->keyboard.onIdle([&] {
        if (!shown.empty()) return;
        shown = textAt(37, 13, 6);
        kept.sim->type("\r\r\r" + keys::f(1));
    });
    takeInitialReadings(kept.bench, kept.run);
    EXPECT_EQ(shown, "777.77");
    EXPECT_EQ(kept.bench.initialReading[2][1], 777.77);
    EXPECT_EQ(kept.bench.initialReading[2][3], 0.5);
}

const double knownError[4] = {0, 1.50, -1.20, 0.60};

sim::SimSettings metersAtKnownErrors() {
    sim::SimSettings s;
    s.meters[0].errorPercent = 1.50;
    s.meters[1].errorPercent = -1.20;
    s.meters[2].errorPercent = 0.60;
    return s;
}

TEST(ManualReadings, F2TakesAllEighteenReadingsFromTheTerminal) {
    AutoBench b(metersAtKnownErrors());
    for (int t = 1; t <= 3; ++t)
        for (int m = 1; m <= 3; ++m) b.bench.finalReading[t][m] = b.bench.initialReading[t][m] = 7;
    ManualOperator op(b);
    std::string finalBox;
    op.watch = [&] {
        if (finalBox.empty() && finalBoxShown()) finalBox = textAt(26, 16, 29);
    };
    // initial readings typed wrong on purpose: the import replaces them
    op.runs = {{1, Finals::terminal, [](int, bool) { return std::string("1"); }}};
    op.work();
    EXPECT_EQ(finalBox, "F1-->CONTINUE   F2-->TERMINAL");
    EXPECT_EQ(op.errorBoxes, 0);
    const Lines& log = op.logs.at(0);
    ASSERT_EQ(log.size(), 37u);
    sim::BenchModel& model = b.model();
    for (int m = 1; m <= 3; ++m) {
        EXPECT_EQ(log[15 + m - 1], "LECTURA INICIAL CONTADOR " + std::to_string(m) + ":= " +
                                      sim::BenchModel::indexText(model.runIndex(m, 1, false)));
        EXPECT_EQ(log[18 + m - 1], "LECTURA FINAL CONTADOR " + std::to_string(m) + ":= " +
                                      sim::BenchModel::indexText(model.runIndex(m, 1, true)));
        EXPECT_NEAR(b.bench.meterError[1][m], knownError[m], 0.03) << m;
        // tests 2 and 3 did not run: the terminal reports the indexes as they stand
        for (int t = 2; t <= 3; ++t) {
            EXPECT_EQ(b.bench.initialReading[t][m], textToReal(sim::BenchModel::indexText(model.meterIndex(m))));
            EXPECT_EQ(b.bench.finalReading[t][m], b.bench.initialReading[t][m]);
        }
    }
    EXPECT_TRUE(std::filesystem::exists("TEMP.TXT"));
}

TEST(ManualReadings, ImportGivenUpAfterAFailureKeepsTheReadingsAsTyped) {
    sim::SimSettings s = metersAtKnownErrors();
    s.terminalConnected = false;
    AutoBench b(s);
    b.bench.initialReading[3] = {{11, 12, 13}};
    b.bench.finalReading[3] = {{14, 15, 16}};
    ManualOperator op(b);
    Lines box;
    std::vector<int> colours;
    op.watch = [&] {
        if (!box.empty() || !communicationErrorShown()) return;
        for (int l = 15; l <= 19; ++l) box.push_back(textAt(28, l, 27));
        colours = {fgAt(28, 15), fgAt(28, 16), fgAt(28, 17), fgAt(29, 18), fgAt(28, 19), bgAt(29, 18), bgAt(57, 21)};
    };
    op.runs = {{1, Finals::terminalThenTyped}};
    op.work();
    EXPECT_EQ(op.errorBoxes, 2);  // F2 tried again once, then ESC
    // No terminal on the line at all: the box says so above the advice.
    EXPECT_EQ(box, (Lines{"   COMMUNICATION ERROR" + std::string(5, frameChars::horizontal),
                          "NO TERMINAL CONNECTED:     ", "ITS DSR LINE IS OFF        ",
                          " CHECK HAND HELD TERMINAL  ", "F2-->RETRY  ESC-->KEYBOARD "}));
    EXPECT_EQ(colours, (std::vector<int>{white, white, yellow, yellow, red, cyan, black}));
    EXPECT_EQ(b.sim->model.terminalLine().sentByProgram().find("SDR"), std::string::npos);  // DSR off: no request
    const Lines& log = op.logs.at(0);
    ASSERT_EQ(log.size(), 37u);
    for (int m = 1; m <= 3; ++m) {
        EXPECT_EQ(log[18 + m - 1], "LECTURA FINAL CONTADOR " + std::to_string(m) + ":= " + op.finalTyped[0][m - 1]);
        EXPECT_NEAR(b.bench.meterError[1][m], knownError[m], 0.03) << m;
    }
    EXPECT_EQ(b.bench.initialReading[3][1], 11);  // another test's readings untouched
    EXPECT_EQ(b.bench.finalReading[3][3], 16);
}

}  // namespace

namespace {

// F2 at the final readings while the terminal pauses in its answer or its
// cable is pulled: a pause under the second a byte may take imports as
// usual; a longer pause (each of the two attempts of each try) or a pulled
// cable shows the error box, the operator tries once more, then gives the
// terminal up and types the readings. Either way the results are the
// meters' own and every valve is off after the tests menu.
TEST(ManualReadings, TerminalPausingOrPulledAtTheFinalReadings) {
    const struct {
        const char* name;
        double pauseMs, pullAfter;
        Finals finals;
        int errorBoxes;
        int requests;  // a try with DSR off asks nothing
    } cases[] = {
        {"pause of 0.9 s", 900, 0, Finals::terminal, 0, 1},
        {"pause of 1.5 s", 1500, 0, Finals::terminalThenTyped, 2, 4},
        {"cable pulled 0.3 s into the answer", 0, 0.3, Finals::terminalThenTyped, 2, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        sim::SimSettings s = metersAtKnownErrors();
        s.terminalPauseMs = c.pauseMs;
        AutoBench b(s);
        CablePulledAfterTheRequest pull(b.model(), c.pullAfter);
        b.sim->clock.addSource(&pull);
        ManualOperator op(b);
        op.runs = {{1, c.finals}};
        op.work();
        b.sim->clock.removeSource(&pull);
        EXPECT_EQ(op.errorBoxes, c.errorBoxes);
        const std::string sent = b.model().terminalLine().sentByProgram();
        int requests = 0;
        for (std::size_t at = sent.find("SDR\r"); at != std::string::npos; at = sent.find("SDR\r", at + 1)) ++requests;
        EXPECT_EQ(requests, c.requests);
        ASSERT_EQ(op.logs.size(), 1u);
        ASSERT_EQ(op.logs[0].size(), 37u);
        for (int m = 1; m <= 3; ++m) EXPECT_NEAR(b.bench.meterError[1][m], knownError[m], 0.03) << m;
        EXPECT_EQ(b.outputCommands().back(), "#020000");
        for (Valve v : allValves) EXPECT_FALSE(b.model().valveOpen(v)) << valveName(v);
    }
}

}  // namespace
