// The real program in a terminal, ended by a signal while a test delivers
// through the meters (an automatic test, a manual test): it exits with 128 +
// the signal (SIGTERM, SIGHUP, SIGINT, SIGQUIT, SIGUSR1, ...), or dies by it
// (SIGSEGV, SIGBUS, SIGFPE, SIGABRT), gives the terminal back, and its trace
// shows every valve output closed before the end. SIGPIPE and the terminal
// stops neither end nor stop it.
#include "e2e/e2e_bench_folder.h"
#include "e2e/tmux_screen.h"
#include "platform/linux/real_clock.h"

#include <gtest/gtest.h>

#include <csignal>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <sstream>
#include <string>

namespace fs = std::filesystem;

namespace {

std::string readTrace(const fs::path& trace) {
    std::ifstream in(trace);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Polls the trace (on the real clock) until it holds the event.
bool waitForTrace(const fs::path& trace, const std::string& event, double timeoutSeconds) {
    platform::RealClock clock;
    const std::int64_t end = clock.nowUs() + static_cast<std::int64_t>(timeoutSeconds * 1e6);
    while (readTrace(trace).find(event) == std::string::npos) {
        if (clock.nowUs() >= end) return false;
        pauseRealMs(50);
    }
    return true;
}

// The valves the trace leaves open at its end ("V3 open", "V3 closed", ...).
std::set<std::string> openAtTheEnd(const std::string& trace) {
    std::set<std::string> open;
    std::istringstream in(trace);
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream words(line);
        std::string time, valve, state, rest;
        words >> time >> valve >> state;
        if (valve.size() != 2 || valve[0] != 'V' || std::getline(words, rest)) continue;
        if (state == "open") open.insert(valve);
        if (state == "closed") open.erase(valve);
    }
    return open;
}

std::string signalName(const ::testing::TestParamInfo<int>& i) {
    const char* name = ::sigabbrev_np(i.param);
    return name ? std::string("SIG") + name : "SIGRTMIN_" + std::to_string(i.param - SIGRTMIN);
}

// Sends the signal while the flow line `valve` is open (the trace says so)
// and checks the way out: exit code, terminal, every output off after the
// line was opened.
void endBySignal(TmuxSession& tmux, const fs::path& trace, int signal, const std::string& valve) {
    ASSERT_TRUE(waitForTrace(trace, valve + " open", 10)) << readTrace(trace);
    ASSERT_EQ(openAtTheEnd(readTrace(trace)).count(valve), 1u) << "the flow line closed before the signal";

    ASSERT_EQ(::kill(tmux.pid(), signal), 0);
    ASSERT_TRUE(tmux.waitForExit(10));
    EXPECT_EQ(tmux.exitStatus(), 128 + signal);
    EXPECT_FALSE(tmux.alternateScreen()) << "the terminal was not given back";

    const std::string text = readTrace(trace);
    const std::set<std::string> open = openAtTheEnd(text);
    EXPECT_TRUE(open.empty()) << *open.begin() << " still open:\n" << text;
    const std::size_t off = text.rfind("all outputs off");
    ASSERT_NE(off, std::string::npos) << text;
    EXPECT_GT(off, text.rfind(valve + " open"));
}

// Without core dumps: a program that dies by a signal leaves no core file.
std::string benchCommand(const fs::path& trace, int speed) {
    return "sh -c 'ulimit -c 0; exec " + std::string(GASBENCH_BINARY) + " --speed " + std::to_string(speed) +
           " --trace " + trace.string() + "'";
}

char processState(int pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    const std::size_t end = text.rfind(')');
    return end == std::string::npos || end + 2 >= text.size() ? '?' : text[end + 2];
}

bool mainMenu(const TerminalScreen& s) { return s.text(36, 3, 9) == "MAIN MENU"; }
bool testsMenu(const TerminalScreen& s) { return s.text(33, 2, 14) == "AUTOMATIC TEST"; }

void startAutomaticTest(TmuxSession& tmux) {
    ASSERT_TRUE(tmux.waitFor(mainMenu, 30));
    tmux.sendKeys({"F1"});
    ASSERT_TRUE(tmux.waitFor(testsMenu, 10));
    tmux.sendKeys({"F4"});
    ASSERT_TRUE(tmux.waitFor([](const TerminalScreen& s) { return s.text(30, 11, 18) == "STABILITATION TIME"; }, 30))
        << tmux.plainText();
}

class SignalDuringAutomaticTest : public ::testing::TestWithParam<int> {};

TEST_P(SignalDuringAutomaticTest, ValvesOffTerminalBackAndExitCode) {
    E2eBenchFolder bench;
    const fs::path trace = bench.path / "trace.txt";
    TmuxSession tmux(bench.path.string(), benchCommand(trace, 20));
    startAutomaticTest(tmux);
    endBySignal(tmux, trace, GetParam(), "V3");
}

// Ended in order (exit code 128 + the signal), and, for the faults of the
// program itself, by the last handler (the program dies by the signal; the
// shell gives the same code).
INSTANTIATE_TEST_SUITE_P(Signals, SignalDuringAutomaticTest,
                         ::testing::Values(SIGTERM, SIGHUP, SIGQUIT, SIGUSR1, SIGUSR2, SIGALRM, SIGRTMIN + 1,
                                           SIGSEGV, SIGBUS, SIGFPE, SIGABRT),
                         signalName);

// SIGPIPE and the terminal stops change nothing: the sequence goes on to
// test 2 (not stopped with the bell draining), and SIGTERM still ends it.
TEST(IgnoredSignalsDuringAutomaticTest, SequenceGoesOn) {
    E2eBenchFolder bench;
    const fs::path trace = bench.path / "trace.txt";
    TmuxSession tmux(bench.path.string(), benchCommand(trace, 20));
    startAutomaticTest(tmux);
    ASSERT_TRUE(waitForTrace(trace, "V3 open", 10)) << readTrace(trace);
    const int pid = tmux.pid();
    for (int sig : {SIGPIPE, SIGTSTP, SIGTTIN, SIGTTOU}) ASSERT_EQ(::kill(pid, sig), 0);
    ASSERT_TRUE(waitForTrace(trace, "V4 open", 60)) << "state " << processState(pid) << "\n" << readTrace(trace);
    EXPECT_NE(processState(pid), 'T');
    endBySignal(tmux, trace, SIGTERM, "V4");
}

// The manual test at QMIN (test 3, line V5) as the operator starts it: F9,
// the test number, F1 past the initial readings, and the signal while the
// measuring box is up. Its run lasts minutes of bench time, so the line is
// still open however slowly the terminal is read.
class SignalDuringManualTest : public ::testing::TestWithParam<int> {};

TEST_P(SignalDuringManualTest, ValvesOffTerminalBackAndExitCode) {
    E2eBenchFolder bench;
    const fs::path trace = bench.path / "trace.txt";
    TmuxSession tmux(bench.path.string(), benchCommand(trace, 50));
    ASSERT_TRUE(tmux.waitFor(mainMenu, 30));
    tmux.sendKeys({"F1"});
    ASSERT_TRUE(tmux.waitFor(testsMenu, 10));
    tmux.sendKeys({"F9"});
    ASSERT_TRUE(tmux.waitFor([](const TerminalScreen& s) { return s.text(28, 11, 25) == " ENTER THE NUMBER OF TEST"; }, 10))
        << tmux.plainText();
    tmux.sendKeys({"3"});
    ASSERT_TRUE(tmux.waitFor([](const TerminalScreen& s) { return s.text(31, 11, 16) == "INITIAL READINGS"; }, 10))
        << tmux.plainText();
    tmux.sendKeys({"F1"});
    ASSERT_TRUE(tmux.waitFor([](const TerminalScreen& s) { return s.text(30, 11, 18) == " PERFORMING TEST  "; }, 10))
        << tmux.plainText();
    endBySignal(tmux, trace, GetParam(), "V5");
}

INSTANTIATE_TEST_SUITE_P(Signals, SignalDuringManualTest, ::testing::Values(SIGTERM, SIGHUP, SIGINT), signalName);

}  // namespace
