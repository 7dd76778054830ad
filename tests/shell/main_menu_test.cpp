// The MAIN MENU screen, its keys, the access prompt and END OF PROGRAM on the
// headless console.
#include "shell/main_menu.h"

#include "hardware/serial_driver.h"
#include "shell/program_end.h"
#include "sim/sim_serial_line.h"
#include "sim/virtual_clock.h"
#include "state/settings_files.h"
#include "support/bench_folder.h"
#include "support/sim_bench.h"
#include "support/sim_platform.h"
#include "web/password_hash.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <iterator>
#include <map>
#include <memory>
#include <utility>
#include <vector>

using namespace platform;
namespace k = platform::keys;

namespace {

constexpr char testAccessKey = 'Q';

struct Cell {
    char ch;
    int fg, bg;
};

// What the MAIN MENU shows: texts with their colours, the magenta title
// rectangle with its frame, blue everywhere else.
std::map<std::pair<int, int>, Cell> expectedMenuTexts() {
    std::map<std::pair<int, int>, Cell> cells;
    auto put = [&](int x, int y, const std::string& text, int fg, int bg) {
        for (std::size_t i = 0; i < text.size(); ++i) cells[{x + static_cast<int>(i), y}] = {text[i], fg, bg};
    };
    put(36, 3, "MAIN MENU", white, magenta);
    for (int y : {12, 14, 16, 18}) put(28, y, "F" + std::to_string((y - 10) / 2) + ":", white, blue);
    put(31, 12, "TESTS", yellow, blue);
    put(31, 14, "ELECTRONIC CALIBRATION", yellow, blue);
    put(31, 16, "SENSORS CALIBRATION", yellow, blue);
    put(31, 18, "END OF PROGRAM", yellow, blue);
    return cells;
}

void expectMainMenuScreen() {
    const auto texts = expectedMenuTexts();
    for (int y = 1; y <= screenLines; ++y)
        for (int x = 1; x <= screenColumns; ++x) {
            SCOPED_TRACE(testing::Message() << "column " << x << " line " << y);
            EXPECT_FALSE(blinkAt(x, y));
            bool inTitle = x >= 30 && x <= 50 && y >= 2 && y <= 4;
            bool onFrame = inTitle && (x == 30 || x == 50 || y == 2 || y == 4);
            auto it = texts.find({x, y});
            if (onFrame) {
                std::uint8_t frame = (y == 3) ? 186 : (x == 30 ? (y == 2 ? 201 : 200) : x == 50 ? (y == 2 ? 187 : 188) : 205);
                EXPECT_EQ(screenChar(x, y), frame);
                EXPECT_EQ(fgAt(x, y), white);
                EXPECT_EQ(bgAt(x, y), magenta);
            } else if (it != texts.end()) {
                EXPECT_EQ(screenChar(x, y), static_cast<std::uint8_t>(it->second.ch));
                EXPECT_EQ(fgAt(x, y), it->second.fg);
                EXPECT_EQ(bgAt(x, y), it->second.bg);
            } else {
                EXPECT_EQ(screenChar(x, y), ' ');
                EXPECT_EQ(bgAt(x, y), inTitle ? magenta : blue);
            }
        }
}

// Some rubbish on the screen and an odd window and colour, as another screen
// may leave them.
void messUpScreen() {
    window(5, 5, 30, 10);
    textColor(142);
    textBackground(red);
    clrScr();
    writeText("left over from another screen");
}

struct MenuTest : ::testing::Test {
    SimPlatform sim{600};
    std::unique_ptr<BenchState> benchPtr = std::make_unique<BenchState>();
    BenchState& bench = *benchPtr;

    int tonesOf(int hz, std::int64_t durationUs) const {
        int n = 0;
        for (const Tone& t : sim.speaker.tones)
            if (t.hz == hz && t.durationUs == durationUs) ++n;
        return n;
    }
};

}  // namespace

TEST_F(MenuTest, MenuScreenCellByCell) {
    messUpScreen();
    drawMainMenu();
    expectMainMenuScreen();
    EXPECT_FALSE(textState().cursorVisible);
    const TextState& t = textState();
    EXPECT_EQ(t.windowX1, 1);
    EXPECT_EQ(t.windowY1, 1);
    EXPECT_EQ(t.windowX2, 80);
    EXPECT_EQ(t.windowY2, 25);
}

