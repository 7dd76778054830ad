// F6 and F7 from the tests menu on the simulated bench: a result folder that
// is read-only at the first F6 and writable at the second, and the leakage
// box that waits with its result before the menu comes back.
#include "measurement/tests_panel.h"
#include "shell/tests_menu.h"

#include "platform/console.h"
#include "shell/menu_bench.h"
#include "shell/screen_timeline.h"
#include "support/bench_folder.h"
#include "support/read_only_folder.h"
#include "support/test_series.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using namespace platform;

namespace {

std::int64_t us(double seconds) { return static_cast<std::int64_t>(seconds * 1e6); }

std::string fileText(const std::string& path) {
    FileBytes b = readBytes(path);
    return std::string(b.begin(), b.end());
}

std::vector<std::uint8_t> resultRows() {
    const auto& v = video().bytes;
    return {v.begin() + VideoMemory::offset(1, 12), v.begin() + VideoMemory::offset(1, 15)};
}

}  // namespace

TEST(TestsMenuStorage, ReadOnlyFolderWarnsKeepsTheResultsAndTheSecondF6StoresThem) {
    BenchFolder folder;
    fs::create_directory("TESTS");
    MenuBench b;
    fillTestSeries(b.bench, 3);
    const Results errors = b.bench.meterError;
    auto readOnly = std::make_unique<ReadOnlyFolder>(folder.path, "TESTS");
    ScreenTimeline timeline(b.sim->clock);
    std::vector<std::uint8_t> rowsBefore, rowsAfter;
    std::string file, reason, item;
    timeline.at(us(2), [&] {
        showResultsTable(b.bench);
        rowsBefore = resultRows();
    });
    b.type(keys::f(6), 3);
    b.type("Y", 4);
    timeline.at(us(5), [&] {
        file = textAt(13, 12, 18);
        reason = textAt(13, 13, 17);
        item = std::to_string(fgAt(25, 25));
    });
    b.type("x", 6);
    timeline.at(us(7), [&] {
        rowsAfter = resultRows();
        EXPECT_FALSE(fs::exists("TEMP.DCE"));  // no report of a series that is not stored
        EXPECT_EQ(fgAt(25, 25), black);
        readOnly->makeWritable();
    });
    b.type(keys::f(6), 8);
    b.type("Y", 9);
    b.type(keys::esc, 11);
    runTestsMenu(b.bench);
    readOnly.reset();

    EXPECT_EQ(file, "TESTS/12059800.DCE");
    EXPECT_EQ(reason, "Permission denied");
    EXPECT_EQ(item, std::to_string(yellow));  // F6's item lit while it works
    EXPECT_FALSE(rowsBefore.empty());
    EXPECT_EQ(rowsAfter, rowsBefore);
    EXPECT_TRUE(b.bench.meterError == errors);
    EXPECT_EQ(fileText("TESTS/12059800.DCE"), seriesAllDone);
    EXPECT_TRUE(fs::exists("TEMP.DCE"));
}

TEST(TestsMenuStorage, LeakageBoxStaysWithTheResultUntilAKey) {
    sim::SimSettings s = quietBench();
    s.leakFlow = 36;  // 0.01 l a second
    s.startLitres = 100;
    MenuBench b(s);
    ScreenTimeline timeline(b.sim->clock);
    std::string atEnd, volume;
    b.type(keys::f(7), 2);
    b.type("20\r", 19);
    timeline.at(us(45), [&] {
        atEnd = textAt(25, 14, 26) + "|" + textAt(30, 16, 20);
        // the frame again where "<F1> ABORT" was: F1 aborts nothing now
        for (int column = 25; column <= 34; ++column) EXPECT_EQ(platform::screenChar(column, 17), 205) << column;
        volume = textAt(49, 15, 4);
        EXPECT_EQ(fgAt(50, 23), yellow);  // LEAKAGE TEST lit
    });
    b.type("x", 50);
    timeline.at(us(51), [&] {
        EXPECT_EQ(textAt(32, 11, 13).find("LEAKEAGE"), std::string::npos);
        EXPECT_EQ(textAt(33, 2, 14), "AUTOMATIC TEST");
        EXPECT_EQ(fgAt(50, 23), black);
    });
    b.type(keys::esc, 52);
    runTestsMenu(b.bench);
    EXPECT_EQ(atEnd, "ACTUAL TIME(seg).......:20|PRESS A KEY TO CLOSE");
    EXPECT_EQ(volume, "0.20");
    const sim::SimEvent* closed = b.firstEvent("V2 closed");
    ASSERT_NE(closed, nullptr);
    EXPECT_LT(closed->us, us(41));  // closed at the end of the time, not at the key
}
