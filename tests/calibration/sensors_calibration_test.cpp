// The SENSORS CALIBRATION screen on the simulated bench: the live values
// without and with the span factors, MODIFY, and SPAN.DAT.
#include "calibration/sensors_calibration.h"

#include "autotest/auto_bench.h"
#include "autotest/automatic_run.h"
#include "calibration_bench.h"
#include "platform/runtime_error.h"
#include "screen/screen_kit.h"
#include "state/settings_files.h"

#include "support/settings_box.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

using namespace platform;
using platform::keys::f;

namespace {

const char* const labels[8] = {
    "GASOMETER PRESSURE(mbar):", "P.LOSS METER 1 (mbar)...:", "P.LOSS METER 2 (mbar)...:",
    "P.LOSS METER 3 (mbar))..:", "OIL TEMPERATURE (\xA7" "C)....:", "GASOMETER TEMP.(\xA7" "C).....:",
    "BENCH INLET TEMP.(\xA7" "C)...:", "BENCH OUTLET TEMP.(\xA7" "C)..:",
};

FileBytes spanFile(const std::vector<std::string>& spans) {
    FileBytes bytes(56, 0);
    for (std::size_t i = 0; i < 8; ++i) putCell(bytes, 7 * i, spans[i]);
    return bytes;
}

// The channel commands sent so far.
std::size_t channelCommands(sim::BenchModel& m) {
    const std::string& sent = m.moduleLine().sentByProgram();
    std::size_t n = 0;
    for (std::size_t at = sent.find("#01"); at != std::string::npos; at = sent.find("#01", at + 1)) ++n;
    return n;
}

sim::SimSettings sensorsBench() {
    sim::SimSettings s = quietBench();
    s.outletTemperature = 22.4;
    return s;
}

}  // namespace

TEST(SensorsCalibration, TheScreen) {
    CalibrationBench c(sensorsBench());
    Operator op({"x", f(1)});
    VideoMemory first, second;
    op.look = [&](std::size_t n) { (n == 0 ? first : second) = video(); };
    op.attach(c.sim());
    runSensorsCalibration(c.bench());
    ASSERT_EQ(op.next, 2u);
    const VideoMemory& v = second;
    auto text = [&](int x, int y, int n) {
        std::string s;
        for (int i = 0; i < n; ++i) s += static_cast<char>(v.character(x + i, y));
        return s;
    };
    auto fg = [&](int x, int y) { return v.attribute(x, y) & 0x0F; };
    auto bg = [&](int x, int y) { return (v.attribute(x, y) >> 4) & 0x07; };

    EXPECT_EQ(v.character(27, 2), frameChars::topLeft);
    EXPECT_EQ(v.character(53, 4), frameChars::bottomRight);
    EXPECT_EQ(v.character(53, 3), frameChars::vertical);
    EXPECT_EQ(text(28, 3, 22), "  SENSORS CALIBRATION ");
    for (int x = 27; x <= 53; ++x) EXPECT_EQ(bg(x, 3), magenta) << x;
    for (int x = 28; x <= 49; ++x) EXPECT_EQ(fg(x, 3), white) << x;
    EXPECT_EQ(bg(26, 3), blue);
    EXPECT_EQ(text(20, 7, 49), "SENSOR               SPAN         V.N.C      V.C.");
    EXPECT_EQ(fg(20, 7), yellow);
    EXPECT_EQ(text(1, 25, 80), " F1-MAIN MENU      F2-HELP              F3-MODIFY" + std::string(31, ' '));
    for (int x = 1; x <= 80; ++x) EXPECT_EQ(bg(x, 25), lightGrey) << x;
    for (int x : {2, 4, 20, 22, 41, 43}) EXPECT_EQ(fg(x, 25), red) << x;
    for (int x : {5, 13, 23, 26, 44, 49}) EXPECT_EQ(fg(x, 25), black) << x;
    // The installed spans of 1; the values of the simulated sensors.
    const char* const values[8] = {"5.00", "0.00", "0.00", "0.00", "19.00", "20.00", "20.50", "22.40"};
    for (int r = 1; r <= 8; ++r) {
        SCOPED_TRACE(r);
        const int line = r + 10;
        EXPECT_EQ(text(10, line, 25), labels[r - 1]);
        EXPECT_EQ(fg(10, line), white);
        EXPECT_EQ(bg(10, line), blue);
        EXPECT_EQ(text(41, line, 2), "1 ");
        EXPECT_EQ(fg(41, line), yellow);
        const std::string value = std::string(values[r - 1]) + "  ";
        EXPECT_EQ(text(54, line, static_cast<int>(value.size())), value);
        EXPECT_EQ(text(65, line, static_cast<int>(value.size())), value);
        EXPECT_EQ(fg(54, line), yellow);
        EXPECT_EQ(fg(65, line), yellow);
        EXPECT_EQ(bg(65, line), blue);
        // Before the first pass the value columns are empty.
        EXPECT_EQ(first.character(54, line), ' ');
    }
    EXPECT_EQ(v.character(10, 15 /* OIL */ ) , 'O');
    EXPECT_EQ(v.character(27, 15), 0xA7);
    EXPECT_FALSE(textState().cursorVisible);
}

