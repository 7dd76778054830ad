// The real program in a terminal, killed with SIGKILL while the automatic
// sequence runs test 3: nothing of the program's own ends it, yet the
// results of tests 1 and 2 were journalled as each test ended. The next
// start says so in a box, the tests menu shows them, and F6 stores them once.
#include "e2e/e2e_bench_folder.h"
#include "e2e/tmux_screen.h"
#include "platform/linux/real_clock.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace fs = std::filesystem;

namespace {

std::string fileText(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool mainMenu(const TerminalScreen& s) { return s.text(36, 3, 9) == "MAIN MENU"; }
bool testsMenu(const TerminalScreen& s) {
    return s.text(33, 2, 14) == "AUTOMATIC TEST" && s.text(25, 25, 18) == "PRINTING & STORAGE";
}

// Polls the journal (on the real clock) until pred holds for its text.
template <class Pred>
bool waitForJournal(const fs::path& journal, Pred pred, double timeoutSeconds) {
    platform::RealClock clock;
    const std::int64_t end = clock.nowUs() + static_cast<std::int64_t>(timeoutSeconds * 1e6);
    while (!pred(fileText(journal))) {
        if (clock.nowUs() >= end) return false;
        pauseRealMs(20);
    }
    return true;
}

// The error of meter m in test t as the journal holds it, as the results
// table writes it (6 characters, 2 decimals).
std::string journalError(const std::string& journal, int t, int m) {
    const std::string item = "\nmeterError[" + std::to_string(t) + "][" + std::to_string(m) + "] ";
    const std::size_t at = journal.find(item);
    if (at == std::string::npos) return "none";
    char shown[32];
    std::snprintf(shown, sizeof shown, "%6.2f", std::stod(journal.substr(at + item.size())));
    return shown;
}

}  // namespace

TEST(EndToEnd, KilledDuringTest3TheFirstTwoResultsComeBackAndF6StoresThemOnce) {
    E2eBenchFolder bench;
    fs::create_directory(bench.path / "TESTS");
    const fs::path journal = bench.path / "RESULTS.JNL";
    const std::string command = std::string(GASBENCH_BINARY) + " --speed 100";
    std::string journalAtKill;
    {
        TmuxSession tmux(bench.path.string(), command);
        ASSERT_TRUE(tmux.waitFor(mainMenu, 60)) << tmux.plainText();
        tmux.sendKeys({"F1"});
        ASSERT_TRUE(tmux.waitFor(testsMenu, 10));
        tmux.sendKeys({"F4"});
        // Test 2 has ended (its results are in the journal), test 3 has not.
        ASSERT_TRUE(waitForJournal(
            journal, [](const std::string& j) { return j.find("\ntestKind[2] 1\n") != std::string::npos; }, 60));
        journalAtKill = fileText(journal);
        ASSERT_NE(journalAtKill.find("\ntestKind[3] 0\n"), std::string::npos) << "test 3 ended before the kill";
        ASSERT_EQ(::kill(tmux.pid(), SIGKILL), 0);
        ASSERT_TRUE(tmux.waitForExit(10));
    }
    EXPECT_EQ(fileText(journal), journalAtKill) << "the journal is as the last test left it";
    EXPECT_FALSE(fs::exists(bench.path / "RESULTS.TMP"));

    TmuxSession tmux(bench.path.string(), command);
    ASSERT_TRUE(tmux.waitFor([](const TerminalScreen& s) { return s.text(22, 9, 20) == " RESULTS NOT STORED "; }, 60))
        << tmux.plainText();
    EXPECT_EQ(tmux.capture().text(22, 11, 27), "TESTS 1 2 WERE MEASURED    ");
    tmux.sendKeys({"Enter"});
    ASSERT_TRUE(tmux.waitFor(mainMenu, 10));
    tmux.sendKeys({"F1"});
    ASSERT_TRUE(tmux.waitFor([](const TerminalScreen& s) { return testsMenu(s) && s.text(2, 13, 1) == "2"; }, 10))
        << tmux.plainText();
    const TerminalScreen rows = tmux.capture();
    for (int t = 1; t <= 2; ++t)
        for (int m = 1; m <= 3; ++m)
            EXPECT_EQ(rows.text(5 + 7 * (m - 1), t + 11, 6), journalError(journalAtKill, t, m)) << t << " " << m;
    EXPECT_EQ(rows.text(2, 14, 25), std::string(25, ' ')) << "test 3 has no result";

    tmux.sendKeys({"F6"});
    ASSERT_TRUE(tmux.waitFor([](const TerminalScreen& s) { return s.text(32, 14, 16) == "FILE STORED WITH"; }, 10));
    tmux.sendKeys({"y"});
    ASSERT_TRUE(tmux.waitFor(
        [&](const TerminalScreen& s) {
            return testsMenu(s) && s.text(32, 14, 16) != "FILE STORED WITH" && !fs::exists(journal);
        },
        20))
        << tmux.plainText();
    const std::string stored = fileText(bench.path / "TESTS" / "22122600.DCE");
    EXPECT_NE(stored.find("    ;        ;        ;\r\n"), std::string::npos) << "test 3 not done:\n" << stored;
    tmux.sendKeys({"Escape"});
    ASSERT_TRUE(tmux.waitFor(mainMenu, 10));
    tmux.sendKeys({"F4"});
    ASSERT_TRUE(tmux.waitForExit(20));
    EXPECT_EQ(tmux.exitStatus(), 0);
    std::size_t resultFiles = 0;
    for (const auto& e : fs::directory_iterator(bench.path / "TESTS")) resultFiles += e.path().extension() == ".DCE";
    EXPECT_EQ(resultFiles, 1u);
}
