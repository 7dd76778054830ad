// The ELECTRONIC CALIBRATION screen: the table, the position fields, and the
// START PROCEDURE on the simulated bell and on a scripted latch.
#include "calibration/electronic_calibration.h"

#include "calibration_bench.h"
#include "hardware/counter_board.h"
#include "platform/runtime_error.h"
#include "screen/screen_kit.h"
#include "shell/screen_timeline.h"
#include "state/settings_files.h"

#include "support/settings_box.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

using namespace platform;
using platform::keys::f;

namespace {

std::string cellText(const FileBytes& bytes, std::size_t offset) {
    return std::string(reinterpret_cast<const char*>(bytes.data() + offset + 1), bytes[offset]);
}
std::vector<std::string> filePulses() {
    const FileBytes bytes = readBytes("TABLA.DAT");
    std::vector<std::string> out;
    for (std::size_t k = 1; k <= 11; ++k) out.push_back(cellText(bytes, 99 + 9 * (k - 1)));
    return out;
}
std::vector<std::string> filePositions() {
    const FileBytes bytes = readBytes("TABLA.DAT");
    std::vector<std::string> out;
    for (std::size_t k = 1; k <= 11; ++k) out.push_back(cellText(bytes, 9 * (k - 1)));
    return out;
}
std::vector<std::string> statePulses(const BenchState& bench) {
    std::vector<std::string> out;
    for (int k = 1; k <= 11; ++k) out.push_back(bench.pulsesText[k].str());
    return out;
}

const std::vector<std::string> installedPositions = {"0",   "50",  "100", "150", "200", "250",
                                                     "300", "350", "400", "450", "500"};
const std::vector<std::string> installedPulses = {"0",      "49700",  "99950",  "150100", "200050", "250100",
                                                  "300300", "350200", "400300", "450600", "500600"};

// The events that show V6 and the latch: V6 opened, the latch armed, and at
// the end V6 closed and the latch back to 0.
std::vector<std::string> letDownEvents(const MenuBench& b) {
    std::vector<std::string> out;
    for (const sim::SimEvent& e : b.sim->model.events())
        if (e.text == "V6 open" || e.text == "V6 closed" || e.text == "board 0x214 = 2" || e.text == "board 0x214 = 0")
            out.push_back(e.text);
    return out;
}
const std::vector<std::string> fullLetDown = {"V6 open", "board 0x214 = 2", "V6 closed", "board 0x214 = 0"};

}  // namespace

TEST(ElectronicCalibration, TheTableScreen) {
    CalibrationBench c;
    Operator op{{f(1)}};
    VideoMemory shown;
    int cursorColumn = 0;
    bool cursorShown = false;
    op.look = [&](std::size_t) {
        shown = video();
        cursorColumn = textState().cursorX;
        cursorShown = textState().cursorVisible;
    };
    op.attach(c.sim());
    runElectronicCalibration(c.bench());
    const VideoMemory& v = shown;
    auto text = [&](int x, int y, int n) {
        std::string s;
        for (int i = 0; i < n; ++i) s += static_cast<char>(v.character(x + i, y));
        return s;
    };
    auto fg = [&](int x, int y) { return v.attribute(x, y) & 0x0F; };
    auto bg = [&](int x, int y) { return (v.attribute(x, y) >> 4) & 0x07; };

    // Title box 26..54 x 2..4, white frame on magenta.
    EXPECT_EQ(v.character(26, 2), frameChars::topLeft);
    EXPECT_EQ(v.character(54, 2), frameChars::topRight);
    EXPECT_EQ(v.character(26, 4), frameChars::bottomLeft);
    EXPECT_EQ(v.character(54, 4), frameChars::bottomRight);
    EXPECT_EQ(v.character(26, 3), frameChars::vertical);
    EXPECT_EQ(v.character(40, 4), frameChars::horizontal);
    EXPECT_EQ(text(27, 3, 23), " ELECTRONIC CALIBRATION");
    for (int x = 26; x <= 54; ++x) {
        EXPECT_EQ(bg(x, 3), magenta) << x;
        EXPECT_EQ(fg(x, 2), white) << x;
    }
    EXPECT_EQ(fg(28, 3), white);
    EXPECT_EQ(bg(25, 3), blue);
    EXPECT_EQ(bg(55, 3), blue);
    // The heading.
    EXPECT_EQ(text(20, 7, 29), "POSITION(L.)         PULSES  ");
    EXPECT_EQ(fg(20, 7), yellow);
    EXPECT_EQ(bg(20, 7), blue);
    // The key line: light grey across, red keys, black texts.
    EXPECT_EQ(text(1, 25, 80), " F1-MAIN MENU" + std::string(6, ' ') + "F2-HELP" + std::string(13, ' ') + "ESC-ABORT" +
                                   std::string(10, ' ') + " F7-START PROCEDURE" + std::string(3, ' '));
    for (int x = 1; x <= 80; ++x) EXPECT_EQ(bg(x, 25), lightGrey) << x;
    for (int x : {2, 20, 40, 60, 62}) EXPECT_EQ(fg(x, 25), red) << x;
    for (int x : {5, 13, 23, 44, 63, 77}) EXPECT_EQ(fg(x, 25), black) << x;
    // The rows: number, position ending at column 25, count ending at 46; white on blue.
    for (int k = 1; k <= 11; ++k) {
        SCOPED_TRACE(k);
        const int line = k + 9;
        const std::string& p = installedPositions[k - 1];
        const std::string& n = installedPulses[k - 1];
        const std::string row = (k < 10 ? " " : "") + std::to_string(k) + "      " + std::string(3 - p.size(), ' ') + p +
                                "            " + std::string(9 - n.size(), ' ') + n;
        EXPECT_EQ(text(15, line, 32), row);
        EXPECT_EQ(text(1, line, 14), std::string(14, ' '));
        EXPECT_EQ(text(47, line, 34), std::string(34, ' '));
        for (int x = 15; x <= 46; ++x) {
            EXPECT_EQ(fg(x, line), white) << x;
            EXPECT_EQ(bg(x, line), blue) << x;
        }
    }
    EXPECT_EQ(bg(1, 1), blue);
    EXPECT_EQ(bg(80, 24), blue);
    // The cursor on the first position, which ends at column 25.
    EXPECT_EQ(op.cursorLines.front(), 10);
    EXPECT_EQ(cursorColumn, 25);
    EXPECT_TRUE(cursorShown);
}