// V.N.C is the reading without the span, V.C. with it: a span of 1 shows
// the same, 1.05 five per cent more, a span that is no number 0.
TEST(SensorsCalibration, ValuesWithoutAndWithTheSpans) {
    CalibrationBench c(sensorsBench());
    writeBytes("SPAN.DAT", spanFile({"1.05", "1", "1.05", " 1 ", "1", "1.05", "1", "1.05"}));
    c.model().setOutput(Valve::V2, true);  // V2 and V3: 6000 l/h through the meters, losses of 1.5, 1.4, 1.6 mbar
    c.model().setOutput(Valve::V3, true);
    Operator op({"x", "y", f(1)});
    std::vector<std::string> vnc, vc;
    op.look = [&](std::size_t n) {
        if (n != 2) return;
        for (int r = 1; r <= 8; ++r) {
            vnc.push_back(textAt(54, r + 10, 7));
            vc.push_back(textAt(65, r + 10, 7));
        }
    };
    op.attach(c.sim());
    runSensorsCalibration(c.bench());
    EXPECT_EQ(vnc, (std::vector<std::string>{"5.00   ", "1.50   ", "1.40   ", "1.60   ", "19.00  ", "20.00  ",
                                             "20.50  ", "22.40  "}));
    EXPECT_EQ(vc, (std::vector<std::string>{"5.25   ", "1.50   ", "1.47   ", "0.00   ", "19.00  ", "21.00  ",
                                            "20.50  ", "23.52  "}));
    EXPECT_EQ(textAt(41, 14, 4), " 1  ");
    EXPECT_EQ(c.bench().spanFactor[4], 0);
    EXPECT_DOUBLE_EQ(c.bench().spanFactor[1], 1.05);
    // The corrected values stay in the bench state after the screen.
    EXPECT_NEAR(c.bench().bellPressure(), 5.25, 0.001);
    EXPECT_NEAR(c.bench().sensorValueUncorrected[1], 5.0, 0.001);
    EXPECT_NEAR(c.bench().bellTemperature(), 21.0, 0.001);
}

// A pressure loss below its start-up zero shows negative, not 0.
TEST(SensorsCalibration, PressureLossBelowItsZeroShowsNegative) {
    CalibrationBench c(sensorsBench());
    c.model().settings().meters[0].lossZeroRaw = 0.18;  // 0.02 below the zero read at start-up
    Operator op({"x", f(1)});
    std::string shown;
    op.look = [&](std::size_t n) {
        if (n == 1) shown = textAt(54, 12, 7) + "|" + textAt(65, 12, 7);
    };
    op.attach(c.sim());
    runSensorsCalibration(c.bench());
    EXPECT_EQ(shown, "-0.05  |-0.05  ");
    EXPECT_NEAR(c.bench().pressureLoss(1), -0.0498, 0.0005);
}

// Keys other than F1, F2 (HELP, below) and F3 do nothing: ESC, other F-keys,
// arrows, and plain keys whose codes are the scan codes of F1 and F3 (';'
// and '='). F2 only writes its help lines.
// F1 lets the current pass complete, then writes SPAN.DAT and leaves.
TEST(SensorsCalibration, OnlyF1AndF3DoSomethingAndF1FinishesThePass) {
    CalibrationBench c(sensorsBench());
    const FileBytes installed = readBytes("SPAN.DAT");
    writeBytes("SPAN.DAT", spanFile({"1", "1", "1", "1", "1", "1", "1", "0.5"}));
    const FileBytes mine = readBytes("SPAN.DAT");
    std::vector<std::string> keys = {keys::esc, f(2), f(4), f(10), keys::up, keys::shiftF(1), ";", "=", keys::enter, "a"};
    keys.push_back(f(1));
    Operator op(keys);
    std::size_t commandsAtF1 = 0;
    op.look = [&](std::size_t n) {
        if (n >= 1) {
            EXPECT_EQ(textAt(41, 11, 2), "1 ") << "still monitoring at key " << n;
        }
        EXPECT_EQ(textAt(70, 23, 9), std::string(9, ' ')) << "no MODIFY at key " << n;
        EXPECT_EQ(readBytes("SPAN.DAT"), mine);
        commandsAtF1 = channelCommands(c.model());
    };
    op.attach(c.sim());
    runSensorsCalibration(c.bench());
    EXPECT_EQ(op.next, keys.size());
    EXPECT_EQ(channelCommands(c.model()) - commandsAtF1, 8u) << "the pass after F1 completed";
    EXPECT_EQ(c.model().moduleLine().sentByProgram().substr(c.model().moduleLine().sentByProgram().size() - 5),
              "#017\r");
    EXPECT_TRUE(c.sim().speaker.tones.empty());
    // SPAN.DAT written back: the same texts, a full 56-byte record.
    EXPECT_EQ(readBytes("SPAN.DAT"), mine);
    EXPECT_NE(mine, installed);
    EXPECT_EQ(textAt(65, 18, 5), "11.20");
}

