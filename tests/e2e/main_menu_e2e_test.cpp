// The real program in a terminal of 80 x 25 on the simulated bench: what the
// operator sees in the main menu and at the access prompt, and how it ends.
#include "e2e/e2e_bench_folder.h"
#include "e2e/tmux_screen.h"
#include "support/command_output.h"
#include "support/unprivileged_user.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <sys/wait.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

const std::string program = std::string(GASBENCH_BINARY) + " --speed 20";

bool showsMainMenu(const TerminalScreen& s) { return s.text(36, 3, 9) == "MAIN MENU"; }

void expectCells(const TerminalScreen& s, int column, int line, const std::string& text, int fg, int bg) {
    EXPECT_EQ(s.text(column, line, static_cast<int>(text.size())), text) << "at " << column << "," << line;
    for (int i = 0; i < static_cast<int>(text.size()); ++i) {
        EXPECT_EQ(s.at(column + i, line).fg, fg) << text << " column " << column + i;
        EXPECT_EQ(s.at(column + i, line).bg, bg) << text << " column " << column + i;
    }
}

}  // namespace

TEST(EndToEnd, MainMenuAccessPromptAndEndOfProgram) {
    E2eBenchFolder bench;
    TmuxSession tmux(bench.path.string(), program);
    ASSERT_TRUE(tmux.waitFor(showsMainMenu, 30)) << "the main menu did not come up";

    TerminalScreen s = tmux.capture();
    expectCells(s, 36, 3, "MAIN MENU", 15, 5);
    EXPECT_EQ(s.text(30, 2, 1), "╔");
    EXPECT_EQ(s.text(50, 2, 1), "╗");
    EXPECT_EQ(s.text(30, 4, 1), "╚");
    EXPECT_EQ(s.text(50, 4, 1), "╝");
    std::string doubleLine;
    for (int i = 0; i < 19; ++i) doubleLine += "═";
    EXPECT_EQ(s.text(31, 2, 19), doubleLine);
    EXPECT_EQ(s.text(31, 4, 19), doubleLine);
    EXPECT_EQ(s.text(30, 3, 1), "║");
    EXPECT_EQ(s.at(30, 2).fg, 15);
    EXPECT_EQ(s.at(30, 2).bg, 5);
    struct Item {
        int line;
        const char* key;
        const char* text;
    } items[] = {{12, "F1:", "TESTS"},
                 {14, "F2:", "ELECTRONIC CALIBRATION"},
                 {16, "F3:", "SENSORS CALIBRATION"},
                 {18, "F4:", "END OF PROGRAM"}};
    for (const Item& item : items) {
        expectCells(s, 28, item.line, item.key, 15, 1);
        expectCells(s, 31, item.line, item.text, 14, 1);
    }
    EXPECT_EQ(s.at(1, 1).bg, 1);
    EXPECT_EQ(s.at(80, 25).bg, 1);
    EXPECT_FALSE(tmux.cursorVisible());

    // F2: the access prompt over the menu.
    tmux.sendKeys({"F2"});
    ASSERT_TRUE(tmux.waitFor([](const TerminalScreen& t) { return t.text(28, 12, 22) == "    ENTER THE PASSWORD"; }, 10));
    s = tmux.capture();
    expectCells(s, 28, 12, "    ENTER THE PASSWORD", 15, 3);
    expectCells(s, 28, 14, "       <ESC> EXIT", 4, 3);
    EXPECT_EQ(s.at(26, 16).bg, 0) << "shadow below the box";
    EXPECT_EQ(s.at(57, 11).bg, 0) << "shadow right of the box";
    EXPECT_EQ(s.text(25, 10, 1), "╔");

    // A wrong key: the blinking message.
    tmux.sendKeys({"x"});
    ASSERT_TRUE(tmux.waitFor([](const TerminalScreen& t) { return t.text(31, 14, 15) == "FAIL, TRY AGAIN"; }, 10));
    s = tmux.capture();
    EXPECT_EQ(s.at(31, 14).fg, 14);
    EXPECT_TRUE(s.at(31, 14).blink);

    // The access key opens the ELECTRONIC CALIBRATION; F1 brings the menu back.
    tmux.sendKeys({"K"});
    ASSERT_TRUE(tmux.waitFor([](const TerminalScreen& t) { return t.text(27, 3, 23) == " ELECTRONIC CALIBRATION"; }, 10));
    tmux.sendKeys({"F1"});
    ASSERT_TRUE(tmux.waitFor([](const TerminalScreen& t) { return showsMainMenu(t) && t.text(28, 12, 3) == "F1:"; }, 10));

    // F3 and ESC: back to the menu without a wrong key counted.
    tmux.sendKeys({"F3"});
    ASSERT_TRUE(tmux.waitFor([](const TerminalScreen& t) { return t.text(28, 12, 22) == "    ENTER THE PASSWORD"; }, 10));
    tmux.sendKeys({"Escape"});
    ASSERT_TRUE(tmux.waitFor([](const TerminalScreen& t) { return t.text(28, 12, 3) == "F1:"; }, 10));
    s = tmux.capture();
    expectCells(s, 31, 14, "ELECTRONIC CALIBRATION", 14, 1);

    // F4: END OF PROGRAM, exit code 0.
    tmux.sendKeys({"F4"});
    ASSERT_TRUE(tmux.waitForExit(20));
    EXPECT_EQ(tmux.exitStatus(), 0);
}