// Up on the first row stays; the 11th row is followed by the 1st; F2 moves
// on; another F-key moves on; F1 leaves. TABLA.DAT after every edit.
TEST(ElectronicCalibration, PositionFieldWalkSavesAfterEveryEdit) {
    CalibrationBench c;
    std::vector<std::string> keys;
    std::vector<int> expected;
    auto press = [&](const std::string& k, int line) {
        keys.push_back(k);
        expected.push_back(line);
    };
    press(keys::up, 10);
    press(keys::down, 10);
    press(f(2), 11);
    press(keys::up, 12);
    press(f(5), 11);
    for (int line = 12; line <= 19; ++line) press(keys::enter, line);
    press(keys::esc + "499.5" + keys::enter, 20);  // point 11 typed anew
    press(f(1), 10);                              // from the 11th row to the 1st, then leaves
    Operator op{keys};
    std::vector<std::string> positionsSeen;
    op.look = [&](std::size_t n) {
        if (n == keys.size() - 1) positionsSeen = filePositions();
    };
    op.attach(c.sim());
    runElectronicCalibration(c.bench());
    EXPECT_EQ(op.cursorLines, expected);
    EXPECT_EQ(op.next, keys.size());
    // The edit of point 11 was in the file before F1.
    std::vector<std::string> want = installedPositions;
    want[10] = "499.5";
    EXPECT_EQ(positionsSeen, want);
    EXPECT_EQ(filePositions(), want);
    EXPECT_EQ(filePulses(), installedPulses);
    EXPECT_EQ(c.bench().positionText[11].str(), "499.5");
    EXPECT_EQ(textState().windowX1, 1);
}

// The position field ends at column 25 whatever its length; a decimal point
// is taken, a minus is not, at most six characters.
TEST(ElectronicCalibration, PositionFieldRules) {
    CalibrationBench c;
    Operator op{{keys::esc + "-12.5.3" + keys::enter, keys::esc + "123.45" + keys::enter, f(1)}};
    std::vector<int> columns;
    op.look = [&](std::size_t) { columns.push_back(textState().cursorX); };
    op.attach(c.sim());
    runElectronicCalibration(c.bench());
    EXPECT_EQ(filePositions()[0], "12.53");
    EXPECT_EQ(filePositions()[1], "123.45");
    EXPECT_EQ((std::vector<int>{25, 24, 23}), columns);  // "0", "50", "100" end at column 25
    EXPECT_EQ(textAt(24, 11, 6), "123.45");
}