TEST_F(MenuTest, OnlyF1ToF4Choose) {
    std::string ignored = "aZ1;<=>" + k::enter + k::esc + k::backspace;
    for (int n = 5; n <= 10; ++n) ignored += k::f(n);
    for (int n = 1; n <= 4; ++n) ignored += k::shiftF(n) + k::ctrlF(n) + k::altF(n);
    ignored += k::up + k::down + k::left + k::right + k::home + k::end + k::insert + k::del;
    for (int choice = 1; choice <= 4; ++choice) {
        SCOPED_TRACE(choice);
        drawMainMenu();
        sim.type(ignored + k::f(choice) + "x");
        readMainMenuKey(bench);
        EXPECT_EQ(bench.menuChoice, choice);
        EXPECT_EQ(platform::readKey(), 'x') << "every key before the F-key was read, none after";
        expectMainMenuScreen();
    }
    EXPECT_TRUE(sim.speaker.tones.empty());
}

TEST_F(MenuTest, AccessBoxAndEscWithoutToneOrCount) {
    drawMainMenu();
    const VideoMemory menu = video();
    bool looked = false;
    sim.keyboard.onIdle([&] {
        if (looked) return;
        looked = true;
        EXPECT_EQ(textAt(28, 12, 22), "    ENTER THE PASSWORD");
        EXPECT_EQ(fgAt(32, 12), white);
        EXPECT_EQ(bgAt(32, 12), cyan);
        EXPECT_EQ(textAt(28, 14, 17), "       <ESC> EXIT");
        EXPECT_EQ(fgAt(35, 14), red);
        EXPECT_EQ(bgAt(35, 14), cyan);
        EXPECT_EQ(screenChar(25, 10), 201);
        EXPECT_EQ(fgAt(25, 10), magenta);
        EXPECT_EQ(screenChar(55, 15), 188);
        EXPECT_EQ(bgAt(26, 16), black);  // shadow below
        EXPECT_EQ(bgAt(57, 11), black);  // and to the right
        EXPECT_EQ(bgAt(58, 11), blue);
        EXPECT_FALSE(textState().cursorVisible);
        sim.type(k::esc);
    });
    askAccess(bench, testAccessKey);
    EXPECT_TRUE(looked);
    EXPECT_FALSE(bench.accessGranted);
    EXPECT_TRUE(sim.speaker.tones.empty());
    EXPECT_TRUE(video().bytes == menu.bytes) << "the screen under the box is back";
    EXPECT_FALSE(bench.savedScreen1.held());
    EXPECT_EQ(textState().windowX1, 1);
    EXPECT_EQ(textState().windowY2, 25);

    // ESC counted nothing: two wrong keys and the key still grant.
    sim.type("ab" + std::string(1, testAccessKey));
    askAccess(bench, testAccessKey);
    EXPECT_TRUE(bench.accessGranted);
}

TEST_F(MenuTest, TwoWrongKeysThenTheKeyGrant) {
    drawMainMenu();
    const VideoMemory menu = video();
    bool looked = false;
    sim.keyboard.onIdle([&] {
        if (looked) return;
        looked = true;
        EXPECT_EQ(textAt(31, 14, 15), "FAIL, TRY AGAIN");
        for (int x = 31; x <= 45; ++x) {
            EXPECT_TRUE(blinkAt(x, 14)) << x;
            EXPECT_EQ(fgAt(x, 14), yellow) << x;
            EXPECT_EQ(bgAt(x, 14), cyan) << x;
        }
        sim.type(std::string("b") + testAccessKey);
    });
    sim.type("a");
    askAccess(bench, testAccessKey);
    EXPECT_TRUE(looked);
    EXPECT_TRUE(bench.accessGranted);
    EXPECT_EQ(sim.speaker.tones.size(), 2u);
    EXPECT_EQ(tonesOf(1000, 100000), 2);
    EXPECT_TRUE(video().bytes == menu.bytes);
    for (int y = 1; y <= screenLines; ++y)
        for (int x = 1; x <= screenColumns; ++x)
            EXPECT_NE(screenChar(x, y), static_cast<std::uint8_t>(testAccessKey)) << "the key is never shown";
}