TEST(EndToEnd, MissingMetersDataEndsBeforeTheMenuWithCodeTwo) {
    E2eBenchFolder bench(false);
    std::string cmd = "cd '" + bench.path.string() + "' && " + program + " </dev/null 2>&1 >/dev/null";
    std::FILE* p = ::popen(cmd.c_str(), "r");
    ASSERT_NE(p, nullptr);
    std::string out;
    char buf[512];
    std::size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    int status = ::pclose(p);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 2);
    EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 1) << out;
    EXPECT_NE(out.find("DATOS.DAT"), std::string::npos) << out;
}

// Settings the program cannot use refuse the start: one line naming the file,
// the line and what is wrong, the exit code, and nothing switched on (the
// simulated bench never ran: no trace file was made).
TEST(EndToEnd, SettingsThatCannotBeUsedRefuseTheStart) {
    auto linesOf = [](const fs::path& file) {
        std::ifstream in(file);
        return std::count(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>(), '\n');
    };
    const fs::path installed = fs::path(GASBENCH_SOURCE_DIR) / "data";
    const std::string iniLine = std::to_string(linesOf(installed / "SIMBENCH.INI") + 1);
    const std::string cfgLine = std::to_string(linesOf(installed / "GASBENCH.CFG") + 1);
    struct Case {
        std::string before;   // environment
        std::string options;
        const char* file;     // a line added to it
        const char* line;
        int code;
        std::string message;
    } cases[] = {
        {"", "--sim-settings NOSUCH.INI", nullptr, nullptr, 66,
         "gasbench: --sim-settings NOSUCH.INI: No such file or directory"},
        {"", "--trace NOFOLDER/trace.txt", nullptr, nullptr, 73,
         "gasbench: --trace NOFOLDER/trace.txt: cannot be made: no folder NOFOLDER"},
        {"", "", "SIMBENCH.INI", "fault.module01 = silnt", 78,
         "gasbench: SIMBENCH.INI line " + iniLine + ": fault.module01 = silnt: takes none, silent, garbage, late or noise"},
        {"", "", "SIMBENCH.INI", "line.v3 = -6000", 78,
         "gasbench: SIMBENCH.INI line " + iniLine + ": line.v3 = -6000: takes a number from 0 to 25000 (l/h)"},
        {"", "", "SIMBENCH.INI", "fault.modul01 = silent", 78,
         "gasbench: SIMBENCH.INI line " + iniLine + ": fault.modul01: no such setting"},
        {"", "", "GASBENCH.CFG", "access_key = ZZZZZZZZZZZZZZZZZ", 78,
         "gasbench: GASBENCH.CFG line " + cfgLine + ": access_key takes 1 to 16 characters (it has 17)"},
        {"", "", "GASBENCH.CFG", "access_key =", 78,
         "gasbench: GASBENCH.CFG line " + cfgLine + ": access_key takes 1 to 16 characters (it is empty)"},
        {"GASBENCH_ACCESS_KEY=ZZZZZZZZZZZZZZZZZ", "", "GASBENCH.CFG", "access_key_from_environment = 1", 78,
         "gasbench: GASBENCH_ACCESS_KEY takes 1 to 16 characters (it has 17)"},
        {"", "--speed 100000", nullptr, nullptr, 64,
         "gasbench: --speed takes a factor above 0 and up to 10000 (see gasbench --help)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        E2eBenchFolder bench;
        if (c.file) std::ofstream(bench.path / c.file, std::ios::app) << c.line << "\n";
        // A program that took the settings would run on without keys: the
        // time-out ends it and the test fails on its exit code.
        std::string trace = c.options.find("--trace") == std::string::npos ? " --trace trace.txt" : "";
        std::string cmd = "cd '" + bench.path.string() + "' && env " + c.before + " timeout 30 " + GASBENCH_BINARY +
                          " " + c.options + trace + " </dev/null 2>&1 >/dev/null";
        std::FILE* p = ::popen(cmd.c_str(), "r");
        ASSERT_NE(p, nullptr);
        std::string out;
        char buf[512];
        std::size_t n;
        while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
        int status = ::pclose(p);
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), c.code);
        EXPECT_EQ(out, c.message + "\n");
        EXPECT_FALSE(fs::exists(bench.path / "trace.txt")) << "the simulated bench was started";
    }
}