// MODIFY: the hint and its tone, the walk over the span fields, no readings
// while it runs, the new factors at once; SPAN.DAT only when F1 leaves the
// screen.
TEST(SensorsCalibration, ModifyWalksTheSpansAndF1SavesThem) {
    CalibrationBench c(sensorsBench());
    const FileBytes installed = readBytes("SPAN.DAT");
    std::vector<std::string> keys;
    std::vector<int> lines;
    auto press = [&](const std::string& k, int line) {
        keys.push_back(k);
        lines.push_back(line);
    };
    press("x", 0);        // monitoring: one pass
    press(f(3), 0);       // MODIFY
    press(keys::up, 11);  // Up on row 1 stays
    press(keys::down, 11);
    press(keys::up, 12);
    press(f(2), 11);  // another key: the next row
    for (int line = 12; line <= 17; ++line) press(keys::enter, line);
    press(keys::esc + "1.05" + keys::enter, 18);  // row 8, then row 1
    press(keys::esc + "1.2" + keys::enter, 11);
    press(f(1), 12);  // F1 ends MODIFY on row 2
    press("x", 0);    // monitoring again
    press(f(1), 0);   // leaves
    Operator op(keys);
    // The keys after MODIFY come once it has dropped what was typed ahead.
    op.ready = [&](std::size_t n) { return n < keys.size() - 2 || !modifyHintShown(); };
    std::size_t commandsInModify = 0;
    bool hintBlinks = false;
    std::vector<int> seenLines;
    std::string hintAfter, spansBefore, vcAfter;
    op.look = [&](std::size_t n) {
        if (lines[n] != 0) seenLines.push_back(textState().cursorY);
        if (n == 2) {
            hintBlinks = textAt(70, 23, 9) == "F1-->EXIT" && blinkAt(70, 23) && fgAt(78, 23) == yellow &&
                         bgAt(70, 23) == blue && textState().cursorVisible;
            commandsInModify = channelCommands(c.model());
        }
        if (n == keys.size() - 3) {
            EXPECT_EQ(channelCommands(c.model()), commandsInModify) << "no readings in MODIFY";
        }
        if (n == keys.size() - 1) {
            hintAfter = textAt(70, 23, 9);
            spansBefore = textAt(41, 11, 5) + "|" + textAt(41, 18, 5);
            vcAfter = textAt(65, 11, 4) + "|" + textAt(65, 18, 5);
            EXPECT_EQ(readBytes("SPAN.DAT"), installed) << "nothing saved before F1 leaves the screen";
            EXPECT_FALSE(textState().cursorVisible);
        }
    };
    op.attach(c.sim());
    runSensorsCalibration(c.bench());
    ASSERT_EQ(op.next, keys.size());
    std::vector<int> wantLines;
    std::copy_if(lines.begin(), lines.end(), std::back_inserter(wantLines), [](int l) { return l != 0; });
    EXPECT_EQ(seenLines, wantLines);
    EXPECT_TRUE(hintBlinks);
    ASSERT_EQ(c.sim().speaker.tones.size(), 1u);
    EXPECT_EQ(c.sim().speaker.tones[0].hz, 800);
    EXPECT_EQ(c.sim().speaker.tones[0].durationUs, 50000);
    EXPECT_EQ(hintAfter, std::string(9, ' '));
    EXPECT_EQ(spansBefore, "1.2  |1.05 ");
    EXPECT_EQ(vcAfter, "6.00|23.52");
    EXPECT_DOUBLE_EQ(c.bench().spanFactor[1], 1.2);
    EXPECT_DOUBLE_EQ(c.bench().spanFactor[8], 1.05);
    EXPECT_EQ(readBytes("SPAN.DAT"), spanFile({"1.2", "1", "1", "1", "1", "1", "1", "1.05"}));
}

// A missing SPAN.DAT no longer ends the program: the box names it, the
// spans in memory are shown and F1 saves them, making the file.
TEST(SensorsCalibration, MissingSpanFileIsNamedInABoxAndTheSpansInMemoryStay) {
    CalibrationBench c;
    std::filesystem::remove("SPAN.DAT");
    c.bench().spanText[1] = "1.25";
    SettingsBoxOperator op;
    op.attach(c.sim());
    runSensorsCalibration(c.bench());
    EXPECT_NE(op.box.find("|SPAN.DAT open:                       |No such file or directory"), std::string::npos)
        << op.box;
    EXPECT_EQ(c.bench().spanText[1].str(), "1.25");
    EXPECT_EQ(readBytes("SPAN.DAT").size(), 56u);
}

