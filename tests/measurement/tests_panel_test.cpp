/*
 * Draws the tests panel on a simulated screen and reads characters and colours back cell by cell,
 * with columns and lines counted from 1. The full panel is the ground the other drawing calls work
 * on, so the tests call drawTestsPanel() before they highlight an item, write results or open the
 * box. The highlight and the results table repaint parts of that panel, while the box has to give
 * the screen back as it was. SimPlatform comes first in each test because it supplies the screen,
 * clock and speaker that the calls use.
 */
#include "measurement/tests_panel.h"
#include "shell/screen_timeline.h"
#include "support/sim_platform.h"

#include <gtest/gtest.h>

#include <string>

using namespace platform;

namespace {

// One name in the footer, without its key label. The item is the number highlightTestsMenuItem()
// takes, and column and line give the cell of the first letter.
struct FooterText {
    int item;
    std::string text;
    int column, line;
};
// Both the layout test and the highlight test read this table, so a name that moves on the panel
// is changed here once.
const FooterText footer[] = {
    {1, "METERS DATA", 5, 23},        {2, "TESTS DATA", 5, 24},        {3, "F.RATE ADJUST", 5, 25},
    {4, "AUTOMATIC TESTS", 25, 23},   {5, "FILLING GASOMETER", 25, 24}, {6, "PRINTING & STORAGE", 25, 25},
    {7, "LEAKAGE TEST", 50, 23},      {8, "DELETING TESTS", 50, 24},    {9, "MANUAL TESTS", 50, 25},
    {0, "EXIT", 72, 23},
};

// Checks every cell from column to column + length - 1 on one line, blanks included, so a gap in a
// coloured band is found as well as a wrong letter colour.
void expectColours(int column, int line, int length, int fg, int bg) {
    for (int x = column; x < column + length; ++x) {
        EXPECT_EQ(fgAt(x, line), fg) << "colour at " << x << "," << line;
        EXPECT_EQ(bgAt(x, line), bg) << "background at " << x << "," << line;
    }
}

}  // namespace

TEST(TestsPanel, DrawsBandsLabelsTitleHeaderAndFooter) {
    SimPlatform sim;
    drawTestsPanel();

    // Bands: cyan top, grey header, magenta error columns on blue, grey footer.
    EXPECT_EQ(bgAt(1, 1), cyan);
    EXPECT_EQ(bgAt(80, 3), cyan);
    EXPECT_EQ(bgAt(60, 1), cyan);
    EXPECT_EQ(bgAt(1, 9), lightGrey);
    EXPECT_EQ(bgAt(80, 10), lightGrey);
    // Columns 4 and 5, then 26 and 27, straddle the two edges of the magenta block, so a block one
    // cell too wide or too narrow fails.
    EXPECT_EQ(bgAt(4, 11), blue);
    EXPECT_EQ(bgAt(5, 11), magenta);
    EXPECT_EQ(bgAt(26, 22), magenta);
    EXPECT_EQ(bgAt(27, 22), blue);
    EXPECT_EQ(bgAt(80, 20), blue);

    // The sign is one byte, so it fills one cell and the widths below count it as one. It is kept
    // apart from the C that follows because a hex escape takes in every hex digit after it, and C
    // is one.
    const std::string deg = "\xA7";
    EXPECT_EQ(textAt(1, 6, 71), " Temp.Oil (" + deg + "C)..:         Tem.Gasometer(" + deg +
                                    "C):          Temp.IN(" + deg + "C).....:");
    EXPECT_EQ(textAt(1, 7, 71), " Temp.Out(" + deg + "C)...:         P.Gasometer(mbar):          P.loss1(mbar)...:");
    EXPECT_EQ(textAt(1, 8, 71), " P.loss2(mbar)..:         P.loss3(mbar)....:                           ");
    expectColours(1, 6, 71, white, cyan);
    // These two lines hold no text yet but must already be painted white on cyan across the same
    // 71 columns as the labels below them.
    for (int line : {4, 5}) {
        EXPECT_EQ(textAt(1, line, 71), std::string(71, ' '));
        expectColours(1, line, 71, white, cyan);
    }
    expectColours(1, 8, 71, white, cyan);

    // Title box: magenta on lines 1..2, frame down to line 3.
    EXPECT_EQ(textAt(33, 2, 14), "AUTOMATIC TEST");
    expectColours(33, 2, 14, white, magenta);
    EXPECT_EQ(bgAt(40, 1), magenta);
    EXPECT_EQ(screenChar(32, 1), 201);
    EXPECT_EQ(screenChar(48, 1), 187);
    EXPECT_EQ(screenChar(32, 3), 200);
    EXPECT_EQ(screenChar(48, 3), 188);
    EXPECT_EQ(screenChar(40, 3), 205);
    EXPECT_EQ(bgAt(40, 3), magenta);
    EXPECT_EQ(bgAt(31, 3), cyan);

    EXPECT_EQ(textAt(1, 9, 75), "TEST           %              L/H            TEMP. " + deg + "C.           PRES. mbar");
    expectColours(1, 9, 4, brown, lightGrey);
    EXPECT_EQ(textAt(1, 10, 78), "  N.  ERR.1  ERR.2  ERR.3    F.RATE    MET1. MET2. MET3.    "
                                 "\x7FP.M1 \x7FP.M2 \x7FP.M3 ");
    expectColours(3, 10, 2, yellow, lightGrey);

    struct Label {
        std::string text;
        int column, line;
    };
    // Each label ends right before its name in the footer table: F1- at column 2 fills cells 2 to
    // 4 and METERS DATA starts at 5. Red labels beside black names show that the two are painted
    // separately.
    for (const Label& l : {Label{"F1-", 2, 23}, Label{"F4-", 22, 23}, Label{"F7-", 47, 23}, Label{"ESC-", 68, 23},
                           Label{"F2-", 2, 24}, Label{"F5-", 22, 24}, Label{"F8-", 47, 24}, Label{"F3-", 2, 25},
                           Label{"F6-", 22, 25}, Label{"F9-", 47, 25}}) {
        EXPECT_EQ(textAt(l.column, l.line, static_cast<int>(l.text.size())), l.text);
        expectColours(l.column, l.line, static_cast<int>(l.text.size()), red, lightGrey);
    }
    for (const FooterText& f : footer) {
        EXPECT_EQ(textAt(f.column, f.line, static_cast<int>(f.text.size())), f.text);
        expectColours(f.column, f.line, static_cast<int>(f.text.size()), black, lightGrey);
    }
    EXPECT_EQ(bgAt(80, 25), lightGrey);

    // Left for the caller: whole screen, yellow on blue.
    EXPECT_EQ(textState().windowX1, 1);
    EXPECT_EQ(textState().windowY2, 25);
    // The attribute holds the foreground in its low four bits and the background from bit 4
    // upwards.
    EXPECT_EQ(textState().textAttr, yellow | (blue << 4));
}