// In a terminal the refusal comes before the screen is taken: the line stays
// on the terminal as it was.
TEST(EndToEnd, RefusedSettingsLeaveTheTerminalAsItWas) {
    E2eBenchFolder bench;
    std::ofstream(bench.path / "GASBENCH.CFG", std::ios::app) << "acces_key = Z\n";
    TmuxSession tmux(bench.path.string(), program);
    ASSERT_TRUE(tmux.waitForExit(20));
    EXPECT_EQ(tmux.exitStatus(), 78);
    EXPECT_FALSE(tmux.alternateScreen());
    std::string text = tmux.plainText();
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        if (!line.empty() && line.rfind("Pane is dead", 0) != 0) lines.push_back(line);
    ASSERT_EQ(lines.size(), 1u) << text;
    EXPECT_EQ(lines[0].substr(0, lines[0].find_last_not_of(' ') + 1), "gasbench: GASBENCH.CFG line 13: acces_key: no such setting");
}

// A signal while a flow line is open: all outputs off, the terminal given
// back, exit code 128 + the signal.
TEST(EndToEnd, TerminationSignalSwitchesTheValvesOffAndRestoresTheTerminal) {
    E2eBenchFolder bench;
    fs::path trace = bench.path / "trace.txt";
    TmuxSession tmux(bench.path.string(), program + " --trace " + trace.string());
    ASSERT_TRUE(tmux.waitFor(showsMainMenu, 30));
    tmux.sendKeys({"F1"});
    ASSERT_TRUE(tmux.waitFor([](const TerminalScreen& s) { return s.text(33, 2, 14) == "AUTOMATIC TEST"; }, 10));
    tmux.sendKeys({"F3"});
    ASSERT_TRUE(tmux.waitFor([](const TerminalScreen& s) { return s.text(28, 11, 24) == "ENTER THE LINE TO ADJUST"; }, 10));
    tmux.sendKeys({"1"});
    ASSERT_TRUE(tmux.waitFor([](const TerminalScreen& s) { return s.text(32, 13, 12) == "F.RATE(l/h):"; }, 10));

    ASSERT_EQ(::kill(tmux.pid(), SIGTERM), 0);
    ASSERT_TRUE(tmux.waitForExit(10));
    EXPECT_EQ(tmux.exitStatus(), 128 + SIGTERM);
    EXPECT_FALSE(tmux.alternateScreen()) << "the terminal was not given back";

    std::ifstream in(trace);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::size_t opened = text.find("V3 open");
    ASSERT_NE(opened, std::string::npos) << text;
    EXPECT_NE(text.find("all outputs off", opened), std::string::npos) << text;
}

