// The real program in a terminal, ended by SIGTERM or SIGHUP while an
// automatic test delivers through the meters: it exits with 128 + the
// signal, gives the terminal back, and its trace shows every valve output
// closed before the end.
#include "e2e/tmux_screen.h"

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

struct SignalFolder {
    fs::path path;
    SignalFolder() {
        std::string pattern = (fs::temp_directory_path() / "gasbench-e2e-XXXXXX").string();
        if (!::mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp");
        path = pattern;
        for (const char* f : {"DATOS.DAT", "ENSAYOS.DAT", "SPAN.DAT", "TABLA.DAT", "SIMBENCH.INI", "GASBENCH.CFG"}) {
            fs::path from = fs::path(GASBENCH_SOURCE_DIR) / "data" / f;
            if (fs::exists(from)) fs::copy_file(from, path / f);
        }
    }
    ~SignalFolder() {
        std::error_code ignored;
        fs::remove_all(path, ignored);
    }
};

// The valves the trace leaves open at its end ("V3 open", "V3 closed", ...).
std::set<std::string> openAtTheEnd(const std::string& trace, bool& sawV3) {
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
        if (valve == "V3" && state == "open") sawV3 = true;
    }
    return open;
}

class SignalDuringAutomaticTest : public ::testing::TestWithParam<int> {};

TEST_P(SignalDuringAutomaticTest, ValvesOffTerminalBackAndExitCode) {
    const int signal = GetParam();
    SignalFolder bench;
    const fs::path trace = bench.path / "trace.txt";
    TmuxSession tmux(bench.path.string(), std::string(GASBENCH_BINARY) + " --speed 20 --trace " + trace.string());
    ASSERT_TRUE(tmux.waitFor([](const TerminalScreen& s) { return s.text(36, 3, 9) == "MAIN MENU"; }, 30));
    tmux.sendKeys({"F1"});
    ASSERT_TRUE(tmux.waitFor([](const TerminalScreen& s) { return s.text(33, 2, 14) == "AUTOMATIC TEST"; }, 10));
    tmux.sendKeys({"F4"});
    ASSERT_TRUE(tmux.waitFor([](const TerminalScreen& s) { return s.text(30, 11, 18) == "STABILITATION TIME"; }, 30))
        << tmux.plainText();

    ASSERT_EQ(::kill(tmux.pid(), signal), 0);
    ASSERT_TRUE(tmux.waitForExit(10));
    EXPECT_EQ(tmux.exitStatus(), 128 + signal);
    EXPECT_FALSE(tmux.alternateScreen()) << "the terminal was not given back";

    std::ifstream in(trace);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    bool sawV3 = false;
    const std::set<std::string> open = openAtTheEnd(text, sawV3);
    EXPECT_TRUE(sawV3) << text;
    EXPECT_TRUE(open.empty()) << *open.begin() << " still open:\n" << text;
    const std::size_t off = text.rfind("all outputs off");
    ASSERT_NE(off, std::string::npos) << text;
    EXPECT_GT(off, text.rfind("V3 open"));
}

INSTANTIATE_TEST_SUITE_P(Signals, SignalDuringAutomaticTest, ::testing::Values(SIGTERM, SIGHUP),
                         [](const ::testing::TestParamInfo<int>& i) {
                             return std::string(i.param == SIGTERM ? "SIGTERM" : "SIGHUP");
                         });

}  // namespace