TEST_F(MenuTest, CountStartsAgainAtEveryPrompt) {
    for (int prompt = 1; prompt <= 3; ++prompt) {
        SCOPED_TRACE(prompt);
        sim.type(std::string("xy") + testAccessKey);
        EXPECT_NO_THROW(askAccess(bench, testAccessKey));
        EXPECT_TRUE(bench.accessGranted);
    }
    EXPECT_EQ(tonesOf(1000, 100000), 6);
}

// ESC leaves the prompt but keeps the count: only the key itself starts it
// again, so wrong keys cannot be tried two at a time without end.
TEST_F(MenuTest, WrongKeysCountAcrossPromptsLeftWithEsc) {
    const struct {
        const char* name;
        std::vector<std::string> prompts;  // what is typed at each prompt in turn
        bool aborts;                       // the last prompt ends the program
    } cases[] = {
        {"one wrong key per prompt", {"a" + k::esc, "b" + k::esc, "c"}, true},
        {"two, then one", {"ab" + k::esc, "c"}, true},
        {"one, then two", {"a" + k::esc, "bc"}, true},
        {"the key in between starts again", {"ab" + k::esc, std::string(1, testAccessKey), "ab" + k::esc}, false},
        {"ESC alone counts nothing", {k::esc, k::esc, k::esc, "ab" + k::esc}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        bench.wrongAccessKeys = 0;
        for (std::size_t i = 0; i < c.prompts.size(); ++i) {
            sim.type(c.prompts[i]);
            if (i + 1 == c.prompts.size() && c.aborts) {
                EXPECT_THROW(askAccess(bench, testAccessKey), ProgramEnd);
            } else {
                EXPECT_NO_THROW(askAccess(bench, testAccessKey)) << "prompt " << i + 1;
            }
        }
        EXPECT_TRUE(sim.keyboard.empty());
    }
}

TEST_F(MenuTest, ThirdWrongKeyAbortsTheProgram) {
    drawMainMenu();
    sim.type("abc" + k::esc);
    int exitCode = -1;
    try {
        askAccess(bench, testAccessKey);
    } catch (const ProgramEnd& end) {
        exitCode = end.exitCode;
    }
    EXPECT_EQ(exitCode, 0);
    EXPECT_EQ(textAt(30, 12, 15), "PROGRAM ABORTED");
    for (int x = 30; x <= 44; ++x) {
        EXPECT_TRUE(blinkAt(x, 12)) << x;
        EXPECT_EQ(fgAt(x, 12), white) << x;
        EXPECT_EQ(bgAt(x, 12), cyan) << x;
    }
    // The box window was cleared, its frame with it; the shadow stays.
    EXPECT_EQ(screenChar(25, 10), ' ');
    EXPECT_EQ(bgAt(25, 10), cyan);
    EXPECT_EQ(textAt(28, 14, 20), std::string(20, ' '));
    EXPECT_EQ(bgAt(57, 12), black);
    EXPECT_FALSE(textState().cursorVisible);
    ASSERT_EQ(sim.speaker.tones.size(), 4u);
    EXPECT_EQ(tonesOf(1000, 100000), 3);
    EXPECT_EQ(sim.speaker.tones.back().hz, 1500);
    EXPECT_EQ(sim.speaker.tones.back().durationUs, 1500000);
    EXPECT_EQ(sim.keyboard.empty(), false) << "nothing read after the third wrong key";
}

TEST_F(MenuTest, FunctionKeyAtThePromptIsTwoKeys) {
    sim.type(k::f(1) + testAccessKey);
    askAccess(bench, testAccessKey);
    EXPECT_TRUE(bench.accessGranted);
    EXPECT_EQ(tonesOf(1000, 100000), 2);

    sim.speaker.tones.clear();
    sim.type("x" + k::f(2));
    EXPECT_THROW(askAccess(bench, testAccessKey), ProgramEnd);
    EXPECT_EQ(tonesOf(1000, 100000), 3);
}

TEST_F(MenuTest, ScanCodeOfAnExtendedKeyNeverOpens) {
    // The Left arrow is 0 and 75, and 75 is 'K'; F1's scan code is ';'.
    sim.type(k::left + "K");
    askAccess(bench, 'K');
    EXPECT_TRUE(bench.accessGranted);
    EXPECT_EQ(tonesOf(1000, 100000), 2) << "the arrow counted as two wrong keys";

    sim.type(k::f(1) + k::left);
    EXPECT_THROW(askAccess(bench, ';'), ProgramEnd);
}

// A key of several characters is judged once all its presses are typed; a
// wrong try is one wrong key, ESC in the middle counts nothing. The key kept
// only as its hash is judged the same way.
TEST_F(MenuTest, AKeyOfSeveralCharactersIsJudgedWhole) {
    AccessKey plain;
    plain.key = "ab3";
    plain.length = 3;
    AccessKey hashed;
    hashed.key.clear();
    hashed.hash = web::hashPassword("ab3");
    hashed.length = 3;
    const struct {
        const char* name;
        std::string typed;
        bool granted;
        int wrong;  // tones of a wrong try
    } cases[] = {
        {"the key", "ab3", true, 0},
        {"a wrong try, then the key", "ab4ab3", true, 1},
        {"a prefix of the key is no try", "ab" + k::esc, false, 0},
        {"the key's characters one by one are not it", "a" + k::esc, false, 0},
        {"a scan code never stands for a character", "a" + k::left + "ab3", true, 1},
        {"two wrong tries, then the key", "xxxyyyab3", true, 2},
    };
    for (const AccessKey* key : {&plain, &hashed}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(key->hash.empty() ? "plain: " : "hashed: ") + c.name);
            bench.wrongAccessKeys = 0;
            sim.speaker.tones.clear();
            sim.type(c.typed);
            ASSERT_NO_THROW(askAccess(bench, *key));
            EXPECT_EQ(bench.accessGranted, c.granted);
            EXPECT_EQ(tonesOf(1000, 100000), c.wrong);
            EXPECT_TRUE(sim.keyboard.empty());
        }
        sim.type("abcabdabe");
        EXPECT_THROW(askAccess(bench, *key), ProgramEnd) << "the third wrong try of three characters";
        sim.keyboard.onIdle({});
        while (!sim.keyboard.empty()) (void)readKey();
    }
}