// A terminal smaller than 80 x 25: the program says so and waits; the bench
// screen comes up once the terminal is large enough.
TEST(EndToEnd, SmallTerminalWaitsUntilItIsLargeEnough) {
    E2eBenchFolder bench;
    TmuxSession tmux(bench.path.string(), program, 60, 20);
    auto saysTooSmall = [](const TerminalScreen& s) {
        return s.text(1, 1, 54) == "The bench screen needs a terminal of at least 80 x 25;" &&
               s.text(1, 2, 39) == "this one is 60 x 20. Please enlarge it." &&
               s.text(1, 3, 39) == "Keys typed now are ignored, except ESC:" &&
               s.text(1, 4, 30) == "it still stops a running test.";
    };
    ASSERT_TRUE(tmux.waitFor(saysTooSmall, 30)) << tmux.plainText();
    tmux.resize(80, 25);
    ASSERT_TRUE(tmux.waitFor(showsMainMenu, 10)) << tmux.plainText();
    tmux.sendKeys({"F4"});
    ASSERT_TRUE(tmux.waitForExit(20));
    EXPECT_EQ(tmux.exitStatus(), 0);
}

// A termination signal while the program waits for a larger terminal: it
// ends with 128 + the signal and gives the terminal back.
TEST(EndToEnd, SignalWhileWaitingForALargerTerminal) {
    E2eBenchFolder bench;
    TmuxSession tmux(bench.path.string(), program, 60, 20);
    ASSERT_TRUE(tmux.waitFor([](const TerminalScreen& s) { return s.text(1, 1, 16) == "The bench screen"; }, 30));
    ASSERT_EQ(::kill(tmux.pid(), SIGTERM), 0);
    ASSERT_TRUE(tmux.waitForExit(10));
    EXPECT_EQ(tmux.exitStatus(), 128 + SIGTERM);
    EXPECT_FALSE(tmux.alternateScreen()) << "the terminal was not given back";
}

// The same MAIN MENU colours on an 8-colour terminal (bright colours as bold)
// and on a 256-colour one (the sixteen colours of their own).
TEST(EndToEnd, MenuColoursOnEightAndManyColourTerminals) {
    for (const char* term : {"xterm", "xterm-256color"}) {
        SCOPED_TRACE(term);
        E2eBenchFolder bench;
        TmuxSession tmux(bench.path.string(), std::string("env TERM=") + term + " " + program);
        ASSERT_TRUE(tmux.waitFor(showsMainMenu, 30)) << tmux.plainText();
        TerminalScreen s = tmux.capture();
        expectCells(s, 36, 3, "MAIN MENU", 15, 5);
        expectCells(s, 28, 12, "F1:", 15, 1);
        expectCells(s, 31, 12, "TESTS", 14, 1);
        expectCells(s, 31, 18, "END OF PROGRAM", 14, 1);
        EXPECT_EQ(s.at(30, 2).fg, 15);
        EXPECT_EQ(s.at(30, 2).bg, 5);
        EXPECT_EQ(s.at(29, 3).bg, 1);
        // (Lines that the terminal cleared with the background colour, as
        // these terminals allow, come back from tmux without it: not checked.)
        tmux.sendKeys({"F2"});
        ASSERT_TRUE(tmux.waitFor([](const TerminalScreen& t) { return t.text(28, 14, 17) == "       <ESC> EXIT"; }, 10));
        s = tmux.capture();
        expectCells(s, 28, 14, "       <ESC> EXIT", 4, 3);
        EXPECT_EQ(s.at(57, 11).bg, 0);
        tmux.sendKeys({"Escape", "F4"});
        ASSERT_TRUE(tmux.waitForExit(20));
        EXPECT_EQ(tmux.exitStatus(), 0);
    }
}