// The spans typed here are the ones an automatic test then uses.
TEST(SensorsCalibration, ALaterAutomaticTestUsesTheNewSpans) {
    sim::SimSettings s = quietBench();
    AutoBench b(s);
    Operator op({f(3), keys::esc + "1.05" + keys::enter, keys::down, keys::down, keys::down, keys::down,
                 keys::esc + "1.05" + keys::enter, f(1), f(1)});
    op.ready = [&](std::size_t n) { return n < op.keys.size() - 1 || !modifyHintShown(); };
    op.attach(*b.sim);
    runSensorsCalibration(b.bench);
    Operator::detach(*b.sim);
    ASSERT_EQ(op.next, op.keys.size());

    drawTestsPanel();
    bool aborted = true, stopped = true;
    openAutomaticLog(b.bench);
    runAutomaticTest(b.bench, 1, aborted, stopped);
    closeAutomaticLog(b.bench);
    EXPECT_FALSE(aborted);
    const std::vector<std::string> lines = b.logLines();
    auto line = [&](const std::string& label) {
        for (const std::string& l : lines)
            if (l.rfind(label, 0) == 0) return l;
        return std::string("(no " + label + ")");
    };
    EXPECT_EQ(line("PRESION MEDIA GASOMETRO:= "), "PRESION MEDIA GASOMETRO:= 5.25");
    EXPECT_EQ(line("TEMPERATURA MEDIA GASOMETRO:= "), "TEMPERATURA MEDIA GASOMETRO:= 21.00");
    EXPECT_EQ(line("TEMPERATURA MEDIA ENTRADA BANCO:= "), "TEMPERATURA MEDIA ENTRADA BANCO:= 20.50");
}

// A module that stops answering: each channel waits its 200 ms and keeps its
// last values on the screen and in the bench state.
TEST(SensorsCalibration, SilentChannelsKeepTheirLastValues) {
    CalibrationBench c(sensorsBench());
    Operator op({"x", "y", "z", f(1)});
    std::vector<double> lookedAt;
    std::vector<std::string> shown;
    op.look = [&](std::size_t n) {
        lookedAt.push_back(c.sim().seconds());
        if (n == 1) c.model().settings().module01Fault = sim::ModuleFault::silent;
        if (n == 3) shown = {textAt(54, 11, 6), textAt(65, 16, 7)};
    };
    op.attach(c.sim());
    runSensorsCalibration(c.bench());
    ASSERT_EQ(lookedAt.size(), 4u);
    EXPECT_NEAR(lookedAt[3] - lookedAt[2], 8 * 0.2, 0.05) << "eight time-outs of 200 ms a pass";
    EXPECT_LT(lookedAt[1] - lookedAt[0], 0.5) << "a pass with answers is quick";
    EXPECT_EQ(shown, (std::vector<std::string>{"5.00  ", "20.00  "}));
    EXPECT_NEAR(c.bench().bellTemperature(), 20.0, 0.001);
    EXPECT_NEAR(c.bench().sensorValueUncorrected[1], 5.0, 0.001);
}

// F2 (HELP): two lines under the table say what the columns and the keys
// are; the monitoring goes on, nothing else changes.
TEST(SensorsCalibration, F2ShowsTheHelpLinesAndTheMonitoringGoesOn) {
    CalibrationBench c(sensorsBench());
    Operator op({"x", f(2), "x", f(1)});
    bool blankBefore = false;
    std::string help21, help22;
    int colour = 0;
    op.look = [&](std::size_t n) {
        if (n == 1) blankBefore = textAt(10, 21, 60) == std::string(60, ' ');
        if (n == 3) {
            help21 = textAt(10, 21, 58);
            help22 = textAt(10, 22, 62);
            colour = fgAt(10, 21) | bgAt(10, 21) << 4;
        }
    };
    op.attach(c.sim());
    runSensorsCalibration(c.bench());
    EXPECT_EQ(op.next, 4u);
    EXPECT_TRUE(blankBefore);
    EXPECT_EQ(help21, "V.N.C: THE SENSOR AS READ; V.C.: TIMES ITS SPAN (0.5 TO 2)");
    EXPECT_EQ(help22, "F3: MODIFY THE SPANS (F1 ENDS IT); F1: SAVE SPAN.DAT AND LEAVE");
    EXPECT_EQ(colour, lightCyan | blue << 4);
    EXPECT_EQ(textAt(65, 18, 5), "22.40") << "still monitoring";
}
