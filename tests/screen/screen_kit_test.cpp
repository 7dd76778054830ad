// The drawing helpers on the headless console: frame, shadowed box, cursor
// switch, tones, and the saved screen with its header.
#include "screen/screen_kit.h"

#include "support/sim_platform.h"

#include <gtest/gtest.h>

using namespace platform;

namespace {

// Every cell gets a different character and attribute, blinking ones among them.
void fillPattern() {
    for (int y = 1; y <= screenLines; ++y)
        for (int x = 1; x <= screenColumns; ++x) {
            // Characters run from 32 to 231 and attributes wrap at 256: cell (1,1) gets character
            // 42 and attribute 12, while (80,25) gets attribute 355 % 256 = 99. Attributes of 128
            // and more carry the blink bit, so a copy that dropped it would show.
            video().character(x, y) = static_cast<std::uint8_t>(32 + (x * 7 + y * 3) % 200);
            video().attribute(x, y) = static_cast<std::uint8_t>((x + y * 11) % 256);
        }
}

// Puts a known background under a drawing, so that each cell a helper touches stands out. The
// cells are written straight into video memory, which moves no cursor and cannot scroll. The
// window and the current colours are reset as well, because the helpers under test work from them.
void fillDots() {
    fullScreenWindow();
    textBackground(blue);
    textColor(lightGrey);
    for (int y = 1; y <= screenLines; ++y)
        for (int x = 1; x <= screenColumns; ++x) {
            video().character(x, y) = '.';
            video().attribute(x, y) = 0x17;
        }
}

// Character and attribute must both match, so a cell that was only recoloured no longer counts as
// a dot.
bool isDot(int x, int y) { return screenChar(x, y) == '.' && screenAttr(x, y) == 0x17; }

}  // namespace

TEST(ScreenKit, FrameCornersAndEdges) {
    SimPlatform sim;
    fillDots();
    drawFrame(30, 2, 50, 4, white, magenta);
    EXPECT_EQ(screenChar(30, 2), 201);
    EXPECT_EQ(screenChar(50, 2), 187);
    EXPECT_EQ(screenChar(30, 4), 200);
    EXPECT_EQ(screenChar(50, 4), 188);
    // Starts and stops one column inside the corners, which have their own characters.
    for (int x = 31; x <= 49; ++x) {
        EXPECT_EQ(screenChar(x, 2), 205) << x;
        EXPECT_EQ(screenChar(x, 4), 205) << x;
        EXPECT_TRUE(isDot(x, 3)) << "interior untouched at " << x;
    }
    EXPECT_EQ(screenChar(30, 3), 186);
    EXPECT_EQ(screenChar(50, 3), 186);
    for (int x = 30; x <= 50; ++x)
        for (int y : {2, 4}) {
            EXPECT_EQ(fgAt(x, y), white);
            EXPECT_EQ(bgAt(x, y), magenta);
        }
    // Together with the loop over the columns below, this walks the ring of cells just outside the
    // frame, where an off-by-one in either direction would leave a mark.
    for (int y = 1; y <= 5; ++y) {
        EXPECT_TRUE(isDot(29, y));
        EXPECT_TRUE(isDot(51, y));
    }
    for (int x = 29; x <= 51; ++x) {
        EXPECT_TRUE(isDot(x, 1));
        EXPECT_TRUE(isDot(x, 5));
    }
    // The two colours stay set.
    EXPECT_EQ(textState().textAttr, white | (magenta << 4));
}

TEST(ScreenKit, FrameWithoutInnerCellsHasOnlyCorners) {
    SimPlatform sim;
    fillDots();
    // Two columns by two lines leave no room between the corners, so the edges must come out with
    // length zero instead of overwriting a corner or a neighbour.
    drawFrame(10, 10, 11, 11, yellow, red);
    EXPECT_EQ(screenChar(10, 10), 201);
    EXPECT_EQ(screenChar(11, 10), 187);
    EXPECT_EQ(screenChar(10, 11), 200);
    EXPECT_EQ(screenChar(11, 11), 188);
    EXPECT_TRUE(isDot(12, 10));
    EXPECT_TRUE(isDot(10, 12));
    EXPECT_TRUE(isDot(9, 10));
}

