// The real program in terminals that cannot show the bench screen, and keys
// from the terminal that are no keys of the bench's keyboard.
#include "e2e/e2e_bench_folder.h"
#include "e2e/tmux_screen.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <string>

namespace {

const std::string program = std::string(GASBENCH_BINARY) + " --speed 20";

std::string fileText(const std::filesystem::path& file) {
    std::ifstream in(file);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

}  // namespace

// A terminal without cursor addressing, or one the terminal database does
// not know: one line that names it, exit code 1, nothing drawn, no valve.
TEST(EndToEnd, TerminalThatCannotPlaceTheCursorIsRefused) {
    struct Case {
        const char* term;
        const char* says;
    } cases[] = {{"dumb", "the terminal \"dumb\" cannot place the cursor"},
                 {"no-such-terminal", "unknown terminal type \"no-such-terminal\""}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.term);
        E2eBenchFolder bench;
        const std::filesystem::path errors = bench.path / "errors.txt";
        const std::filesystem::path trace = bench.path / "trace.txt";
        TmuxSession tmux(bench.path.string(), std::string("env TERM=") + c.term + " " + program + " --trace " +
                                                  trace.string() + " 2>" + errors.string());
        ASSERT_TRUE(tmux.waitForExit(20));
        EXPECT_EQ(tmux.exitStatus(), 1);
        const std::string text = fileText(errors);
        EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 1) << text;
        EXPECT_EQ(text.rfind(std::string("gasbench: ") + c.says, 0), 0u) << text;
        EXPECT_EQ(fileText(trace).find("open"), std::string::npos) << "a valve was switched";
    }
}

namespace {
bool showsTestsMenu(const TerminalScreen& s) { return s.text(33, 2, 14) == "AUTOMATIC TEST"; }
bool showsMainMenu(const TerminalScreen& s) { return s.text(36, 3, 9) == "MAIN MENU"; }
bool showsPerformingTest(const TerminalScreen& s) { return s.text(30, 11, 18) == " PERFORMING TEST  "; }
}  // namespace

// Alt with a letter, a digit, Enter or Backspace, and sequences of keys the
// bench does not have, are extended keys that the screens ignore: they never
// reach the program as ESC followed by characters.
TEST(EndToEnd, AltKeysNeitherLeaveTheTestsMenuNorAbortATest) {
    E2eBenchFolder bench;
    const std::filesystem::path trace = bench.path / "trace.txt";
    TmuxSession tmux(bench.path.string(), std::string(GASBENCH_BINARY) + " --speed 5 --trace " + trace.string());
    ASSERT_TRUE(tmux.waitFor(showsMainMenu, 30));
    tmux.sendKeys({"F1"});
    ASSERT_TRUE(tmux.waitFor(showsTestsMenu, 10));
    tmux.sendKeys({"M-x", "M-1", "M-Enter", "M-BSpace", "M-q"});
    pauseRealMs(1000);
    EXPECT_TRUE(showsTestsMenu(tmux.capture())) << tmux.plainText();

    tmux.sendKeys({"F4"});
    ASSERT_TRUE(tmux.waitFor(showsPerformingTest, 60)) << tmux.plainText();
    const std::size_t before = fileText(trace).size();
    tmux.sendKeys({"M-x"});
    pauseRealMs(1500);
    EXPECT_TRUE(showsPerformingTest(tmux.capture())) << tmux.plainText();
    EXPECT_EQ(fileText(trace).find("all outputs off", before), std::string::npos) << "Alt+X aborted the test";

    // The ESC key itself still aborts it.
    tmux.sendKeys({"Escape"});
    EXPECT_TRUE(tmux.waitFor([&](const TerminalScreen&) { return fileText(trace).find("all outputs off", before) != std::string::npos; }, 10));
}

// While the terminal is too small only the notice shows: keys typed then do
// not act on the hidden screen, except ESC, the stop key.
TEST(EndToEnd, KeysTypedWhileOnlyTheSizeNoticeShowsAreDroppedButEsc) {
    E2eBenchFolder bench;
    TmuxSession tmux(bench.path.string(), program);
    ASSERT_TRUE(tmux.waitFor(showsMainMenu, 30));
    tmux.sendKeys({"F1"});
    ASSERT_TRUE(tmux.waitFor(showsTestsMenu, 10));
    auto showsNotice = [](const TerminalScreen& s) { return s.text(1, 1, 16) == "The bench screen"; };
    tmux.resize(60, 20);
    ASSERT_TRUE(tmux.waitFor(showsNotice, 10)) << tmux.plainText();
    tmux.sendKeys({"F8"});
    pauseRealMs(300);
    tmux.sendKeys({"y"});
    pauseRealMs(300);
    tmux.resize(80, 25);
    ASSERT_TRUE(tmux.waitFor(showsTestsMenu, 10)) << tmux.plainText();
    pauseRealMs(500);
    TerminalScreen s = tmux.capture();
    EXPECT_TRUE(showsTestsMenu(s));
    EXPECT_NE(s.text(28, 11, 24), " DO YOU REALLY WANT TO  ") << "F8 acted on the hidden screen";

    tmux.resize(60, 20);
    ASSERT_TRUE(tmux.waitFor(showsNotice, 10)) << tmux.plainText();
    tmux.sendKeys({"Escape"});
    pauseRealMs(500);
    tmux.resize(80, 25);
    EXPECT_TRUE(tmux.waitFor(showsMainMenu, 10)) << "ESC did not leave the tests menu: " << tmux.plainText();
    tmux.sendKeys({"F4"});
    ASSERT_TRUE(tmux.waitForExit(20));
    EXPECT_EQ(tmux.exitStatus(), 0);
}