// Wrong keys count across runs in the bench folder until the key is given;
// from the third on, every try waits first (5 s, then twice as long after
// each), keys typed during the wait are dropped and ESC leaves without a count.
TEST_F(MenuTest, WrongKeysCountAcrossRunsAndATryWaitsAfterThree) {
    BenchFolder folder;
    AccessKey key(testAccessKey);
    key.countFile = "ACCESS.CNT";

    sim.type("abc");  // the first run ends at the third
    EXPECT_THROW(askAccess(bench, key), ProgramEnd);
    const std::int64_t firstRunEnded = utcSecondsOf(wallClock());
    WrongKeyCount count = readWrongKeyCount("ACCESS.CNT", firstRunEnded);
    EXPECT_EQ(count.wrongKeys, 3);
    EXPECT_LE(firstRunEnded - count.lastUtc, 2) << "the time of the third (the abort tone came after)";

    // The next run: its first try waits 5 s; the key typed at once is dropped.
    auto secondRun = std::make_unique<BenchState>();
    sim.speaker.tones.clear();
    const std::int64_t t0 = sim.clock.nowUs();
    std::string waitLine;
    sim.keyboard.onIdle([&] {
        if (waitLine.empty()) waitLine = textAt(28, 13, 22);
    });
    sim.type(std::string(1, testAccessKey));
    sim.keyboard.type("x", t0 + 5'001'000);                  // after the wait: the 4th wrong key, then 10 s
    sim.keyboard.type(std::string(1, testAccessKey), t0 + 15'201'000);  // 10 s after the wrong key and its tone
    askAccess(*secondRun, key);
    sim.keyboard.onIdle({});
    EXPECT_TRUE(secondRun->accessGranted);
    // What is left of the 5 s from the third wrong key (its abort tone took 1.5 s).
    EXPECT_TRUE(waitLine == "    WAIT    4 SECONDS " || waitLine == "    WAIT    5 SECONDS ") << waitLine;
    EXPECT_GE(sim.clock.nowUs() - t0, 15'201'000);
    EXPECT_EQ(tonesOf(1000, 100000), 1);
    EXPECT_EQ(textAt(28, 13, 22), std::string(22, ' ')) << "the menu is back";
    count = readWrongKeyCount("ACCESS.CNT", 0);
    EXPECT_EQ(count.wrongKeys, 0) << "the key given starts the count again";

    // ESC during a wait leaves the prompt and counts nothing.
    writeWrongKeyCount("ACCESS.CNT", {6, utcSecondsOf(wallClock())});
    const std::int64_t t1 = sim.clock.nowUs();
    sim.keyboard.type(k::esc, t1 + 3'000'000);
    askAccess(*secondRun, key);
    EXPECT_FALSE(secondRun->accessGranted);
    EXPECT_LT(sim.clock.nowUs() - t1, 3'100'000);
    EXPECT_EQ(readWrongKeyCount("ACCESS.CNT", 0).wrongKeys, 6);
    EXPECT_EQ(tonesOf(1000, 100000), 1);
}

