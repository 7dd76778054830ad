// The METERS DATA screen on the simulated bench: the screen cell by cell,
// the walk over its 24 fields, the import from the simulated hand-held
// terminal, DATOS.DAT on F1, and F1 of the tests menu.
#include "records/meters_data_screen.h"

#include "screen/screen_kit.h"
#include "shell/menu_bench.h"
#include "shell/screen_timeline.h"
#include "shell/tests_menu.h"
#include "state/settings_files.h"
#include "support/bench_folder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

using namespace platform;
using platform::keys::f;

namespace {

// Screen place of fields 0..23.
struct Place {
    int column, line;
};
Place fieldPlace(int field) {
    if (field < 21) return {28 + 16 * (field % 3), 8 + 2 * (field / 3)};
    if (field == 21) return {24, 22};
    if (field == 22) return {62, 22};
    return {19, 24};
}
int fieldAtCursor() {
    for (int field = 0; field < 24; ++field) {
        const Place p = fieldPlace(field);
        if (p.column == textState().cursorX && p.line == textState().cursorY) return field;
    }
    return -1;
}

// Offsets in DATOS.DAT: six blocks of three 16-byte cells (type, model,
// manufacturer, serial number, spare, customer), two of three 7-byte cells,
// then operator (16), date (9) and remarks (51).
constexpr std::size_t spareCells = 4 * 48, customerCells = 5 * 48, operatorCell = 330;

MetersData demoData() {
    MetersData d;
    for (std::size_t m = 1; m <= 3; ++m) {
        const std::string n = std::to_string(m);
        d.meterType[m] = "TYPE " + n;
        d.meterModel[m] = "MODEL " + n;
        d.meterManufacturer[m] = "MAKER " + n;
        d.meterSerialNumber[m] = "SERIAL-00" + n;
        d.spareMeterText[m] = "SPARE " + n;
        d.meterCustomer[m] = "CUSTOMER " + n;
        d.meterCyclicVolumeText[m] = n + ".5";
        d.maxPressureText[m] = "0." + n;
    }
    d.operatorName = "J. GARCIA";
    d.testDate = "12/05/98";
    d.remarks = "FIRST SERIES OF THE DAY";
    return d;
}

// Plays keys one at a time: each time the screen waits for a key with none
// queued, notes the field under the cursor (and the first screen), then
// queues the next key.
struct KeyWalk {
    std::vector<int> fields;
    std::vector<VideoMemory> screens;  // at each wait
    VideoMemory firstScreen;
    bool cursorShown = false;
    void run(SimPlatform& sim, BenchState& bench, const std::vector<std::string>& keys) {
        std::size_t next = 0;
        sim.keyboard.onIdle([&] {
            if (!sim.keyboard.empty() || next > keys.size()) return;
            if (fields.empty()) {
                firstScreen = video();
                cursorShown = textState().cursorVisible;
            }
            fields.push_back(fieldAtCursor());
            screens.push_back(video());
            if (next < keys.size()) sim.keyboard.type(keys[next], sim.clock.nowUs());
            ++next;
        });
        editMetersData(bench);
        sim.keyboard.onIdle({});
    }
};

std::vector<std::string> repeat(const std::string& key, int n) { return std::vector<std::string>(n, key); }

struct MetersDataScreen : ::testing::Test {
    BenchFolder folder;
    std::unique_ptr<SimBench> sim;
    std::unique_ptr<BenchState> benchPtr = std::make_unique<BenchState>();
    BenchState& bench = *benchPtr;
    FileBytes original;

    void start(const sim::SimSettings& s = sim::SimSettings()) {
        sim = std::make_unique<SimBench>(s, 600);
        saveMetersData(demoData());
        original = readBytes("DATOS.DAT");
    }
    ~MetersDataScreen() override { portByIrqLine[3] = nullptr; }
    std::vector<int> walk(const std::vector<std::string>& keys) {
        KeyWalk w;
        w.run(*sim, bench, keys);
        return w.fields;
    }
    MetersData saved() {
        MetersData d;
        loadMetersData(d);
        return d;
    }
};

void fillScreen() {
    textColor(lightGreen);
    textBackground(magenta);
    for (int line = 1; line <= 25; ++line) writeAt(1, line, std::string(80, static_cast<char>('a' + line)));
}

}  // namespace