TEST(ScreenKit, FramePositionsAreInTheWindowAndClippedToIt) {
    SimPlatform sim;
    fillDots();
    window(11, 6, 20, 9);
    drawFrame(2, 2, 15, 3, white, blue);  // the right part lies outside the window
    EXPECT_EQ(screenChar(12, 7), 201);
    EXPECT_EQ(screenChar(12, 8), 200);
    // The top edge runs right up to the window's last column; the cut frame gets no corner there.
    for (int x = 13; x <= 20; ++x) EXPECT_EQ(screenChar(x, 7), 205) << x;
    for (int x = 21; x <= 30; ++x) {
        EXPECT_TRUE(isDot(x, 7)) << x;
        EXPECT_TRUE(isDot(x, 8)) << x;
    }
    for (int x = 11; x <= 20; ++x) EXPECT_TRUE(isDot(x, 10)) << "nothing wrapped onto the next line";
}

TEST(ScreenKit, FrameOnTheWholeScreenDoesNotScroll) {
    SimPlatform sim;
    fillDots();
    // The bottom right corner is the last cell of the screen. An ordinary console write there
    // would move the cursor on and scroll everything up a line, losing the top edge that the next
    // checks look for.
    drawFrame(1, 1, 80, 25, white, blue);
    EXPECT_EQ(screenChar(1, 1), 201);
    EXPECT_EQ(screenChar(80, 1), 187);
    EXPECT_EQ(screenChar(1, 25), 200);
    EXPECT_EQ(screenChar(80, 25), 188);
    EXPECT_EQ(screenChar(40, 1), 205);
    EXPECT_EQ(screenChar(40, 25), 205);
    EXPECT_EQ(screenChar(1, 12), 186);
    EXPECT_EQ(screenChar(80, 12), 186);
    EXPECT_TRUE(isDot(40, 12));
}

TEST(ScreenKit, BoxWithShadow) {
    SimPlatform sim;
    fillDots();
    drawBox(25, 10, 55, 15, magenta, cyan);
    // The area checked is wider than box and shadow together, so cells that must stay dots are
    // covered on all four sides.
    for (int y = 9; y <= 17; ++y)
        for (int x = 23; x <= 59; ++x) {
            bool inBox = x >= 25 && x <= 55 && y >= 10 && y <= 15;
            bool inShadow = x >= 26 && x <= 57 && y >= 11 && y <= 16;
            bool onFrame = inBox && (x == 25 || x == 55 || y == 10 || y == 15);
            SCOPED_TRACE(testing::Message() << "column " << x << " line " << y);
            // Box and shadow overlap, so the order of these branches matters: the frame wins over
            // the interior, and the interior over the shadow.
            if (onFrame) {
                EXPECT_EQ(fgAt(x, y), magenta);
                EXPECT_EQ(bgAt(x, y), cyan);
            } else if (inBox) {
                EXPECT_EQ(screenChar(x, y), ' ');
                EXPECT_EQ(bgAt(x, y), cyan);
            } else if (inShadow) {
                EXPECT_EQ(screenChar(x, y), ' ');
                EXPECT_EQ(bgAt(x, y), black);
            } else {
                EXPECT_TRUE(isDot(x, y));
            }
        }
    EXPECT_EQ(screenChar(25, 10), 201);
    EXPECT_EQ(screenChar(55, 15), 188);
    EXPECT_EQ(screenChar(40, 10), 205);
    EXPECT_EQ(screenChar(25, 12), 186);
    // The window is left on the box: texts go at box positions and wrap at its edge.
    const TextState& t = textState();
    EXPECT_EQ(t.windowX1, 25);
    EXPECT_EQ(t.windowY1, 10);
    EXPECT_EQ(t.windowX2, 55);
    EXPECT_EQ(t.windowY2, 15);
    textColor(white);
    writeAt(4, 3, "    ENTER THE PASSWORD");
    EXPECT_EQ(textAt(28, 12, 22), "    ENTER THE PASSWORD");
    writeAt(29, 4, "ABCD");
    EXPECT_EQ(textAt(53, 13, 3), "ABC");
    EXPECT_EQ(textAt(25, 14, 1), "D");
    EXPECT_TRUE(isDot(56, 10));
    gotoXY(32, 1);  // outside the box window: ignored
    EXPECT_EQ(whereX(), 2);
    EXPECT_EQ(whereY(), 5);
}

TEST(ScreenKit, ShadowAtTheScreenEdgeIsClippedToTheScreen) {
    SimPlatform sim;
    fillDots();
    window(1, 1, 10, 3);  // a window the shadow must not fall back on
    drawBox(60, 20, 79, 25, white, red);
    EXPECT_TRUE(isDot(5, 2)) << "the previous window was cleared";
    // Column 80 is the only part of the shadow that is both on the screen and not covered by the
    // box.
    EXPECT_EQ(bgAt(80, 21), black);
    EXPECT_EQ(bgAt(80, 25), black);
    EXPECT_TRUE(isDot(60, 19));
    EXPECT_EQ(bgAt(61, 20), red);
    EXPECT_EQ(screenChar(79, 25), 188);
}