// A missing TABLA.DAT no longer ends the program: the box names it, the
// table in memory is shown and F1 saves it, making the file.
TEST(ElectronicCalibration, MissingTableIsNamedInABoxAndTheTableInMemoryStays) {
    CalibrationBench c;
    std::filesystem::remove("TABLA.DAT");
    const auto table = c.bench().pulsesText;
    SettingsBoxOperator op;
    op.attach(c.sim());
    runElectronicCalibration(c.bench());
    EXPECT_NE(op.box.find("|TABLA.DAT open:                      |No such file or directory"), std::string::npos)
        << op.box;
    EXPECT_TRUE(c.bench().pulsesText == table);
    EXPECT_EQ(readBytes("TABLA.DAT").size(), 198u);
}

// START PROCEDURE on a simulated bell whose scale is not the installed
// table's: the bell is filled and zero-adjusted, let down through V6, and
// each 50-litre mark recorded; after Y the bell volume and the flow rate
// follow the bell at once.
TEST(ElectronicCalibration, RecordsTheSimulatedBellsMarks) {
    sim::SimSettings s = unevenBell();
    s.startLitres = 320;  // part way down: the procedure fills it first
    s.ventFlow = 30000;   // and lets it down fast
    CalibrationBench c(s);
    sim::BenchModel& m = c.model();
    loadCalibrationTable(c.bench().positionText, c.bench().pulsesText);
    m.setBellLevel(275);
    double volume = 0;
    readBellVolume(c.bench(), volume);
    EXPECT_GT(std::fabs(volume - 275), 0.6) << "the installed table does not fit this bell";

    std::vector<std::string> duringRecording;
    bool questionSeen = false;
    Operator op{{f(7), "Y"}};
    op.ready = [](std::size_t n) { return n == 0 || validationAsked(); };
    op.look = [&](std::size_t n) {
        if (n != 1) return;
        questionSeen = textAt(15, 22, 44) == "DO YOU WANT TO VALIDATE THESE RESULTS (Y/N)?" && fgAt(15, 22) == cyan &&
                       bgAt(15, 22) == blue;
        for (int k = 1; k <= 11; ++k) {
            duringRecording.push_back(textAt(38, k + 9, 9));
            EXPECT_EQ(fgAt(46, k + 9), yellow) << k;
        }
        EXPECT_FALSE(textState().cursorVisible);
        EXPECT_EQ(c.bench().pulsesText[2].str(), "49700") << "nothing reaches the table before Y";
    };
    m.setBellLevel(320);
    op.attach(c.sim());
    runElectronicCalibration(c.bench());
    EXPECT_EQ(op.next, 2u);
    EXPECT_TRUE(questionSeen);

    std::vector<std::string> want;
    for (int k = 1; k <= 11; ++k) want.push_back(std::to_string(std::lround(std::floor(m.scale().pointCounts(k)))));
    EXPECT_NE(want, installedPulses);
    EXPECT_EQ(statePulses(c.bench()), want);
    EXPECT_EQ(filePulses(), want);
    EXPECT_EQ(filePositions(), installedPositions);
    for (int k = 1; k <= 11; ++k) {
        SCOPED_TRACE(k);
        const std::string& n = want[k - 1];
        EXPECT_EQ(duringRecording[k - 1], std::string(9 - n.size(), ' ') + n);
        EXPECT_EQ(textAt(38, k + 9, 9), std::string(9 - n.size(), ' ') + n);
        EXPECT_EQ(fgAt(46, k + 9), cyan);
    }
    EXPECT_EQ(textAt(15, 22, 44), "DO YOU WANT TO VALIDATE THESE RESULTS (Y/N)?");

    // Filled, zero-adjusted, then V6 and the latch; V6 closed and the latch
    // off after the answer.
    EXPECT_TRUE(c.b.firstEvent("V1 open"));
    EXPECT_TRUE(c.b.firstEvent("bell counter zeroed at the mark"));
    EXPECT_EQ(letDownEvents(c.b), (std::vector<std::string>{"V6 open", "V6 closed", "V6 open", "board 0x214 = 2",
                                                           "V6 closed", "board 0x214 = 0"}));
    EXPECT_FALSE(m.valveOpen(Valve::V6));
    EXPECT_FALSE(textState().cursorVisible);

    // The new table at once, without reloading anything.
    m.setBellLevel(275);
    readBellVolume(c.bench(), volume);
    EXPECT_NEAR(volume, 275, 0.002);
    m.setBellLevel(100);
    m.settings().ventFlow = 6000;
    m.setOutput(Valve::V6, true);  // V6: 6000 l/h
    c.sim().run(8.5);  // two gates of the flow counter: the one held began after V6 opened
    double flow = 0;
    readFlowRate(c.bench(), flow);
    EXPECT_NEAR(flow, 6000, 2);
    c.bench().pulsesText = {};
    loadCalibrationTable(c.bench().positionText, c.bench().pulsesText);
    readFlowRate(c.bench(), flow);
    EXPECT_NEAR(flow, 6000, 2);
    for (int k = 1; k <= 11; ++k) c.bench().pulsesText[k] = installedPulses[k - 1];
    readFlowRate(c.bench(), flow);
    EXPECT_GT(std::fabs(flow - 6000), 20) << "the installed table's flow is off on this bell";
}