TEST_F(MetersDataScreen, ScreenCellByCell) {
    start();
    fillScreen();
    const VideoMemory before = video();
    KeyWalk w;
    w.run(*sim, bench, {f(1)});
    const VideoMemory& v = w.firstScreen;
    auto text = [&](int c, int l, int n) {
        std::string s;
        for (int i = 0; i < n; ++i) s += static_cast<char>(v.character(c + i, l));
        return s;
    };
    auto fg = [&](int c, int l) { return v.attribute(c, l) & 0x0F; };
    auto bg = [&](int c, int l) { return (v.attribute(c, l) >> 4) & 0x07; };

    // Cleared to blue everywhere but the title and the bottom line.
    for (Place p : {Place{1, 1}, Place{80, 1}, Place{29, 3}, Place{51, 3}, Place{1, 24}, Place{80, 24}, Place{75, 14}}) {
        EXPECT_EQ(v.character(p.column, p.line), ' ') << p.column << "," << p.line;
        EXPECT_EQ(bg(p.column, p.line), blue) << p.column << "," << p.line;
    }
    // Title: frame 30..50 x 2..4, white on magenta, cleared inside.
    EXPECT_EQ(v.character(30, 2), frameChars::topLeft);
    EXPECT_EQ(v.character(50, 2), frameChars::topRight);
    EXPECT_EQ(v.character(30, 4), frameChars::bottomLeft);
    EXPECT_EQ(v.character(50, 4), frameChars::bottomRight);
    EXPECT_EQ(v.character(40, 2), frameChars::horizontal);
    EXPECT_EQ(v.character(30, 3), frameChars::vertical);
    EXPECT_EQ(fg(30, 2), white);
    EXPECT_EQ(bg(50, 4), magenta);
    EXPECT_EQ(text(31, 3, 19), "    METERS DATA    ");
    EXPECT_EQ(fg(35, 3), white);
    for (int x = 31; x <= 49; ++x) EXPECT_EQ(bg(x, 3), magenta) << x;
    // Meter headings in light green.
    EXPECT_EQ(text(30, 6, 7), "METER 1");
    EXPECT_EQ(text(45, 6, 7), "METER 2");
    EXPECT_EQ(text(60, 6, 7), "METER 3");
    EXPECT_EQ(fg(30, 6), lightGreen);
    EXPECT_EQ(bg(66, 6), blue);
    // Labels in yellow on blue.
    const char* labels[8] = {"TYPE...............:", "MODEL..............: ", "MANUFACTURER.......:",
                             "SERIAL NUMBER......:", "CUSTOMER...........:", "CYCLIC VOLUME(L)...:",
                             "MAX.PRESSURE(BAR)..:", "OPERATOR..........:"};
    for (int row = 0; row < 8; ++row) {
        EXPECT_EQ(text(4, 8 + 2 * row, static_cast<int>(std::string(labels[row]).size())), labels[row]);
        EXPECT_EQ(fg(4, 8 + 2 * row), yellow);
        EXPECT_EQ(bg(4, 8 + 2 * row), blue);
    }
    EXPECT_EQ(fg(24, 10), yellow) << "the model label's trailing blank";
    EXPECT_EQ(text(42, 22, 19), "DATE..............:");
    EXPECT_EQ(fg(60, 22), yellow);
    EXPECT_EQ(text(4, 24, 14), "REMARKS......:");
    EXPECT_EQ(fg(17, 24), yellow);
    EXPECT_EQ(text(3, 9, 70), std::string(70, ' ')) << "odd lines stay empty";
    // Bottom line.
    EXPECT_EQ(text(1, 25, 80), "  F1-GO BACK          F2-HELP         F3-TERMINAL" + std::string(31, ' '));
    for (int x = 1; x <= 80; ++x) EXPECT_EQ(bg(x, 25), lightGrey) << x;
    EXPECT_EQ(fg(3, 25), red);
    EXPECT_EQ(fg(5, 25), red);
    EXPECT_EQ(fg(6, 25), black);
    EXPECT_EQ(fg(12, 25), black);
    EXPECT_EQ(fg(23, 25), red);
    EXPECT_EQ(fg(26, 25), black);
    EXPECT_EQ(fg(41, 25), red);
    EXPECT_EQ(fg(49, 25), black);
    // The fields in white on blue.
    const MetersData d = demoData();
    const std::vector<std::pair<Place, std::string>> values = {
        {{28, 8}, "TYPE 1"},          {{44, 8}, "TYPE 2"},     {{60, 8}, "TYPE 3"},    {{28, 10}, "MODEL 1"},
        {{44, 12}, "MAKER 2"},        {{60, 14}, "SERIAL-003"}, {{28, 16}, "CUSTOMER 1"}, {{44, 18}, "2.5"},
        {{60, 20}, "0.3"},            {{24, 22}, "J. GARCIA"}, {{62, 22}, "12/05/98"},
        {{19, 24}, "FIRST SERIES OF THE DAY"},
    };
    for (const auto& [p, value] : values) {
        EXPECT_EQ(text(p.column, p.line, static_cast<int>(value.size())), value) << p.column << "," << p.line;
        EXPECT_EQ(fg(p.column, p.line), white);
        EXPECT_EQ(bg(p.column, p.line), blue);
    }
    EXPECT_EQ(text(34, 8, 10), std::string(10, ' '));
    // The cursor shown on TYPE of meter 1.
    EXPECT_TRUE(w.cursorShown);
    ASSERT_FALSE(w.fields.empty());
    EXPECT_EQ(w.fields[0], 0);
    // F1: the screen under it back, full-screen window.
    EXPECT_EQ(video().bytes, before.bytes);
    EXPECT_FALSE(bench.savedScreen1.held());
    EXPECT_EQ(textState().windowX1, 1);
    EXPECT_EQ(textState().windowY2, 25);
}