// The panel is redrawn for each item, so every round starts from black names and a highlight left
// over from the round before cannot hide a fault.
TEST(TestsPanel, HighlightsOneItemInYellowAndZeroTurnsAllBackToBlack) {
    SimPlatform sim;
    for (int n = 1; n <= 9; ++n) {
        drawTestsPanel();
        highlightTestsMenuItem(n);
        for (const FooterText& f : footer) {
            int expected = f.item == n ? yellow : black;
            EXPECT_EQ(fgAt(f.column, f.line), expected) << "item " << f.item << " with highlight " << n;
            // The last letter is checked too, because a repaint that is too short would leave the
            // end of the name in the old colour. For item 1 that is column 5 + 11 - 1 = 15.
            EXPECT_EQ(fgAt(f.column + static_cast<int>(f.text.size()) - 1, f.line), expected);
            EXPECT_EQ(bgAt(f.column, f.line), lightGrey);
        }
        // Item 0 is EXIT in the table, yet 0 passed here highlights nothing: EXIT has to be black
        // like the rest.
        highlightTestsMenuItem(0);
        for (const FooterText& f : footer) EXPECT_EQ(fgAt(f.column, f.line), black) << "item " << f.item;
        // Repainting a name must not leave a smaller text window behind, or later writes would
        // land in the wrong place.
        EXPECT_EQ(textState().windowY1, 1);
        EXPECT_EQ(textState().windowX2, 80);
    }
}