// ESC while the bell goes down leaves the table as it was; V6 is closed and
// the latch set back to 0.
TEST(ElectronicCalibration, EscDuringTheRecordingLeavesTheTable) {
    CalibrationBench c(unevenBell());  // a full bell: no filling
    sim::BenchModel& m = c.model();
    Operator op{{f(7)}};
    op.attach(c.sim());
    ScreenTimeline later(c.sim().clock);
    later.at(100'000'000, [&] { c.sim().type(keys::esc); });  // between the 150 L and 200 L marks
    runElectronicCalibration(c.bench());
    EXPECT_NEAR(m.bellLitres(), 160, 5);
    for (int k = 2; k <= 4; ++k) {
        const std::string n = std::to_string(std::lround(std::floor(m.scale().pointCounts(k))));
        EXPECT_EQ(textAt(38, k + 9, 9), std::string(9 - n.size(), ' ') + n) << "point " << k << " was shown";
        EXPECT_EQ(fgAt(46, k + 9), yellow);
    }
    EXPECT_EQ(textAt(38, 14, 9), "   200050") << "point 5 was not reached";
    EXPECT_FALSE(validationAsked());
    EXPECT_EQ(statePulses(c.bench()), installedPulses);
    EXPECT_EQ(filePulses(), installedPulses);
    EXPECT_EQ(std::filesystem::file_size("TABLA.DAT"), 198u);
    EXPECT_EQ(letDownEvents(c.b), fullLetDown);
    EXPECT_FALSE(m.valveOpen(Valve::V6));
}

// Only ESC ends the recording: an extended key whose scan code is 27 (Alt+])
// is read whole, and the bell goes on down to the eleventh point.
TEST(ElectronicCalibration, AnExtendedKeyWithScanCode27DuringTheRecordingIsNoEsc) {
    CalibrationBench c(unevenBell());  // a full bell: no filling
    Operator op{{f(7), "N"}};
    op.ready = [](std::size_t n) { return n == 0 || validationAsked(); };
    op.attach(c.sim());
    ScreenTimeline later(c.sim().clock);
    later.at(100'000'000, [&] { c.sim().type(std::string("\0\x1b", 2)); });  // between the 150 L and 200 L marks
    runElectronicCalibration(c.bench());
    EXPECT_TRUE(validationAsked()) << "the recording was left before its eleventh point";
    EXPECT_EQ(op.next, 2u);
    EXPECT_TRUE(c.sim().keyboard.empty());
    EXPECT_EQ(letDownEvents(c.b), fullLetDown);
    EXPECT_FALSE(c.model().valveOpen(Valve::V6));
}

// N at the question leaves the table as it was; keys that are no answer are
// ignored (the Up arrow's scan code is H, Shift+F6's is Y).
TEST(ElectronicCalibration, NAtTheQuestionLeavesTheTable) {
    for (const std::string& answer : {"x" + keys::up + keys::shiftF(6) + keys::enter + keys::esc + "N", std::string("n")}) {
        CalibrationBench c;
        std::vector<std::uint32_t> latch;
        for (std::uint32_t k = 0; k <= 11; ++k) latch.push_back(8388608 + 5000 * k);
        ScriptedLatch scripted(c.model(), latch);
        Operator op{{f(7), answer}};
        op.ready = [](std::size_t n) { return n == 0 || validationAsked(); };
        op.attach(c.sim());
        runElectronicCalibration(c.bench());
        EXPECT_TRUE(validationAsked());
        EXPECT_EQ(fgAt(15, 22), cyan);
        EXPECT_EQ(statePulses(c.bench()), installedPulses);
        EXPECT_EQ(filePulses(), installedPulses);
        EXPECT_EQ(letDownEvents(c.b), fullLetDown);
        EXPECT_FALSE(c.model().valveOpen(Valve::V6));
        EXPECT_TRUE(c.sim().keyboard.empty());
        EXPECT_EQ(fgAt(46, 20), yellow) << "the recorded counts stay shown in yellow";
    }
}