TEST_F(MetersDataScreen, FieldWalk) {
    struct Case {
        const char* name;
        std::vector<std::string> keys;  // F1 is added at the end
        std::vector<int> fields;        // the field edited before each key, and at F1
    };
    const std::vector<Case> cases = {
        {"Up on TYPE of meter 1 stays there", {keys::up, keys::up}, {0, 0, 0}},
        {"Enter and Down go to the next field, Up back", {keys::enter, keys::down, keys::up}, {0, 1, 2, 1}},
        {"F2 on a field edits it again", {keys::down, keys::down, f(2), f(2)}, {0, 1, 2, 2, 2}},
        {"F4, F5 and F9 go on like Enter", {f(4), f(5), f(9)}, {0, 1, 2, 3}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        start();
        std::vector<std::string> keys = c.keys;
        keys.push_back(f(1));
        EXPECT_EQ(walk(keys), c.fields);
        sim.reset();
    }
    // Round the whole screen: 23 fields on, REMARKS, then back to TYPE of meter 1.
    start();
    std::vector<std::string> keys = repeat(keys::enter, 24);
    keys.insert(keys.begin() + 23, f(2));  // F2 on REMARKS
    keys.push_back(keys::up);
    keys.push_back(f(1));
    std::vector<int> expected;
    for (int field = 0; field <= 23; ++field) expected.push_back(field);
    expected.push_back(23);  // after F2 on REMARKS
    expected.push_back(0);   // Enter on REMARKS
    expected.push_back(0);   // Up on field 0
    EXPECT_EQ(walk(keys), expected);
}

TEST_F(MetersDataScreen, TypedTextsAreCutToTheirFieldsAndSavedOnF1) {
    start();
    bench.metersData.operatorName = "NOT SAVED";  // reloaded from DATOS.DAT on entry
    const std::string remark60 = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789abcdefghijklmn";
    std::vector<std::string> keys = repeat(keys::down, 9);
    keys.insert(keys.end(), {keys::esc, "NEW-SERIAL", keys::enter});  // field 9: serial number of meter 1
    keys.insert(keys.end(), 13, keys::down);                          // to REMARKS
    keys.insert(keys.end(), {keys::esc, remark60, keys::enter});
    keys.insert(keys.end(), {keys::up, keys::up, f(1)});  // Up on field 0: stays; F1
    walk(keys);
    const MetersData d = saved();
    MetersData expected = demoData();
    expected.meterSerialNumber[1] = "NEW-SERIAL";
    expected.remarks = remark60.substr(0, 50);
    EXPECT_EQ(d, expected);
    EXPECT_EQ(bench.metersData, expected);
    EXPECT_EQ(d.remarks.str(), remark60.substr(0, 50));
}

TEST_F(MetersDataScreen, NothingChangedSavesTheFileByteForByte) {
    start();
    walk({keys::enter, keys::down, f(2), keys::up, f(1)});
    EXPECT_EQ(readBytes("DATOS.DAT"), original);
    EXPECT_TRUE(std::filesystem::exists("DATOS.DAT"));
    EXPECT_EQ(temporariesLeftIn("."), "");
}

TEST_F(MetersDataScreen, ImportFillsTheSevenMeterFieldsCutToTheirSizesAndKeepsTheRest) {
    sim::SimSettings s;
    for (int m = 0; m < 3; ++m) {
        s.meters[m].type = "ROTARY TYPE G16 " + std::to_string(m + 1);  // 17 characters
        s.meters[m].model = "M" + std::to_string(m + 1);
        s.meters[m].maker = "ELSTER-KROMSCHRODER";
        s.meters[m].serial = "SN-2026-00000" + std::to_string(m + 1);
        s.meters[m].customer = "  GAS NATURAL";
        s.meters[m].cyclicLitres = 1234567;  // "1234567": seven characters
        s.meters[m].maxPressure = "0.12345";
    }
    start(s);
    KeyWalk w;
    w.run(*sim, bench, {f(3), f(1)});
    EXPECT_EQ(w.fields, (std::vector<int>{0, 1})) << "the import goes on with the next field";
    EXPECT_EQ(sim->model.terminalLine().sentByProgram(), "SDR\r");
    EXPECT_EQ(portByIrqLine[3], &bench.terminalPort) << "interrupt line 3";

    MetersData expected = demoData();
    for (std::size_t m = 1; m <= 3; ++m) {
        expected.meterType[m] = "ROTARY TYPE G16";
        expected.meterModel[m] = "M" + std::to_string(m);
        expected.meterManufacturer[m] = "ELSTER-KROMSCHR";
        expected.meterSerialNumber[m] = "SN-2026-00000" + std::to_string(m);
        expected.meterCustomer[m] = "  GAS NATURAL";
        expected.meterCyclicVolumeText[m] = "123456";
        expected.maxPressureText[m] = "0.1234";
    }
    EXPECT_EQ(saved(), expected);
    const FileBytes now = readBytes("DATOS.DAT");
    ASSERT_EQ(now.size(), original.size());
    EXPECT_TRUE(std::equal(now.begin() + spareCells, now.begin() + customerCells, original.begin() + spareCells))
        << "the spare texts byte for byte";
    EXPECT_TRUE(std::equal(now.begin() + operatorCell, now.end(), original.begin() + operatorCell))
        << "operator, date and remarks byte for byte";

    // The screen drawn again with every field in white: the imported texts
    // replace the old ones cell for cell (no rest of "SERIAL-001" behind).
    const VideoMemory& v = w.screens[1];
    auto text = [&](int c, int l, int n) {
        std::string t;
        for (int i = 0; i < n; ++i) t += static_cast<char>(v.character(c + i, l));
        return t;
    };
    EXPECT_EQ(text(28, 8, 16), "ROTARY TYPE G16 ");
    EXPECT_EQ(text(60, 14, 16), "SN-2026-000003  ");
    EXPECT_EQ(text(44, 18, 7), "123456 ");
    EXPECT_EQ(text(28, 20, 7), "0.1234 ");
    EXPECT_EQ(text(24, 22, 10), "J. GARCIA ");
    EXPECT_EQ(text(19, 24, 23), "FIRST SERIES OF THE DAY");
    EXPECT_EQ(v.attribute(60, 14) & 0x0F, white);
    EXPECT_EQ((v.attribute(60, 14) >> 4) & 7, blue);
    EXPECT_EQ(text(4, 14, 20), "SERIAL NUMBER......:");
    EXPECT_EQ(text(33, 3, 13), "  METERS DATA");
}

// A failed transfer: the communication error box for 4 s over the screen,
// the fields as they were, the walk goes on, and F1 saves the same bytes.
TEST_F(MetersDataScreen, FailedImportShowsTheErrorBoxAndKeepsTheFields) {
    struct Case {
        const char* name;
        bool connected;
        bool tempIsAFolder;
        std::string answer = {};  // in place of the meters' own; empty: theirs
    };
    const Case cases[] = {
        {"terminal not connected", false, false},
        {"TEMP.TXT cannot be created", true, true},
        // ended by its EOT, but without "#BLEND": not a whole answer, nothing taken from it
        {"an answer without its #BLEND", true, false,
         "#BL\r\n#CT\r\nNEW TYPE\r\nNEW MODEL\r\nNEW MAKER\r\nNEW SN\r\nNEW CUSTOMER\r\n2.4\r\n0.1\r\n#CTEND\r\n\x04"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        sim::SimSettings s;
        s.terminalConnected = c.connected;
        s.terminalAnswer = c.answer;
        start(s);
        if (c.tempIsAFolder) std::filesystem::create_directory("TEMP.TXT");
        auto timeline = std::make_unique<ScreenTimeline>(sim->clock);
        bool boxSeen = false;
        timeline->at(2000000, [&] {
            // TEMP.TXT that cannot be created is named, with the system's
            // reason, instead of the terminal's connections.
            boxSeen = c.tempIsAFolder ? screenText(28, 11, 22) == "CANNOT CREATE TEMP.TXT" &&
                                            screenText(28, 12, 14) == "IS A DIRECTORY" &&
                                            screenText(28, 14, 25) == "  NOTHING WAS TRANSFERRED"
                                      : screenText(28, 11, 22) == "   COMMUNICATION ERROR" &&
                                            screenText(28, 14, 25) == " CHECK HAND HELD TERMINAL";
        });
        KeyWalk w;
        w.run(*sim, bench, {f(3), f(1)});
        EXPECT_TRUE(boxSeen);
        EXPECT_EQ(w.fields, (std::vector<int>{0, 1}));
        EXPECT_GE(sim->seconds(), 4.05);
        for (int line = 1; line <= 25; ++line)
            for (int x = 1; x <= 80; ++x)
                if (w.screens[1].character(x, line) != w.screens[0].character(x, line) ||
                    w.screens[1].attribute(x, line) != w.screens[0].attribute(x, line))
                    ADD_FAILURE() << x << "," << line << " '" << w.screens[0].character(x, line) << "' "
                                  << int(w.screens[0].attribute(x, line)) << " -> '"
                                  << w.screens[1].character(x, line) << "' " << int(w.screens[1].attribute(x, line));
        EXPECT_EQ(readBytes("DATOS.DAT"), original);
        std::filesystem::remove_all("TEMP.TXT");
        timeline.reset();
        sim.reset();
    }
}

TEST(MetersDataFromTheTestsMenu, F1OpensTheScreenAndItsF1ComesBackToThePanel) {
    BenchFolder folder;
    saveMetersData(demoData());
    MenuBench b;
    ScreenTimeline timeline(b.sim->clock);
    bool seen = false;
    std::vector<std::uint8_t> panel;
    timeline.at(2900000, [&] { panel = screenBytes(); });
    timeline.at(4000000, [&] {
        seen = screenText(33, 3, 13) == "  METERS DATA" && screenText(28, 8, 6) == "TYPE 1";
    });
    timeline.at(6000000, [&] { EXPECT_TRUE(screenBytes() == panel) << "the tests menu screen as it was"; });
    b.type(keys::f(1), 3.0);
    b.type(keys::esc + "NEW TYPE" + keys::enter, 4.5);
    b.type(keys::f(1), 5.0);
    b.type(keys::esc, 7.0);
    runTestsMenu(b.bench);
    EXPECT_TRUE(seen);
    EXPECT_FALSE(panel.empty());
    MetersData d;
    loadMetersData(d);
    EXPECT_EQ(d.meterType[1].str(), "NEW TYPE");
    EXPECT_EQ(screenText(33, 2, 14), "AUTOMATIC TEST") << "the tests menu screen back";
    EXPECT_EQ(screenText(5, 23, 11), "METERS DATA");
}

// F3 while the terminal pauses in its answer or its cable is pulled: a pause
// under the second a byte may take imports as usual; a longer pause (on both
// attempts) or a pulled cable shows the communication error box, keeps every
// field, and F1 saves DATOS.DAT byte for byte as it was.
TEST_F(MetersDataScreen, TerminalPausingOrPulledDuringTheImport) {
    struct Case {
        const char* name;
        double pauseMs, pullAfter;
        bool imported;
        const char* requests;
    };
    const Case cases[] = {
        {"pause of 0.9 s", 900, 0, true, "SDR\r"},
        {"pause of 1.5 s", 1500, 0, false, "SDR\rSDR\r"},
        {"cable pulled 0.3 s into the answer", 0, 0.3, false, "SDR\r"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        sim::SimSettings s;
        s.terminalPauseMs = c.pauseMs;
        start(s);
        CablePulledAfterTheRequest pull(sim->model, c.pullAfter);
        sim->clock.addSource(&pull);
        int boxes = 0;
        bool wasShown = false;
        {
            struct Looks : TimeSource {
                std::function<void()> look;
                std::int64_t nextEventUs(std::int64_t) override { return never; }
                void advanceTo(std::int64_t) override { look(); }
            } looks;
            looks.look = [&] {
                const bool shown = screenText(28, 11, 22) == "   COMMUNICATION ERROR" &&
                                   screenText(28, 14, 25) == " CHECK HAND HELD TERMINAL";
                boxes += shown && !wasShown;
                wasShown = shown;
            };
            sim->clock.addSource(&looks);
            KeyWalk w;
            w.run(*sim, bench, {f(3), f(1)});
            sim->clock.removeSource(&looks);
            EXPECT_EQ(w.fields, (std::vector<int>{0, 1}));
        }
        sim->clock.removeSource(&pull);
        EXPECT_EQ(boxes, c.imported ? 0 : 1);
        EXPECT_EQ(sim->model.terminalLine().sentByProgram(), c.requests);
        if (c.imported) {
            const MetersData d = saved();
            for (std::size_t m = 1; m <= 3; ++m) {
                EXPECT_EQ(d.meterType[m].str(), "G4");
                EXPECT_EQ(d.meterSerialNumber[m].str(), "SIM0000" + std::to_string(m));
                EXPECT_EQ(d.meterCustomer[m].str(), "TEST LAB");
            }
            EXPECT_EQ(d.operatorName.str(), "J. GARCIA") << "what the terminal does not give stays";
        } else {
            EXPECT_EQ(readBytes("DATOS.DAT"), original);
        }
        portByIrqLine[3] = nullptr;
        sim.reset();
    }
}

TEST_F(MetersDataScreen, AnEmptyOrInvalidDateOpensAsTodaysAndCanStillBeChanged) {
    start();
    const std::string today = todaysTestDate();
    ASSERT_TRUE(isTestDate(today)) << today;
    struct Case {
        const char* stored;
        std::string shown;
    } cases[] = {
        {"", today}, {"31/02/26", today}, {"22-12-26", today}, {"1/1/26", today}, {"00/12/26", today},
        {"29/02/28", "29/02/28"}, {"22/12/26", "22/12/26"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored);
        MetersData d = demoData();
        d.testDate = c.stored;
        saveMetersData(d);
        KeyWalk w;
        w.run(*sim, bench, {f(1)});
        ASSERT_FALSE(w.screens.empty());
        std::string shown;
        for (int i = 0; i < 8; ++i) shown += static_cast<char>(w.screens[0].bytes[static_cast<std::size_t>((21 * 80 + 61 + i) * 2)]);
        EXPECT_EQ(shown, c.shown);
        EXPECT_EQ(saved().testDate.str(), c.shown);  // F1 saves it
    }
    // Changed by the operator: kept as typed.
    MetersData d = demoData();
    d.testDate = "";
    saveMetersData(d);
    std::vector<std::string> keys = repeat(keys::down, 22);
    keys.insert(keys.end(), {keys::esc, "01/06/27", keys::enter, f(1)});
    walk(keys);
    EXPECT_EQ(saved().testDate.str(), "01/06/27");
}

// The cyclic volume (litres) and the maximum pressure (bar) typed at the
// screen are numbers a meter can have: a text outside is refused where the
// field is left (Enter, Down or F1), a red line under the label names the
// range and the field is edited again from what it held; a number inside is
// taken, and an emptied field keeps its text.
TEST_F(MetersDataScreen, ACyclicVolumeOrMaxPressureOutsideItsRangeIsRefusedAtItsField) {
    const std::string range = "RANGE ABOVE 0 UP TO 100";
    struct Case {
        int field;
        std::string typed, leftWith;
        bool refused;
    } cases[] = {
        {15, "ABC", keys::enter, true}, {16, "0", keys::enter, true},   {17, "150", keys::enter, true},
        {17, "-2", keys::enter, true},  {18, "5000", keys::enter, true}, {19, "1,5", keys::enter, true},
        {20, "0", keys::enter, true},   {19, "1e", keys::down, true},   {15, "101", f(1), true},
        {15, "6", keys::enter, false},  {20, "0.5", keys::enter, false}, {18, "100", keys::enter, false},
        {17, "99.9", keys::down, false}, {16, "", keys::enter, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.field) + " '" + c.typed + "'");
        start();
        std::vector<std::string> keys = repeat(keys::down, c.field);
        keys.push_back(keys::esc + c.typed + c.leftWith);
        keys.push_back(keys::enter);  // a refused field left as it opened
        keys.push_back(f(1));
        KeyWalk w;
        w.run(*sim, bench, keys);
        const Place place = fieldPlace(c.field);
        const VideoMemory& after = w.screens[keys.size() - 2];  // after the typed text
        std::string refusalLine, fieldShown;
        for (int column = 4; column < 4 + 23; ++column)
            refusalLine += static_cast<char>(after.character(column, place.line + 1));
        for (int column = place.column; column < place.column + 6; ++column)
            fieldShown += static_cast<char>(after.character(column, place.line));
        MetersData expected = demoData();
        const std::size_t m = static_cast<std::size_t>(c.field % 3 + 1);
        auto& cell = c.field < 18 ? expected.meterCyclicVolumeText[m] : expected.maxPressureText[m];
        if (c.refused) {
            EXPECT_EQ(w.fields[keys.size() - 2], c.field) << "the same field again";
            EXPECT_EQ(refusalLine, range);
            for (int column = 4; column < 4 + 23; ++column)
                EXPECT_EQ(after.attribute(column, place.line + 1), blue << 4 | red);
            EXPECT_EQ(fieldShown, (cell.str() + "      ").substr(0, 6)) << "what the field held";
            EXPECT_EQ(w.screens.back().character(4, place.line + 1), ' ') << "the line went with the field";
            EXPECT_EQ(w.fields.back(), c.field + 1);
        } else {
            EXPECT_EQ(w.fields[keys.size() - 2], c.field + 1);
            EXPECT_EQ(refusalLine, std::string(23, ' '));
            if (!c.typed.empty()) cell = c.typed;
        }
        EXPECT_EQ(saved(), expected);
    }
}

// A DATOS.DAT that already holds such values loads as it is; the fields
// walked over without typing keep them and F1 saves the file unchanged.
TEST_F(MetersDataScreen, ValuesOutsideTheRangesInDatosDatLoadAndAreKeptWhenNotTyped) {
    start();
    MetersData d = demoData();
    d.meterCyclicVolumeText[1] = "500";
    d.meterCyclicVolumeText[2] = "ABC";
    d.maxPressureText[3] = "0";
    saveMetersData(d);
    const FileBytes before = readBytes("DATOS.DAT");
    std::vector<std::string> keys = repeat(keys::enter, 24);
    keys.push_back(f(1));
    KeyWalk w;
    w.run(*sim, bench, keys);
    EXPECT_EQ(w.fields[24], 0) << "every field passed, back at the first";
    const VideoMemory& passed = w.screens[21];
    EXPECT_EQ(passed.character(28, 18), '5');
    EXPECT_EQ(passed.character(44, 18), 'A');
    EXPECT_EQ(passed.character(60, 20), '0');
    EXPECT_EQ(passed.character(4, 19), ' ') << "no refusal";
    EXPECT_EQ(readBytes("DATOS.DAT"), before);
}