// The same error can be judged differently by test number: 2.50 is yellow in test 1, above the
// maximum of 2, but white in test 3, within the tolerance of 3. A value equal to its limit is
// still inside.
TEST(TestsPanel, ResultsTableColoursTests1And2ByTheLimitsAndTest3ByTheToleranceForEveryMeter) {
    SimPlatform sim;
    struct Case {
        int test;
        double error;
        std::string shown;
        int colour;
    };
    // Maximum 2, minimum -2, tolerance 3: the pair judges tests 1 and 2, the
    // tolerance test 3, whichever meter the error is of.
    const Case cases[] = {
        {1, 2.00, "  2.00", white},  {1, -2.00, " -2.00", white}, {1, 2.01, "  2.01", yellow},
        {2, -2.01, " -2.01", yellow}, {2, 3.00, "  3.00", yellow}, {1, 2.50, "  2.50", yellow},
        {3, 3.00, "  3.00", white},   {3, -3.00, " -3.00", white}, {3, -3.01, " -3.01", yellow},
        {3, 2.50, "  2.50", white},   {3, 3.01, "  3.01", yellow}, {2, 0.00, "  0.00", white},
        // A figure too wide for its place (a damaged file) keeps to its 7
        // cells, up to the next meter's column; -100.00 still fits.
        {1, 12345.678, "******", yellow}, {3, -40079999.0, "******", yellow}, {2, -100.0, "-100.0", yellow},
        // A meter without a result shows no figure, whatever the limits.
        {1, noResultError, "  --- ", white}, {3, noResultError, "  --- ", white},
    };
    for (const Case& c : cases) {
        for (int meter = 1; meter <= 3; ++meter) {
            drawTestsPanel();
            BenchState bench;
            bench.testData.maxErrorText = "2";
            bench.testData.minErrorText = "-2";
            bench.testData.toleranceText = "3";
            // A mean flow rate marks the test as having a result. Without it the row would not be
            // written and there would be no figure to check.
            bench.meanFlowRate[c.test] = 1000;
            // The other two meters get 0, so a colour outside the limits can come only from the
            // meter under test.
            for (int m = 1; m <= 3; ++m) bench.meterError[c.test][m] = 0;
            bench.meterError[c.test][meter] = c.error;
            showResultsTable(bench);
            const int column = 5 + 7 * (meter - 1);
            // Only six of the seven cells are compared, which is why -100.00 appears in the table
            // as -100.0.
            EXPECT_EQ(textAt(column, c.test + 11, 6), c.shown) << "test " << c.test << " meter " << meter;
            expectColours(column, c.test + 11, 6, c.colour, magenta);
            EXPECT_EQ(textAt(26, c.test + 11, 3), "   ") << "a figure ran past its place";
        }
    }
}

TEST(TestsPanel, ResultsTableWritesOnlyTestsThatHaveAResult) {
    SimPlatform sim;
    BenchState bench;
    drawTestsPanel();
    // Stands in the row of test 2, which gets errors but no flow rate, and must survive the call
    // untouched.
    writeAt(5, 13, "old row of test 2");
    bench.meanFlowRate[1] = 6000;
    bench.meanFlowRate[3] = 60;
    // Every cell gets its own value, such as 3.20 for test 3 and meter 2, so swapped indices would
    // show.
    for (int t = 1; t <= 3; ++t)
        for (int m = 1; m <= 3; ++m) bench.meterError[t][m] = t + m / 10.0;
    showResultsTable(bench);
    EXPECT_EQ(textAt(5, 12, 21), "  1.10   1.20   1.30 ");
    EXPECT_EQ(textAt(5, 13, 17), "old row of test 2");
    EXPECT_EQ(textAt(5, 14, 21), "  3.10   3.20   3.30 ");
    // Limits that are not numbers read as 0: every non-zero error is outside.
    EXPECT_EQ(fgAt(5, 12), yellow);
}

TEST(TestsPanel, BenchNotReadyBoxForFourSecondsWithToneThenScreenBack) {
    SimPlatform sim;
    ScreenTimeline timeline(sim.clock);
    drawTestsPanel();
    // A copy of the whole screen memory, compared byte for byte once the box has closed.
    const VideoMemory before = video();
    // Shows that the callback ran. Without it, a box that closed early would skip every check
    // inside and the test would still pass.
    bool seen = false;
    timeline.at(3'900'000, [&] {
        seen = true;
        EXPECT_EQ(textAt(28, 11, 22), " TEST BENCH NOT READY ");
        EXPECT_EQ(fgAt(28, 11), white);
        EXPECT_EQ(bgAt(28, 11), cyan);
        EXPECT_EQ(textAt(28, 13, 25), "   CLOSE THE METERS AND  ");
        EXPECT_EQ(textAt(28, 14, 25), "         TRY AGAIN       ");
        EXPECT_EQ(fgAt(31, 13), yellow);
        EXPECT_EQ(screenChar(25, 10), 201);
        EXPECT_EQ(fgAt(25, 10), magenta);
        EXPECT_EQ(bgAt(57, 16), black);  // shadow
    });
    showBenchNotReady();
    EXPECT_TRUE(seen);
    // The tone of 50,000 microseconds and the wait of 4,000,000 follow one another, so the look at
    // 3,900,000 falls while the box is still up.
    EXPECT_EQ(sim.clock.nowUs(), 4'050'000);
    ASSERT_EQ(sim.speaker.tones.size(), 1u);
    EXPECT_EQ(sim.speaker.tones[0].hz, 800);
    EXPECT_EQ(sim.speaker.tones[0].durationUs, 50'000);
    EXPECT_TRUE(video().bytes == before.bytes);
    // The saved copy of the screen has to be released too, not just drawn back.
    EXPECT_FALSE(menuScreenSave().held());
}