TEST(ScreenKit, SavedScreenHeaderAndCopy) {
    SimPlatform sim;
    fillPattern();
    SavedScreen slot;
    EXPECT_FALSE(slot.held());
    saveScreen(slot);
    // 80 x 25 cells of two bytes make 4000, plus 4 bytes of header. This has to be an ASSERT,
    // since the checks below index into the block.
    ASSERT_EQ(slot.block.size(), 4004u);
    // The header is two 16-bit words, low byte first; the second holds the number of screen bytes
    // that follow.
    EXPECT_EQ(slot.block[0] | (slot.block[1] << 8), 0xB800);
    EXPECT_EQ(slot.block[2] | (slot.block[3] << 8), 4000);
    EXPECT_TRUE(std::equal(video().bytes.begin(), video().bytes.end(), slot.block.begin() + 4));
}

TEST(ScreenKit, RestorePutsBackEverythingAndReleasesTheCopy) {
    SimPlatform sim;
    fillPattern();
    // 143 is 128 + 15: the blink bit on top of white.
    textColor(143);
    writeAt(6, 3, "PROGRAM ABORTED");  // blinking cells among the pattern
    const VideoMemory before = video();
    SavedScreen slot;
    saveScreen(slot);

    drawBox(25, 10, 55, 15, magenta, cyan);
    writeAt(2, 2, "in between");
    window(3, 3, 9, 9);
    gotoXY(4, 5);
    textColor(green);
    fullScreenWindow();
    gotoXY(7, 8);
    // Taken after the save and just before the restore, with cursor and colour changed in between,
    // so a restore that brought back the older state would fail the comparison.
    const TextState stateBefore = textState();

    restoreScreen(slot);
    EXPECT_TRUE(video().bytes == before.bytes);
    EXPECT_TRUE(blinkAt(6, 3));
    EXPECT_FALSE(slot.held());
    // The cursor, the window and the colours are the caller's: not restored.
    EXPECT_EQ(textState().cursorX, stateBefore.cursorX);
    EXPECT_EQ(textState().cursorY, stateBefore.cursorY);
    EXPECT_EQ(textState().textAttr, stateBefore.textAttr);

    // An empty slot restores nothing.
    writeAt(1, 1, "kept");
    // The first restore released the copy. If it were still used, the old screen would overwrite
    // the text just written.
    restoreScreen(slot);
    EXPECT_EQ(textAt(1, 1, 4), "kept");
}

TEST(ScreenKit, SavesNestThroughDifferentSlots) {
    SimPlatform sim;
    fillPattern();
    const VideoMemory first = video();
    SavedScreen outer, inner;
    saveScreen(outer);
    drawBox(10, 5, 40, 10, white, cyan);
    // drawBox leaves the window on its box, so the whole screen is selected again before the next
    // step.
    fullScreenWindow();
    const VideoMemory second = video();
    saveScreen(inner);
    drawBox(20, 8, 60, 12, white, red);
    fullScreenWindow();
    // Slots are restored in reverse order of saving: the inner one brings back the screen with the
    // first box, the outer one the bare pattern.
    restoreScreen(inner);
    EXPECT_TRUE(video().bytes == second.bytes);
    restoreScreen(outer);
    EXPECT_TRUE(video().bytes == first.bytes);
}

TEST(ScreenKit, CursorSwitch) {
    SimPlatform sim;
    // Off comes first, so that the later check for on needs a real change whatever the starting
    // state.
    setCursorVisible(false);
    EXPECT_FALSE(textState().cursorVisible);
    setCursorVisible(true);
    EXPECT_TRUE(textState().cursorVisible);
}

TEST(ScreenKit, ToneForItsTimeThenOff) {
    SimPlatform sim;
    beep(1500, 1500);
    ASSERT_EQ(sim.speaker.tones.size(), 1u);
    EXPECT_EQ(sim.speaker.tones[0].hz, 1500);
    EXPECT_EQ(sim.speaker.tones[0].startUs, 0);
    EXPECT_EQ(sim.speaker.tones[0].durationUs, 1500000);
    // The simulated clock has moved by the full 1500 ms, so beep returns only when its tone is
    // over.
    EXPECT_DOUBLE_EQ(sim.seconds(), 1.5);
}