// Outside a UTF-8 locale the frame comes from the terminal's own line set.
TEST(EndToEnd, FrameInTheTerminalsLineSetOutsideUtf8) {
    E2eBenchFolder bench;
    TmuxSession tmux(bench.path.string(), "env LANG=C LC_ALL=C " + program);
    const std::string title = "x     MAIN MENU     x";
    std::string text;
    for (int i = 0; i < 300 && text.find(title) == std::string::npos; ++i) {
        pauseRealMs(100);
        text = tmux.plainText();
    }
    EXPECT_NE(text.find(std::string(29, ' ') + "l" + std::string(19, 'q') + "k"), std::string::npos) << text;
    EXPECT_NE(text.find(title), std::string::npos) << text;
    tmux.sendKeys({"F4"});
    ASSERT_TRUE(tmux.waitForExit(20));
    EXPECT_EQ(tmux.exitStatus(), 0);
}

// A run-time I/O error (DATOS.DAT cannot be written at END OF PROGRAM): every
// valve output off, the terminal given back, one line naming the code, the
// operation and the file, and the code as the exit code.
TEST(EndToEnd, RunTimeErrorAtEndOfProgram) {
    E2eBenchFolder bench;
    fs::path trace = bench.path / "trace.txt";
    TmuxSession tmux(bench.path.string(), program + " --trace " + trace.string());
    ASSERT_TRUE(tmux.waitFor(showsMainMenu, 30));
    fs::remove(bench.path / "DATOS.DAT");
    fs::create_directory(bench.path / "DATOS.DAT");  // opening it for writing fails: EISDIR
    tmux.sendKeys({"F4"});
    ASSERT_TRUE(tmux.waitForExit(20));
    EXPECT_EQ(tmux.exitStatus(), EISDIR);
    EXPECT_FALSE(tmux.alternateScreen()) << "the terminal was not given back";
    std::string text = tmux.plainText();
    EXPECT_NE(text.find("Runtime error " + std::to_string(EISDIR) + ": "), std::string::npos) << text;
    EXPECT_NE(text.find("DATOS.DAT"), std::string::npos) << text;
    int lines = 0;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        if (!line.empty() && line.rfind("Pane is dead", 0) != 0) ++lines;
    EXPECT_EQ(lines, 1) << text;

    std::ifstream traceIn(trace);
    std::string log((std::istreambuf_iterator<char>(traceIn)), std::istreambuf_iterator<char>());
    EXPECT_NE(log.find("all outputs off"), std::string::npos) << log;
}

// F1 in the main menu: the tests menu with its live values, refreshed while
// the operator looks; ESC back to the main menu.
TEST(EndToEnd, TestsMenuShowsLiveValuesAndEscReturns) {
    E2eBenchFolder bench;
    {
        std::ofstream ini(bench.path / "SIMBENCH.INI", std::ios::app);
        ini << "noise.temperature = 0.5\n";  // sensor readings that visibly move
    }
    TmuxSession tmux(bench.path.string(), program);
    ASSERT_TRUE(tmux.waitFor(showsMainMenu, 30));
    tmux.sendKeys({"F1"});
    auto livePanel = [](const TerminalScreen& s) {
        return s.text(33, 2, 14) == "AUTOMATIC TEST" && s.text(60, 1, 12) == "F.RATE(l/h):" &&
               s.text(60, 2, 12) == "VOLUME(l.).:" && s.text(18, 6, 1) != " ";
    };
    ASSERT_TRUE(tmux.waitFor(livePanel, 10));
    TerminalScreen first = tmux.capture();
    expectCells(first, 60, 1, "F.RATE(l/h):0.0", 14, 0);
    expectCells(first, 60, 2, "VOLUME(l.).:-4.0", 14, 0);
    EXPECT_EQ(first.at(18, 6).fg, 14);
    EXPECT_EQ(first.at(18, 6).bg, 3);
    const std::string oil = first.text(18, 6, 5);
    const std::string inlet = first.text(72, 6, 5);
    EXPECT_TRUE(tmux.waitFor([&](const TerminalScreen& s) { return s.text(18, 6, 5) != oil || s.text(72, 6, 5) != inlet; }, 10))
        << "the sensor values did not change";

    tmux.sendKeys({"Escape"});
    ASSERT_TRUE(tmux.waitFor([](const TerminalScreen& s) { return showsMainMenu(s) && s.text(31, 12, 5) == "TESTS"; }, 10));
    tmux.sendKeys({"F4"});
    ASSERT_TRUE(tmux.waitForExit(20));
    EXPECT_EQ(tmux.exitStatus(), 0);
}

