#include "records/menu_of_test_data.h"

#include "platform/runtime_error.h"
#include "screen/screen_kit.h"
#include "state/settings_files.h"
#include "support/bench_folder.h"
#include "support/sim_platform.h"

#include "support/settings_box.h"

#include <gtest/gtest.h>

#include <functional>

using namespace platform;
using platform::keys::f;

namespace {

const char* const labels[15] = {
    "TESTING CYCLIC VOLUME (L.)..", "PULSES CYCLIC VOLUME.......:", "FLOW RATE TEST 1 (L/H).....:",
    "FLOW RATE TEST 2 (L/H).....:", "FLOW RATE TEST 3 (L/H).....:", "VOLUME TEST 1 (L/H)........:",
    "VOLUME TEST 2 (L/H)........:", "VOLUME TEST 3 (L/H)........:", "MAXIMUM ERROR TESTS 1-2....:",
    "MINIMUM ERROR TESTS 1-2....:", "ERROR TOLERANCE TEST 3(+-).:", "STABILITATION TIME TEST 1..:",
    "STABILITATION TIME TEST 2..:", "STABILITATION TIME TEST 3..:", "ATMOSPHERIC PRESSURE(mbar):",
};

// Record places (0-based cell numbers in ENSAYOS.DAT) of screen fields 1..15.
constexpr std::size_t recordPlace[15] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 17, 18, 19, 20};

// ENSAYOS.DAT by hand: the texts of screen fields 1..15, and in the preset
// places whatever an old file held there.
FileBytes testDataFile(const std::vector<std::string>& fields, const std::string& presets = "OLD") {
    FileBytes bytes(147, 0);
    for (std::size_t i = 0; i < 15; ++i) putCell(bytes, 7 * recordPlace[i], fields[i]);
    for (std::size_t p = 11; p <= 16; ++p) putCell(bytes, 7 * p, presets);
    return bytes;
}

const std::vector<std::string> demoFields = {"2",  "1", "6000", "1200", "40", "100", "50",  "10",
                                             "1.5", "-1.5", "3",  "60",   "30", "15",  "1013"};
const std::vector<std::string> emptyFields(15, "");

std::string cellText(const FileBytes& bytes, std::size_t place) {
    std::size_t o = 7 * place;
    return std::string(reinterpret_cast<const char*>(bytes.data() + o + 1), bytes[o]);
}

// Plays keys one at a time: each time the menu waits for a key, notes the
// screen line of the cursor (the field being edited) and presses the next.
struct KeyWalk {
    std::vector<int> cursorLines;
    VideoMemory firstScreen;
    bool cursorShown = false;
    int firstCursorColumn = 0;
    std::function<void(std::size_t)> look;  // before key n is typed
    void run(SimPlatform& sim, BenchState& bench, const std::vector<std::string>& keys) {
        std::size_t next = 0;
        sim.keyboard.onIdle([&] {
            if (!sim.keyboard.empty()) return;
            if (cursorLines.empty()) {
                firstScreen = video();
                cursorShown = textState().cursorVisible;
                firstCursorColumn = textState().cursorX;
            }
            cursorLines.push_back(textState().cursorY);
            if (look && next < keys.size()) look(next);
            if (next < keys.size()) sim.keyboard.type(keys[next++], sim.clock.nowUs());
        });
        editTestData(bench);
        sim.keyboard.onIdle({});
    }
};

void fillScreen() {
    textColor(lightGreen);
    textBackground(magenta);
    for (int line = 1; line <= 25; ++line) writeAt(1, line, std::string(80, static_cast<char>('a' + line)));
}

struct TestDataMenu : ::testing::Test {
    BenchFolder folder;
    SimPlatform sim{3600};
    BenchState bench;
};

}  // namespace