// The latch figures: an advance of exactly 2000 counts records nothing and
// 2001 the next point; 8388608 + 12345 is recorded as 12345; a latch below
// 8388608 gives a count with a minus sign. Point 1 is always 0.
TEST(ElectronicCalibration, LatchAdvancesAndCountsFromTheZero) {
    constexpr std::uint32_t z = 8388608;
    struct Case {
        const char* name;
        std::vector<std::uint32_t> latch;  // one value a second from the arming
        std::vector<std::string> recorded;
    } cases[] = {
        {"2000 records nothing, 2001 does",
         {z, z + 2000, z + 2001, z + 4001, z + 4002, z + 12345, z + 20000, z + 30000, z + 40000, z + 50000,
          z + 60000, z + 70000, z + 80000},
         {"0", "2001", "4002", "12345", "20000", "30000", "40000", "50000", "60000", "70000", "80000"}},
        {"below the zero",
         {z - 30000, z - 25000, z - 22001, z - 19000, z - 15000, z - 9000, z - 2001, z - 1, z + 4000, z + 7000,
          z + 9001, z + 12000},
         {"0", "-25000", "-22001", "-19000", "-15000", "-9000", "-2001", "4000", "7000", "9001", "12000"}},
    };
    for (const Case& cs : cases) {
        SCOPED_TRACE(cs.name);
        CalibrationBench c;
        ScriptedLatch latch(c.model(), cs.latch);
        Operator op{{f(7), "Y"}};
        op.ready = [](std::size_t n) { return n == 0 || validationAsked(); };
        op.attach(c.sim());
        runElectronicCalibration(c.bench());
        EXPECT_EQ(statePulses(c.bench()), cs.recorded);
        EXPECT_EQ(filePulses(), cs.recorded);
        for (int k = 1; k <= 11; ++k) {
            const std::string& n = cs.recorded[k - 1];
            EXPECT_EQ(textAt(38, k + 9, 9), std::string(9 - n.size(), ' ') + n) << k;
        }
        EXPECT_EQ(letDownEvents(c.b), fullLetDown);
    }
}

// A latch that stops short of the eleventh point (the bell at the bottom of
// its travel): the recording waits for ESC, with no time limit of its own.
TEST(ElectronicCalibration, LatchThatStopsWaitsForEsc) {
    constexpr std::uint32_t z = 8388608;
    CalibrationBench c;
    ScriptedLatch latch(c.model(), {z, z + 5000, z + 10000});
    Operator op{{f(7)}};
    op.attach(c.sim());
    ScreenTimeline later(c.sim().clock);
    later.at(120'000'000, [&] { c.sim().type("Y" + keys::esc); });
    runElectronicCalibration(c.bench());
    EXPECT_GE(c.sim().seconds(), 120);
    EXPECT_EQ(textAt(38, 12, 9), "    10000");
    EXPECT_EQ(textAt(38, 13, 9), "   150100") << "the old count is still shown";
    EXPECT_NE(textAt(15, 22, 8), "DO YOU W");
    EXPECT_EQ(statePulses(c.bench()), installedPulses);
    EXPECT_EQ(letDownEvents(c.b), fullLetDown);
}

// F2 (HELP): two lines under the table; the walk goes on to the next row as
// before.
TEST(ElectronicCalibration, F2ShowsTheHelpLinesUnderTheTable) {
    CalibrationBench c;
    Operator op{{keys::enter, f(2), f(1)}};
    std::string before, help23, help24;
    int colour = 0;
    op.look = [&](std::size_t n) {
        if (n == 1) before = textAt(15, 23, 62);
        if (n == 2) {
            help23 = textAt(15, 23, 60);
            help24 = textAt(15, 24, 62);
            colour = fgAt(15, 23) | bgAt(15, 23) << 4;
        }
    };
    op.attach(c.sim());
    runElectronicCalibration(c.bench());
    EXPECT_EQ(op.cursorLines, (std::vector<int>{10, 11, 12}));
    EXPECT_EQ(before, std::string(62, ' '));
    EXPECT_EQ(help23, "TYPE EACH POINT'S POSITION IN LITRES (0 TO 500); ENTER: NEXT");
    EXPECT_EQ(help24, "F7: FILL, LET DOWN AND COUNT THE 11 POINTS; F1: SAVE AND LEAVE");
    EXPECT_EQ(colour, lightCyan | blue << 4);
}