// Keys from a terminal but the screen sent elsewhere (piped into a log): the
// start is refused with one line on the terminal, nothing is drawn.
TEST(EndToEnd, AStandardOutputThatIsNotATerminalRefusesTheStart) {
    E2eBenchFolder bench;
    TmuxSession tmux(bench.path.string(), program + " --trace trace.txt > screen.out");
    ASSERT_TRUE(tmux.waitForExit(20));
    EXPECT_EQ(tmux.exitStatus(), 1);
    EXPECT_NE(tmux.plainText().find("gasbench: the standard output is not a terminal (piped or redirected)"),
              std::string::npos)
        << tmux.plainText();
    EXPECT_FALSE(fs::exists(bench.path / "trace.txt")) << "the simulated bench was started";
    std::ifstream out(bench.path / "screen.out", std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(out), std::istreambuf_iterator<char>()), "");
}

// A bench folder the operator cannot write in is refused at the start with one
// line, before the settings files are read or the bench is switched on,
// instead of ending the program at the first file it writes (AUTOMATI.TXT).
TEST(EndToEnd, ABenchFolderThatCannotBeWrittenRefusesTheStart) {
    E2eBenchFolder bench;
    fs::permissions(bench.path, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                    fs::perms::others_read | fs::perms::others_exec);
    for (const auto& e : fs::directory_iterator(bench.path))
        fs::permissions(e.path(), fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                                      fs::perms::others_read);
    const std::string result = runAsUnprivilegedUser(
        bench.path, [] { return exitCodeAndOutput(std::string(GASBENCH_BINARY) + " </dev/null 2>&1 >/dev/null"); });
    fs::permissions(bench.path, fs::perms::owner_all);
    EXPECT_EQ(result, "73|gasbench: the bench folder " + bench.path.string() + " cannot be written: Permission denied\n");
}

// Root does not run the program in a bench folder that group or others may
// write in (a member could plant a file or a link there for root to act on):
// the start and the command-line verbs are refused with one line.
TEST(EndToEnd, RootIsRefusedInABenchFolderThatOthersMayWrite) {
    if (::geteuid() != 0) GTEST_SKIP() << "runs as root only";
    E2eBenchFolder bench;
    struct Case {
        fs::perms mode;
        const char* command;
        std::string result;
    } cases[] = {
        {fs::perms(0770), "", "77|gasbench: refused to run as root in the bench folder @: group or others may write "
                              "in it (mode 0770)\n"},
        {fs::perms(01777), "", "77|gasbench: refused to run as root in the bench folder @: group or others may "
                               "write in it (mode 1777)\n"},
        {fs::perms(0772), "results list", "77|gasbench: refused to run as root in the bench folder @: group or "
                                           "others may write in it (mode 0772)\n"},
        {fs::perms(0755), "results list", "66|gasbench results: no results database RESULTS.DB\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command);
        fs::permissions(bench.path, c.mode);
        const std::string line = "cd " + bench.path.string() + " && " +
                                 (*c.command ? std::string(GASBENCH_BINARY) + " " + c.command : program) +
                                 " </dev/null 2>&1 >/dev/null";
        std::string expected = c.result;
        if (const std::size_t at = expected.find('@'); at != std::string::npos) expected.replace(at, 1, bench.path.string());
        EXPECT_EQ(exitCodeAndOutput(line), expected);
    }
    fs::permissions(bench.path, fs::perms::owner_all);
}
