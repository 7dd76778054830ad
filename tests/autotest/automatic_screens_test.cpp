// What the operator sees during one automatic run on the simulated bench:
// the stabilisation box and the measuring box cell by cell, their tones and
// the times between the valves; and the HIGH flags of test 3, read from the
// status inputs meter by meter.
#include "auto_bench.h"
#include "screen/screen_kit.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <regex>
#include <string>
#include <vector>

using namespace platform;

namespace {

double eventTime(AutoBench& b, const std::string& text) {
    for (const sim::SimEvent& e : b.model().events())
        if (e.text == text) return static_cast<double>(e.us) / 1e6;
    return -1;
}

// One screen line of the box (columns 24..58), with the colours of each cell.
struct BoxLine {
    std::string text;
    std::vector<int> fg, bg;
};

BoxLine boxLine(int line) {
    BoxLine l{textAt(24, line, 35), {}, {}};
    for (int c = 24; c <= 58; ++c) {
        l.fg.push_back(fgAt(c, line));
        l.bg.push_back(bgAt(c, line));
    }
    return l;
}

int fgOf(const BoxLine& l, int column) { return l.fg[static_cast<std::size_t>(column - 24)]; }
int bgOf(const BoxLine& l, int column) { return l.bg[static_cast<std::size_t>(column - 24)]; }

// A valve command waits for the module's answer and then lets the valve settle.
constexpr double valveCommand = 0.3;

const std::string vertical(1, static_cast<char>(frameChars::vertical));

TEST(AutomaticScreens, StabilisationAndMeasuringBoxesAsTheOperatorSeesThem) {
    SingleRun r{sim::SimSettings()};  // test 1: 6000 l/h, 100 L, cyclic volume 2 L, 1 mark, 60 s
    std::vector<BoxLine> stabilisation, measuring;
    std::string lastElapsedShown;
    double titleShownAt = -1;
    EveryStep look(r.b.sim->clock, [&] {
        if (textAt(30, 11, 18) == "STABILITATION TIME") {
            if (titleShownAt < 0) titleShownAt = r.b.seconds();
            lastElapsedShown = textAt(44, 14, 5);
            if (lastElapsedShown == "60   " && stabilisation.empty())
                for (int line = 11; line <= 22; ++line) stabilisation.push_back(boxLine(line));
        }
        // the first pass of the loop has shown its values
        if (measuring.empty() && textAt(26, 18, 27) == "MAX. TESTING TIME(s):126   ")
            for (int line = 11; line <= 22; ++line) measuring.push_back(boxLine(line));
    });
    r.run(1);
    ASSERT_FALSE(r.aborted);
    ASSERT_FALSE(r.stopped);

    // V2, 4 s, the test's line, 0.5 s, the box (each valve command takes
    // its own settling time on top).
    const double v2 = eventTime(r.b, "V2 open"), v3 = eventTime(r.b, "V3 open");
    EXPECT_GE(v3 - v2, 4.0 + valveCommand);
    EXPECT_LT(v3 - v2, 4.0 + valveCommand + 0.05);
    EXPECT_GE(titleShownAt - v3, 0.5 + valveCommand);
    EXPECT_LT(titleShownAt - v3, 0.5 + valveCommand + 0.05);

    // The stabilisation box at the moment it shows 60 s, and never more.
    ASSERT_EQ(stabilisation.size(), 12u);
    EXPECT_EQ(lastElapsedShown, "60   ");
    const BoxLine* s = &stabilisation[0] - 11;  // s[line]
    EXPECT_EQ(s[11].text.substr(6, 18), "STABILITATION TIME");
    EXPECT_EQ(fgOf(s[11], 30), red);
    EXPECT_EQ(bgOf(s[11], 30), cyan);
    EXPECT_EQ(s[13].text.substr(1, 27), std::string(27, ' '));
    EXPECT_EQ(s[14].text.substr(1, 27), "ACTUAL TIME(sec)..:60      ");
    EXPECT_EQ(fgOf(s[14], 25), white);
    EXPECT_EQ(fgOf(s[14], 44), yellow);
    EXPECT_EQ(s[15].text.substr(1, 21), "STABILISATION TIME:60");
    EXPECT_EQ(fgOf(s[15], 25), white);
    EXPECT_EQ(s[16].text.substr(1, 22), "PRESENT F.RATE(l/h).: ");
    EXPECT_EQ(fgOf(s[16], 25), yellow);
    EXPECT_EQ(fgOf(s[16], 47), yellow);
    EXPECT_NEAR(std::atof(s[16].text.substr(23, 6).c_str()), 6000, 60);
    EXPECT_EQ(s[16].text.substr(29, 2), "  ");
    for (int line = 12; line <= 20; ++line) {
        EXPECT_EQ(s[line].text.substr(0, 1), vertical) << line;
        EXPECT_EQ(s[line].text.substr(32, 1), vertical) << line;
        EXPECT_EQ(bgOf(s[line], 40), cyan) << line;
        EXPECT_EQ(bgOf(s[line], 57), black) << line;  // the shadow
    }
    EXPECT_EQ(static_cast<std::uint8_t>(s[11].text[0]), frameChars::topLeft);
    EXPECT_EQ(static_cast<std::uint8_t>(s[21].text[32]), frameChars::bottomRight);
    EXPECT_EQ(bgOf(s[22], 25), black);

    // The measuring box after its first pass: new title, labels at column 26,
    // the values in yellow at column 47, the frame kept.
    ASSERT_EQ(measuring.size(), 12u);
    const BoxLine* m = &measuring[0] - 11;
    EXPECT_EQ(m[11].text.substr(6, 18), " PERFORMING TEST  ");
    EXPECT_EQ(fgOf(m[11], 30), red);
    EXPECT_EQ(static_cast<std::uint8_t>(m[11].text[0]), frameChars::topLeft);
    const char* const labels[] = {"ACTUAL VOLUME(l.)...:", "ACTUAL F.RATE(l/h)..:", "METER1 PULSES.......:",
                                  "METER2 PULSES.......:", "METER3 PULSES.......:", "MAX. TESTING TIME(s):",
                                  "ACTUAL TEST TIME.(s):"};
    for (int line = 13; line <= 19; ++line) {
        EXPECT_EQ(m[line].text.substr(1, 1), " ") << line;  // column 25 cleared
        EXPECT_EQ(m[line].text.substr(2, 21), labels[line - 13]) << line;
        EXPECT_EQ(fgOf(m[line], 26), white) << line;
        EXPECT_EQ(fgOf(m[line], 47), yellow) << line;
        EXPECT_EQ(bgOf(m[line], 47), cyan) << line;
    }
    EXPECT_TRUE(std::regex_match(m[13].text.substr(23, 6), std::regex("[0-9]+\\.[0-9] *"))) << m[13].text;
    EXPECT_NEAR(std::atof(m[14].text.substr(23, 6).c_str()), 6000, 60);
    for (int line = 15; line <= 17; ++line) EXPECT_EQ(m[line].text.substr(23, 6), "51    ") << line;
    EXPECT_EQ(m[18].text.substr(23, 6), "126   ");
    EXPECT_EQ(m[19].text.substr(23, 6), "0     ");
    EXPECT_EQ(m[20].text.substr(7, 12), "<ESC> ABORT ");
    EXPECT_EQ(fgOf(m[20], 31), red);
    for (int line = 12; line <= 20; ++line) {
        EXPECT_EQ(bgOf(m[line], 25), cyan) << line;
        EXPECT_EQ(bgOf(m[line], 55), cyan) << line;
        EXPECT_EQ(m[line].text.substr(0, 1), vertical) << line;
        EXPECT_EQ(m[line].text.substr(32, 1), vertical) << line;
    }

    // One 300 ms tone at 900 Hz for each box, nothing else.
    ASSERT_EQ(r.b.sim->speaker.tones.size(), 2u);
    for (const Tone& t : r.b.sim->speaker.tones) {
        EXPECT_EQ(t.hz, 900);
        EXPECT_EQ(t.durationUs, 300'000);
    }
    // After the run the screen under the boxes is back, with the result row.
    EXPECT_NE(textAt(30, 11, 18), " PERFORMING TEST  ");
    EXPECT_EQ(textAt(2, 12, 1), "1");
}

TEST(AutomaticScreens, Test3PulsesV8AndShowsEachMetersHighFlagFromItsOwnStatusBit) {
    sim::SimSettings s;
    s.meters[2].forceHigh = true;  // meter 3's HIGH bit (status bit 6) only
    SingleRun r(s);
    r.run(3);
    const double v8open = eventTime(r.b, "V8 open"), v8closed = eventTime(r.b, "V8 closed");
    EXPECT_GE(v8closed - v8open, 0.2 + valveCommand);
    EXPECT_LT(v8closed - v8open, 0.2 + valveCommand + 0.05);
    EXPECT_LT(v8closed, eventTime(r.b, "V2 open"));
    EXPECT_FALSE(r.b.bench.pressureLossHigh[1]);
    EXPECT_FALSE(r.b.bench.pressureLossHigh[2]);
    EXPECT_TRUE(r.b.bench.pressureLossHigh[3]);
    EXPECT_EQ(textAt(61, 14, 18), "  OK    OK   HIGH ");
    EXPECT_EQ(fgAt(62, 14), white);
    EXPECT_EQ(fgAt(68, 14), white);
    EXPECT_EQ(fgAt(74, 14), red);
    EXPECT_EQ(bgAt(74, 14), blue);
    EXPECT_EQ(textAt(2, 14, 1), "3");
}

}  // namespace

namespace {

// The meters' pressure switches latch while V2 is open and the sequence reads
// them after test 3's own line has closed: a loss that passed the threshold
// in test 3, or in an earlier test with V2 open since, shows HIGH in the row
// of test 3; a switch that never tripped shows OK.
struct HighCase {
    const char* name;
    double threshold;                // mbar
    std::array<double, 3> lossAt6000;  // mbar, meters 1..3
    bool onlyTest3;                  // tests 1 and 2 left out (volume 0)
    const char* row;                 // columns 61..78 of line 14
};

void PrintTo(const HighCase& c, std::ostream* os) { *os << c.name; }

class PressureSwitches : public ::testing::TestWithParam<HighCase> {};

TEST_P(PressureSwitches, RowOfTest3ShowsTheSwitchesTheRunTripped) {
    const HighCase& c = GetParam();
    sim::SimSettings s;
    s.highLossMbar = c.threshold;
    for (std::size_t m = 0; m < 3; ++m) s.meters[m].lossAt6000 = c.lossAt6000[m];
    AutoBench b(s);
    if (c.onlyTest3) b.bench.testData.testVolumeText[1] = b.bench.testData.testVolumeText[2] = "0";
    runAutomaticSequence(b.bench);
    EXPECT_EQ(textAt(2, 14, 1), "3");
    EXPECT_EQ(textAt(61, 14, 18), c.row);
    for (int m = 1; m <= 3; ++m)
        EXPECT_EQ(fgAt(62 + 6 * (m - 1), 14), c.row[1 + 6 * (m - 1)] == 'H' ? red : white) << "meter " << m;
}

INSTANTIATE_TEST_SUITE_P(
    Losses, PressureSwitches,
    ::testing::Values(
        // At 40 l/h the losses are 0.0031, 0.0061 and 0.0033 mbar.
        HighCase{"AboveTheThresholdInTest3", 0.004, {1.5, 3.0, 1.6}, true, "  OK   HIGH   OK  "},
        HighCase{"AboveTheThresholdInTest1Only", 3.0, {1.5, 3.5, 1.6}, false, "  OK   HIGH   OK  "},
        HighCase{"NeverAboveTheThreshold", 3.0, {1.5, 2.9, 1.6}, false, "  OK    OK    OK  "}),
    [](const ::testing::TestParamInfo<HighCase>& i) { return std::string(i.param.name); });

}  // namespace
