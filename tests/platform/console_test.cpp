/*
 * Checks writing through a text window, colour attributes and the conversion of numbers to text of
 * a given width. Window, cursor and colours are state that one call leaves for the next, so the
 * order of calls inside a test matters. The formatting functions only turn values into strings and
 * are tested without a simulated screen.
 */
#include "support/sim_platform.h"

#include <gtest/gtest.h>

using namespace platform;

TEST(Console, WritesWrapAtTheWindowEdgeAndClipOutside) {
    SimPlatform sim;
    // Five columns by three lines. Seven letters fill the first line with abcde and carry fg on to
    // the second.
    window(10, 5, 14, 7);
    textColor(yellow);
    textBackground(blue);
    clrScr();
    writeText("abcdefg");
    EXPECT_EQ(textAt(10, 5, 5), "abcde");
    EXPECT_EQ(textAt(10, 6, 5), "fg   ");
    EXPECT_EQ(fgAt(10, 6), yellow);
    EXPECT_EQ(bgAt(14, 7), blue);
    gotoXY(2, 2);
    gotoXY(6, 1);  // outside: ignored, the cursor stays
    writeText("X");
    EXPECT_EQ(textAt(11, 6, 1), "X");
    EXPECT_EQ(textAt(15, 5, 1), " ");
}

TEST(Console, BlinkingColourKeepsBackground) {
    SimPlatform sim;
    textBackground(cyan);
    // 142 is 128 + 14: the high bit asks for blinking and 14 is yellow. The background set before
    // must not be disturbed by that bit.
    textColor(142);
    writeAt(1, 1, "A");
    EXPECT_TRUE(blinkAt(1, 1));
    EXPECT_EQ(fgAt(1, 1), yellow);
    EXPECT_EQ(bgAt(1, 1), cyan);
}

// The width is a minimum: 123456.0 comes out whole although only 4 cells were asked for. Halves
// round away from zero, so 0.5 gives 1 and -2.5 gives -3.
TEST(Console, NumberFormats) {
    struct Case {
        double v;
        int w, d;
        const char* text;
    } cases[] = {{2500.5, 12, 2, "     2500.50"}, {-0.4, 6, 2, " -0.40"}, {4.98348, 0, 2, "4.98"},
                 {123456.0, 4, 1, "123456.0"},  {0.5, 0, 0, "1"},         {-2.5, 0, 0, "-3"},
                 // A negative value that rounds to zero keeps its sign.
                 {-0.004, 6, 2, " -0.00"},      {-0.001, 0, 2, "-0.00"},  {-0.04, 0, 1, "-0.0"},
                 {-0.4, 0, 0, "-0"},            {-0.005, 0, 2, "-0.01"},  {0.004, 6, 2, "  0.00"},
                 // A zero carries no sign, however it was reached.
                 {-0.0, 6, 2, "  0.00"},        {0.0, 0, 0, "0"},         {-1e-300, 0, 2, "-0.00"}};
    for (const Case& c : cases) EXPECT_EQ(formatReal(c.v, c.w, c.d), c.text) << c.v;
    EXPECT_EQ(formatInt(830), "830");
    EXPECT_EQ(formatInt(-5, 4), "  -5");
}

// Text longer than its place becomes stars filling exactly that place, while eight characters in a
// place of 8 stay. Shorter text is not padded.
TEST(Console, ValuesKeepToTheirPlaceOnScreen) {
    struct Case {
        std::string text;
        int place;
        const char* shown;
    } cases[] = {{"-40079999.0", 8, "********"}, {"12345.6", 8, "12345.6"}, {"123456.7", 8, "123456.7"},
                 {"1234567.8", 8, "********"}, {"  1.20", 6, "  1.20"},     {"12345.68", 6, "******"},
                 {"", 5, ""}};
    for (const Case& c : cases) EXPECT_EQ(fitToPlace(c.text, c.place), c.shown) << c.text;
}