TEST_F(TestDataMenu, ScreenShowsLabelsValuesAndFrameOverTheOldScreen) {
    writeBytes("ENSAYOS.DAT", testDataFile(demoFields));
    fillScreen();
    VideoMemory before = video();
    KeyWalk walk;
    walk.run(sim, bench, {f(1)});
    const VideoMemory& v = walk.firstScreen;
    auto text = [&](int c, int l, int n) {
        std::string s;
        for (int i = 0; i < n; ++i) s += static_cast<char>(v.character(c + i, l));
        return s;
    };
    auto fg = [&](int c, int l) { return v.attribute(c, l) & 0x0F; };
    auto bg = [&](int c, int l) { return (v.attribute(c, l) >> 4) & 0x07; };

    // Frame 22..58 x 5..22, black on light grey, no shadow.
    EXPECT_EQ(v.character(22, 5), frameChars::topLeft);
    EXPECT_EQ(v.character(58, 5), frameChars::topRight);
    EXPECT_EQ(v.character(22, 22), frameChars::bottomLeft);
    EXPECT_EQ(v.character(58, 22), frameChars::bottomRight);
    EXPECT_EQ(v.character(22, 14), frameChars::vertical);
    EXPECT_EQ(v.character(58, 14), frameChars::vertical);
    EXPECT_EQ(v.character(30, 22), frameChars::horizontal);
    EXPECT_EQ(fg(22, 5), black);
    EXPECT_EQ(bg(58, 22), lightGrey);
    // Inside cleared to light grey.
    EXPECT_EQ(v.character(57, 6), ' ');
    EXPECT_EQ(bg(57, 6), lightGrey);
    EXPECT_EQ(bg(40, 21), lightGrey);
    // Titles on the frame.
    EXPECT_EQ(text(33, 5, 16), " TEST DATA MENU ");
    EXPECT_EQ(fg(33, 5), yellow);
    EXPECT_EQ(bg(48, 5), blue);
    EXPECT_EQ(text(43, 22, 8), "<F1>EXIT");
    EXPECT_EQ(fg(43, 22), red);
    EXPECT_EQ(bg(50, 22), lightGrey);
    // Labels in blue, values in yellow, on light grey.
    for (int i = 0; i < 15; ++i) {
        int line = 7 + i;
        SCOPED_TRACE(labels[i]);
        std::string label = labels[i];
        int n = static_cast<int>(label.size());
        EXPECT_EQ(text(23, line, n), label);
        EXPECT_EQ(fg(23, line), blue);
        EXPECT_EQ(fg(23 + n - 1, line), blue);
        EXPECT_EQ(bg(23, line), lightGrey);
        const std::string& value = demoFields[static_cast<std::size_t>(i)];
        EXPECT_EQ(text(51, line, 6), value + std::string(6 - value.size(), ' '));
        EXPECT_EQ(fg(51, line), yellow);
        EXPECT_EQ(bg(51, line), lightGrey);
    }
    // The rest of the screen stays as it was.
    for (auto [c, l] : {std::pair{21, 5}, {59, 22}, {40, 4}, {40, 23}, {1, 1}, {80, 25}}) {
        EXPECT_EQ(v.character(c, l), before.character(c, l)) << c << "," << l;
        EXPECT_EQ(v.attribute(c, l), before.attribute(c, l)) << c << "," << l;
    }
    // It opens on field 1, the cursor shown at its first cell.
    EXPECT_EQ(walk.cursorLines.front(), 7);
    EXPECT_EQ(walk.firstCursorColumn, 51);
    EXPECT_TRUE(walk.cursorShown);
}

TEST_F(TestDataMenu, FieldWalk) {
    writeBytes("ENSAYOS.DAT", testDataFile(demoFields));
    std::vector<std::string> keys;
    std::vector<int> expected = {7};  // opens on field 1
    auto press = [&](const std::string& k, int line) {
        keys.push_back(k);
        expected.push_back(line);
    };
    press(keys::up, 7);      // Up on field 1 stays
    press(keys::enter, 8);   // next
    press(f(2), 8);          // F2: the same field again
    press(keys::down, 9);    // any other key: next
    press(keys::up, 8);      // previous
    press(f(5), 9);          // another function key: next
    for (int line = 10; line <= 21; ++line) press(keys::enter, line);
    press(f(2), 21);         // F2 on field 15
    press(keys::enter, 7);   // after field 15 comes field 1
    press(keys::up, 7);
    press(f(1), 0);          // leaves
    expected.pop_back();
    KeyWalk walk;
    walk.run(sim, bench, keys);
    EXPECT_EQ(walk.cursorLines, expected);
    EXPECT_TRUE(sim.keyboard.empty());
    EXPECT_EQ(textState().windowX1, 1);
    EXPECT_EQ(textState().windowY2, 25);
}

TEST_F(TestDataMenu, F1LeavesFromAnyFieldAndWritesThePresets) {
    for (int field : {1, 8, 15}) {
        SCOPED_TRACE(field);
        writeBytes("ENSAYOS.DAT", testDataFile(demoFields, "XXXXXX"));
        std::vector<std::string> keys(static_cast<std::size_t>(field - 1), keys::enter);
        keys.push_back(f(1));
        KeyWalk walk;
        walk.run(sim, bench, keys);
        EXPECT_EQ(walk.cursorLines.back(), 6 + field);
        // The file: the same fields, the six presets in places 12..17 (offsets 77..112).
        FileBytes expected(147, 0);
        for (std::size_t i = 0; i < 15; ++i) putCell(expected, 7 * recordPlace[i], demoFields[i]);
        const char* presets[6] = {"25000", "2500", "9000", "300", "300", "15"};
        for (std::size_t p = 0; p < 6; ++p) putCell(expected, 77 + 7 * p, presets[p]);
        EXPECT_EQ(readBytes("ENSAYOS.DAT"), expected);
        EXPECT_EQ(bench.testData.presetText[1].str(), "25000");
    }
}

