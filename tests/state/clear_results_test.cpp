#include "state/clear_results.h"

#include "screen/screen_kit.h"
#include "support/sim_platform.h"

#include <gtest/gtest.h>

using namespace platform;
using platform::keys::f;

namespace {

// A screen under the box, so that the restore can be seen.
void fillScreen() {
    textColor(lightGreen);
    textBackground(black);
    for (int line = 1; line <= 25; ++line)
        for (int column = 1; column <= 80; ++column) {
            gotoXY(column, line);
            writeChar(static_cast<std::uint8_t>('A' + (column + line) % 26));
        }
}

struct BoxSeen {
    bool seen = false;
    VideoMemory cells;
    bool cursorVisible = true;
};

// Runs the confirmation with `keys` and, once they are used up, captures the
// box and presses `answer`.
bool confirmWith(SimPlatform& sim, BenchState& bench, const std::string& keys, const std::string& answer,
                 BoxSeen& box) {
    sim.type(keys);
    sim.keyboard.onIdle([&] {
        if (box.seen || !sim.keyboard.empty()) return;
        box.seen = true;
        box.cells = video();
        box.cursorVisible = textState().cursorVisible;
        sim.keyboard.type(answer, sim.clock.nowUs());
    });
    bool answerGiven = confirmDeleteResults(bench);
    sim.keyboard.onIdle({});
    return answerGiven;
}

std::string cellsText(const VideoMemory& v, int column, int line, int length) {
    std::string s;
    for (int i = 0; i < length; ++i) s += static_cast<char>(v.character(column + i, line));
    return s;
}

}  // namespace

TEST(ConfirmDeleteResults, BoxTextsColoursAndPlaces) {
    SimPlatform sim;
    BenchState bench;
    fillScreen();
    VideoMemory before = video();
    BoxSeen box;
    EXPECT_TRUE(confirmWith(sim, bench, "", "Y", box));
    ASSERT_TRUE(box.seen);
    const VideoMemory& v = box.cells;
    auto fg = [&](int c, int l) { return v.attribute(c, l) & 0x0F; };
    auto bg = [&](int c, int l) { return (v.attribute(c, l) >> 4) & 0x07; };

    // Frame on 25..55 x 10..15, yellow on cyan; shadow black to its right and below.
    EXPECT_EQ(v.character(25, 10), frameChars::topLeft);
    EXPECT_EQ(v.character(55, 10), frameChars::topRight);
    EXPECT_EQ(v.character(25, 15), frameChars::bottomLeft);
    EXPECT_EQ(v.character(55, 15), frameChars::bottomRight);
    EXPECT_EQ(fg(25, 10), yellow);
    EXPECT_EQ(bg(40, 12), cyan);
    EXPECT_EQ(bg(57, 16), black);
    EXPECT_EQ(v.character(57, 16), ' ');

    EXPECT_EQ(cellsText(v, 28, 11, 24), " DO YOU REALLY WANT TO  ");
    EXPECT_EQ(cellsText(v, 28, 13, 24), " TO DELETE ALL RESULTS? ");
    EXPECT_EQ(fg(28, 11), white);
    EXPECT_EQ(fg(51, 13), white);
    EXPECT_EQ(bg(28, 13), cyan);
    // The answer line sits on the lower frame line.
    EXPECT_EQ(cellsText(v, 31, 15, 19), std::string(1, '\xCD') + "<Y>--YES  <N>--NO" + '\xCD');
    EXPECT_EQ(fg(32, 15), red);
    EXPECT_EQ(fg(48, 15), red);
    EXPECT_FALSE(box.cursorVisible);

    // Afterwards the screen is as it was, and the slot is free again.
    EXPECT_EQ(video().bytes, before.bytes);
    EXPECT_FALSE(bench.savedScreen1.held());
    EXPECT_EQ(textState().windowX1, 1);
    EXPECT_EQ(textState().windowY2, 25);
}

TEST(ConfirmDeleteResults, OnlyYesOrNoAnswers) {
    // Extended keys whose scan codes are the codes of Y, y, N and n:
    // Shift+F6 (89 'Y'), Alt+F7 (110 'n'), keypad + (78 'N').
    const std::string ignored = keys::esc + keys::enter + f(1) + f(10) + keys::shiftF(6) + keys::altF(7) +
                                std::string("\0N", 2) + keys::up + "x1 ";
    struct Case {
        const char* answer;
        bool result;
    } cases[] = {{"Y", true}, {"y", true}, {"N", false}, {"n", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.answer);
        SimPlatform sim;
        BenchState bench;
        BoxSeen box;
        EXPECT_EQ(confirmWith(sim, bench, ignored, c.answer, box), c.result);
        EXPECT_TRUE(box.seen);  // none of the other keys ended the box
        EXPECT_TRUE(sim.keyboard.empty());
    }
}

TEST(ClearResults, ErrorsTo99Point9AndEverythingElseToZero) {
    BenchState bench;
    for (int t = 1; t <= 3; ++t) {
        bench.meanFlowRate[t] = 1000.0 * t;
        bench.bellTemperatureMean[t] = 20.5;
        for (int m = 1; m <= 3; ++m) {
            bench.meterError[t][m] = -0.4;
            bench.initialReading[t][m] = 12.0;
            bench.finalReading[t][m] = 112.0;
            bench.correctedBellVolume[t][m] = 99.6;
            bench.meterTemperature[t][m] = 21.0;
            bench.meterPressureLoss[t][m] = 1.2;
        }
    }
    bench.pressureLossHigh[2] = true;
    bench.testKind[2] = TestKind::automatic;
    bench.testConditions[2].atmosphericPressure = 1013;
    bench.testConditions[2].meterAbsolutePressure[3] = 1030;
    clearResults(bench);
    for (int t = 1; t <= 3; ++t) {
        EXPECT_EQ(bench.testKind[t], TestKind::none);
        EXPECT_EQ(bench.testConditions[t], TestConditions{});
        EXPECT_EQ(bench.meanFlowRate[t], 0);
        EXPECT_EQ(bench.bellTemperatureMean[t], 0);
        for (int m = 1; m <= 3; ++m) {
            EXPECT_DOUBLE_EQ(bench.meterError[t][m], 99.9);
            EXPECT_EQ(bench.initialReading[t][m], 0);
            EXPECT_EQ(bench.finalReading[t][m], 0);
            EXPECT_EQ(bench.correctedBellVolume[t][m], 0);
            EXPECT_EQ(bench.meterTemperature[t][m], 0);
            EXPECT_EQ(bench.meterPressureLoss[t][m], 0);
        }
    }
    EXPECT_TRUE(bench.pressureLossHigh[2]);  // not part of the reset
}