TEST(AccessKeyCount, TheWaitGrowsAndADamagedCountStillWaits) {
    const std::pair<int, std::int64_t> delays[] = {{0, 0}, {2, 0}, {3, 5}, {4, 10}, {5, 20}, {10, 640}, {11, 900}, {60, 900}};
    for (const auto& [wrong, seconds] : delays) EXPECT_EQ(wrongKeyDelaySeconds(wrong), seconds) << wrong;
    EXPECT_EQ(wrongKeyWaitLeft({4, 1000}, 1004), 6);
    EXPECT_EQ(wrongKeyWaitLeft({4, 1000}, 1011), 0);
    EXPECT_EQ(wrongKeyWaitLeft({4, 1000}, 900), 10) << "a clock set back waits the whole";

    BenchFolder folder;
    EXPECT_EQ(readWrongKeyCount("ACCESS.CNT", 50).wrongKeys, 0) << "no file, no wrong key";
    for (const char* damaged : {"", "three", "3", "3 \n", "-1 5\n", "3 5", "3 5\nmore"}) {
        std::ofstream("ACCESS.CNT", std::ios::trunc) << damaged;
        const WrongKeyCount c = readWrongKeyCount("ACCESS.CNT", 50);
        EXPECT_EQ(c.wrongKeys, 3) << damaged;
        EXPECT_EQ(c.lastUtc, 50) << damaged;
    }
    ASSERT_TRUE(writeWrongKeyCount("ACCESS.CNT", {7, 1234567890}));
    const WrongKeyCount back = readWrongKeyCount("ACCESS.CNT", 0);
    EXPECT_EQ(back.wrongKeys, 7);
    EXPECT_EQ(back.lastUtc, 1234567890);
}

TEST_F(MenuTest, EndOfProgram) {
    BenchFolder folder;
    sim::SimSerialLine moduleLine;
    sim.clock.addSource(&moduleLine);
    platform::current().com1 = &moduleLine;
    openPort(bench.modulePort, 0x3F8, 9600, noParity, false, 4);
    bench.modulePortOpen = true;
    bench.metersData.operatorName = "J. PEREZ";

    messUpScreen();
    sim.type(k::f(4));
    runMainMenu(bench, testAccessKey);

    EXPECT_TRUE(bench.endRequested);
    for (int y = 1; y <= screenLines; ++y)
        for (int x = 1; x <= screenColumns; ++x) {
            EXPECT_EQ(screenChar(x, y), ' ') << x << "," << y;
            EXPECT_EQ(screenAttr(x, y), lightGrey) << x << "," << y;  // light grey on black
        }
    EXPECT_EQ(textState().textAttr, lightGrey);
    EXPECT_TRUE(textState().cursorVisible);
    EXPECT_EQ(moduleLine.sentByProgram(), "#020000\r");
    EXPECT_EQ(std::filesystem::file_size("DATOS.DAT"), 406u);
    MetersData saved;
    loadMetersData(saved);
    EXPECT_EQ(saved.operatorName.str(), "J. PEREZ");

    closePort(bench.modulePort);
    portByIrqLine[4] = nullptr;
    sim.clock.removeSource(&moduleLine);
}

