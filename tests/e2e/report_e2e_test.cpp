// The real program in a terminal of 80 x 25 on the simulated bench, with the
// results of a series left unstored by the last run: F6 stores the result
// file, writes TEMP.DCE and opens the report document with the desktop's
// opener (a stub set as the installation's opener, run as the sudo caller,
// that notes its arguments and tries to write on the terminal); afterwards
// the tests menu is back on the screen, without the opener's line, and
// answers the keys.
#include "e2e/e2e_bench_folder.h"
#include "e2e/tmux_screen.h"
#include "state/results_journal.h"
#include "support/test_series.h"
#include "support/unprivileged_user.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

namespace fs = std::filesystem;

namespace {

// The installed bench folder with a TESTS folder, a report sheet and an
// opener of its own that logs its arguments.
struct E2eReportFolder : E2eBenchFolder {
    E2eReportFolder() {
        fs::create_directory(path / "TESTS");
        fs::create_directory(path / "opener");
        std::ofstream(path / "protocolo.xls") << "sheet";
        std::ofstream(path / "opener" / "xdg-open")
            << "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > '" << (path / "OPENER.LOG").string()
            << "'\nprintf 'THE OPENER WRITES HERE\\n'\n";
        fs::permissions(path / "opener" / "xdg-open", fs::perms::all);
        std::ofstream(path / "GASBENCH.CFG", std::ios::app) << "opener = " << (path / "opener" / "xdg-open").string()
                                                            << "\n";
        giveToUnprivilegedUser(path);
        auto measured = std::make_unique<BenchState>();
        fillTestSeries(*measured, 3);
        std::ofstream(path / resultsJournalFile, std::ios::binary) << resultsJournalText(*measured);
    }
};

std::string fileText(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool showsTestsMenu(const TerminalScreen& s) {
    return s.text(33, 2, 14) == "AUTOMATIC TEST" && s.text(25, 25, 18) == "PRINTING & STORAGE";
}

}  // namespace

TEST(EndToEnd, F6StoresTheResultsAndOpensTheReportThenTheTestsMenuIsBack) {
    E2eReportFolder bench;
    const std::string caller = std::to_string(unusedUserId());
    TmuxSession tmux(bench.path.string(), "env SUDO_UID=" + caller + " SUDO_GID=" + caller + " " +
                                              std::string(GASBENCH_BINARY) + " --speed 20");
    ASSERT_TRUE(tmux.waitFor([](const TerminalScreen& s) { return s.text(22, 9, 20) == " RESULTS NOT STORED "; }, 60))
        << tmux.plainText();
    tmux.sendKeys({"Enter"});
    ASSERT_TRUE(tmux.waitFor([](const TerminalScreen& s) { return s.text(36, 3, 9) == "MAIN MENU"; }, 10))
        << tmux.plainText();
    tmux.sendKeys({"F1"});
    ASSERT_TRUE(tmux.waitFor([](const TerminalScreen& s) { return showsTestsMenu(s) && s.text(2, 14, 1) == "3"; }, 10));
    const TerminalScreen before = tmux.capture();

    tmux.sendKeys({"F6"});
    ASSERT_TRUE(tmux.waitFor([](const TerminalScreen& s) { return s.text(32, 14, 16) == "FILE STORED WITH"; }, 10));
    EXPECT_EQ(tmux.capture().text(35, 16, 8), "22122600");
    tmux.sendKeys({"y"});
    // The stub makes its log, then writes it: wait for the whole line.
    ASSERT_TRUE(tmux.waitFor(
        [&](const TerminalScreen&) {
            const std::string log = fileText(bench.path / "OPENER.LOG");
            return !log.empty() && log.back() == '\n';
        },
        10));
    EXPECT_EQ(fileText(bench.path / "OPENER.LOG"), (bench.path / "protocolo.xls").string() + "\n");
    EXPECT_TRUE(fs::exists(bench.path / "TESTS" / "22122600.DCE"));
    EXPECT_TRUE(fs::exists(bench.path / "TEMP.DCE"));

    // The terminal is the program's again: the tests menu as before, in the
    // alternate screen, without the opener's line, the cursor hidden.
    ASSERT_TRUE(tmux.waitFor(
        [](const TerminalScreen& s) { return showsTestsMenu(s) && s.text(32, 14, 16) != "FILE STORED WITH"; }, 10));
    pauseRealMs(300);
    const TerminalScreen after = tmux.capture();
    EXPECT_TRUE(tmux.alternateScreen());
    EXPECT_FALSE(tmux.cursorVisible());
    for (int line = 3; line <= 25; ++line) {
        if (line >= 6 && line <= 8) continue;  // the live sensor values
        EXPECT_EQ(after.text(1, line, 80), before.text(1, line, 80)) << "line " << line;
        for (int column = 1; column <= 80; ++column) {
            EXPECT_EQ(after.at(column, line).fg, before.at(column, line).fg) << column << "," << line;
            EXPECT_EQ(after.at(column, line).bg, before.at(column, line).bg) << column << "," << line;
        }
    }
    EXPECT_EQ(after.text(1, 6, 17), before.text(1, 6, 17));
    EXPECT_EQ(tmux.plainText().find("THE OPENER WRITES HERE"), std::string::npos) << tmux.plainText();

    // The keys reach the program: F7 opens the leakage box.
    tmux.sendKeys({"F7"});
    ASSERT_TRUE(tmux.waitFor([](const TerminalScreen& s) { return s.text(32, 11, 13) == "LEAKEAGE TEST"; }, 10));
    tmux.sendKeys({"F1"});
    ASSERT_TRUE(tmux.waitFor([](const TerminalScreen& s) { return s.text(32, 11, 13) != "LEAKEAGE TEST"; }, 20));
    tmux.sendKeys({"Escape"});
    ASSERT_TRUE(tmux.waitFor([](const TerminalScreen& s) { return s.text(36, 3, 9) == "MAIN MENU"; }, 10));
    tmux.sendKeys({"F4"});
    ASSERT_TRUE(tmux.waitForExit(20));
    EXPECT_EQ(tmux.exitStatus(), 0);
}