// What each field takes: a minus only where the table allows it, a point only
// where it is accepted, at most the field's length.
TEST_F(TestDataMenu, EachFieldTakesItsLengthPointAndMinus) {
    // Each typed text within the field's range once the editor has cut it
    // (a minus refused, the field's length): what the editor took is stored.
    struct Run {
        std::vector<std::string> typed, stored;
    } runs[] = {
        {{"-12.345", "-987", "-12345", "-12345", "-12345", "-4567", "-4567", "-4567", "-12.5", "-12.5", "-2.55", "98",
          "98", "98", "-10134"},
         {"12.34", "98", "12345", "12345", "12345", "456", "456", "456", "12.", "-12.", "2.5", "98", "98", "98",
          "1013"}},
        {{".5", ".5", ".5", ".5", ".5", ".5", ".5", ".5", ".5", ".5", ".5", "5", "5", "5", "900.5"},
         {".5", "5", "5", "5", "5", "5", "5", "5", ".5", ".5", ".5", "5", "5", "5", "900."}},
    };
    for (const Run& r : runs) {
        SCOPED_TRACE(r.typed[0]);
        writeBytes("ENSAYOS.DAT", testDataFile(emptyFields));
        std::vector<std::string> keys;
        for (int i = 0; i < 15; ++i) keys.push_back(r.typed[static_cast<std::size_t>(i)] + keys::enter);
        keys.push_back(f(1));
        KeyWalk walk;
        walk.run(sim, bench, keys);
        FileBytes saved = readBytes("ENSAYOS.DAT");
        ASSERT_EQ(saved.size(), 147u);
        for (std::size_t i = 0; i < 15; ++i) EXPECT_EQ(cellText(saved, recordPlace[i]), r.stored[i]) << labels[i];
    }
}

// A typed value outside what a bench can have is refused where the field is
// left: the line under the title names the range, the field is edited again
// from what it held, and the file keeps that.
TEST_F(TestDataMenu, AValueOutsideItsRangeIsRefusedAtItsField) {
    struct Case {
        int field;
        const char* typed;
        const char* refusal;
    } cases[] = {
        {1, "0", "RANGE ABOVE 0 UP TO 100"},
        {1, "150", "RANGE ABOVE 0 UP TO 100"},
        {2, "0", "RANGE 1 TO 99, WHOLE"},
        {3, "30000", "RANGE ABOVE 0 UP TO 25000 OR 0"},
        {6, "600", "RANGE ABOVE 0 UP TO 500 OR 0"},
        {9, "60", "RANGE -50 TO 50"},
        {10, "-51", "RANGE -50 TO 50"},
        {11, "55", "RANGE 0 TO 50"},
        {12, "-5", "RANGE 0 TO 99, WHOLE"},
        {14, "-1", "RANGE 0 TO 99, WHOLE"},
        {15, "9983", "RANGE 500 TO 1100"},
        {15, "499", "RANGE 500 TO 1100"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.field) + " " + c.typed);
        writeBytes("ENSAYOS.DAT", testDataFile(demoFields));
        std::vector<std::string> keys(static_cast<std::size_t>(c.field - 1), keys::enter);
        keys.push_back(keys::esc + c.typed + keys::enter);  // refused: the same field again
        keys.push_back(f(1));
        std::string refusalSeen;
        KeyWalk walk;
        walk.look = [&](std::size_t n) {
            if (n == keys.size() - 1) refusalSeen = textAt(23, 6, 35);
        };
        walk.run(sim, bench, keys);
        EXPECT_EQ(walk.cursorLines.back(), 6 + c.field) << "the field was left";
        EXPECT_EQ(refusalSeen.substr(0, std::string(c.refusal).size()), c.refusal);
        FileBytes saved = readBytes("ENSAYOS.DAT");
        EXPECT_EQ(cellText(saved, recordPlace[static_cast<std::size_t>(c.field - 1)]),
                  demoFields[static_cast<std::size_t>(c.field - 1)]);
        EXPECT_EQ(textAt(23, 6, 35), std::string(35, ' ')) << "the line went with the field";
    }
}

TEST_F(TestDataMenu, ReloadsTheFileOnEntryAndItsChangesReachTheBenchState) {
    writeBytes("ENSAYOS.DAT", testDataFile(demoFields));
    bench.testData.flowRateText[1] = "999";  // stale: the file wins
    KeyWalk walk;
    walk.run(sim, bench, {keys::enter, keys::enter, keys::esc + "5000" + keys::enter, f(1)});
    EXPECT_EQ(bench.testData.flowRateText[1].str(), "5000");
    EXPECT_EQ(bench.testData.atmosphericPressureText.str(), "1013");
    TestData fromFile;
    loadTestData(fromFile);
    EXPECT_EQ(fromFile, bench.testData);
}

// A missing ENSAYOS.DAT no longer ends the program: the box names it, the
// menu shows the test data in memory and F1 saves them, making the file.
TEST_F(TestDataMenu, MissingFileIsNamedInABoxAndTheMenuGoesOn) {
    bench.testData.marksText = "12";
    SettingsBoxOperator op;
    op.attach(sim);
    editTestData(bench);
    EXPECT_NE(op.box.find("|ENSAYOS.DAT open:                    |No such file or directory            |"),
              std::string::npos)
        << op.box;
    EXPECT_EQ(readBytes("ENSAYOS.DAT").size(), 147u);
    EXPECT_EQ(bench.testData.marksText.str(), "12");
}