TEST_F(MenuTest, EndOfProgramWithoutTheModuleLineSendsNothing) {
    BenchFolder folder;
    sim::SimSerialLine moduleLine;
    platform::current().com1 = &moduleLine;
    shutdownProgram(bench);
    EXPECT_EQ(moduleLine.sentByProgram(), "");
    EXPECT_TRUE(std::filesystem::exists("DATOS.DAT"));
}

TEST_F(MenuTest, AbortFromTheMenuSavesNothingAndSendsNothing) {
    BenchFolder folder;
    sim::SimSerialLine moduleLine;
    sim.clock.addSource(&moduleLine);
    platform::current().com1 = &moduleLine;
    openPort(bench.modulePort, 0x3F8, 9600, noParity, false, 4);
    bench.modulePortOpen = true;

    sim.type(k::f(3) + "123");
    EXPECT_THROW(runMainMenu(bench, testAccessKey), ProgramEnd);
    EXPECT_FALSE(std::filesystem::exists("DATOS.DAT"));
    EXPECT_EQ(moduleLine.sentByProgram(), "");
    EXPECT_EQ(textAt(30, 12, 15), "PROGRAM ABORTED");

    closePort(bench.modulePort);
    portByIrqLine[4] = nullptr;
    sim.clock.removeSource(&moduleLine);
}

// Every item comes back to a freshly drawn MAIN MENU; the calibrations open
// only behind the access key.
TEST(MainMenuLoop, ItemsReturnToTheMenu) {
    BenchFolder folder;
    for (const char* name : {"SPAN.DAT", "TABLA.DAT"})
        std::filesystem::copy_file(std::filesystem::path(GASBENCH_SOURCE_DIR) / "data" / name, name);
    SimBench simBench{sim::SimSettings(), 600};
    auto benchPtr = std::make_unique<BenchState>();
    BenchState& bench = *benchPtr;
    openPort(bench.modulePort, 0x3F8, 9600, noParity, false, 4);
    bench.modulePortOpen = true;

    enum Seen { menu, prompt, sensors, table, tests, other };
    struct Step {
        std::string key;
        Seen before;  // what the screen shows when the key is pressed
    };
    const std::string key(1, testAccessKey);
    const Step steps[] = {
        {k::f(2), menu}, {k::esc, prompt}, {k::f(3), menu},    {key, prompt}, {k::f(1), sensors}, {k::f(1), menu},
        {k::esc, tests}, {k::f(2), menu},  {key, prompt},      {k::f(1), table}, {k::f(4), menu},
    };
    auto showing = [] {
        if (textAt(36, 3, 9) == "MAIN MENU" && textAt(31, 18, 14) == "END OF PROGRAM" && textAt(28, 12, 3) == "F1:" &&
            !textState().cursorVisible)
            return menu;
        if (textAt(28, 12, 22) == "    ENTER THE PASSWORD") return prompt;
        if (textAt(28, 3, 22) == "  SENSORS CALIBRATION ") return sensors;
        if (textAt(27, 3, 23) == " ELECTRONIC CALIBRATION") return table;
        if (textAt(33, 2, 14) == "AUTOMATIC TEST") return tests;
        return other;
    };
    std::size_t next = 0;
    simBench.keyboard.onIdle([&] {
        if (next >= std::size(steps) || !simBench.keyboard.empty()) return;
        EXPECT_EQ(showing(), steps[next].before) << "step " << next;
        simBench.type(steps[next++].key);
    });
    runMainMenu(bench, testAccessKey);
    EXPECT_EQ(next, std::size(steps));
    EXPECT_TRUE(bench.endRequested);
    EXPECT_TRUE(textState().cursorVisible);

    closePort(bench.modulePort);
    portByIrqLine[4] = nullptr;
}
