// The whole program on the simulated bench with its bench folder on a tiny
// disk (a tmpfs of 64 KB) that fills up or turns read-only just before a
// settings file is saved or while a log is written: the program ends with the
// run-time error naming the code and the file, the settings files are as they
// were, and every valve output is switched off before the end. Mounting needs
// root; without it the scenarios are skipped and say why.
#include "autotest/auto_bench.h"
#include "manualtest/manual_bench.h"
#include "hardware/serial_driver.h"
#include "platform/runtime_error.h"
#include "shell/program.h"
#include "support/bench_folder.h"
#include "support/sim_bench.h"

#include <gtest/gtest.h>

#include <sys/mount.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

using namespace platform;
namespace fs = std::filesystem;
namespace k = platform::keys;

namespace {

const char* const settingsFiles[] = {"DATOS.DAT", "ENSAYOS.DAT", "SPAN.DAT", "TABLA.DAT"};

// A bench folder on a tmpfs of 64 KB, the current directory while it lives.
struct TinyDisk {
    fs::path previous = fs::current_path();
    fs::path path;
    bool mounted = false;
    std::string refusal;

    TinyDisk() {
        std::string pattern = (fs::temp_directory_path() / "gasbench-disk-XXXXXX").string();
        if (!::mkdtemp(pattern.data())) std::abort();
        path = pattern;
        if (::mount("tmpfs", path.c_str(), "tmpfs", 0, "size=64k") != 0) {
            refusal = std::string("cannot mount a tmpfs for a full or read-only disk (needs root): ") +
                      std::strerror(errno);
            return;
        }
        mounted = true;
        fs::current_path(path);
        for (const char* f : settingsFiles) fs::copy_file(fs::path(GASBENCH_SOURCE_DIR) / "data" / f, f);
    }
    ~TinyDisk() {
        fs::current_path(previous);
        if (mounted && ::umount2(path.c_str(), 0) != 0) ::umount2(path.c_str(), MNT_DETACH);
        std::error_code ignored;
        fs::remove(path, ignored);
    }
    TinyDisk(const TinyDisk&) = delete;
    TinyDisk& operator=(const TinyDisk&) = delete;

    // Takes every free block: a file that needs one more cannot grow.
    void fill() const {
        std::FILE* f = std::fopen("FILLER", "wb");
        ASSERT_NE(f, nullptr);
        const std::vector<char> block(4096, 'x');
        while (std::fwrite(block.data(), 1, block.size(), f) == block.size() && std::fflush(f) == 0) {
        }
        std::fclose(f);
        std::FILE* probe = std::fopen("PROBE", "wb");
        ASSERT_NE(probe, nullptr);
        const bool written = std::fputc('x', probe) != EOF && std::fflush(probe) == 0;
        EXPECT_FALSE(written) << "the disk is not full";
        std::fclose(probe);
        fs::remove("PROBE");
    }
    void makeReadOnly() const {
        ASSERT_EQ(::mount(nullptr, path.c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr), 0) << std::strerror(errno);
    }
};

enum class Disk { full, readOnly };

// One step of the operator: when the screen shows `when`, the disk breaks
// (on the step so marked) and the keys are typed.
struct Step {
    std::function<bool()> when;
    std::string keys;
    bool breakDisk = false;
};

bool lineShows(int line, const std::string& text) { return textAt(1, line, 80).find(text) != std::string::npos; }
bool mainMenu() { return lineShows(3, "MAIN MENU"); }
bool testsMenu() { return lineShows(2, "AUTOMATIC TEST"); }
bool passwordAsked() { return lineShows(12, "ENTER THE PASSWORD"); }

struct SaveCase {
    const char* name;
    std::vector<Step> steps;
    const char* file;  // the settings file whose save fails
};

void PrintTo(const SaveCase& c, std::ostream* os) { *os << c.name; }

const SaveCase saveCases[] = {
    {"EndOfProgram", {{mainMenu, k::f(4), true}}, "DATOS.DAT"},
    {"MetersData",
     {{mainMenu, k::f(1)}, {testsMenu, k::f(1)}, {[] { return lineShows(3, "METERS DATA"); }, k::f(1), true}},
     "DATOS.DAT"},
    {"TestData",
     {{mainMenu, k::f(1)}, {testsMenu, k::f(2)}, {[] { return lineShows(5, "TEST DATA MENU"); }, k::f(1), true}},
     "ENSAYOS.DAT"},
    {"SensorsCalibration",
     {{mainMenu, k::f(3)}, {passwordAsked, "K"}, {[] { return lineShows(3, "SENSORS CALIBRATION"); }, k::f(1), true}},
     "SPAN.DAT"},
    {"ElectronicCalibration",
     {{mainMenu, k::f(2)}, {passwordAsked, "K"}, {[] { return lineShows(3, "ELECTRONIC CALIBRATION"); }, k::f(1), true}},
     "TABLA.DAT"},
};

// The program run to its end as main runs it; the disk breaks at the marked
// step. Returns the exit code; the event count when the disk broke and the
// line printed are kept.
struct ProgramRun {
    SimBench sim;
    std::unique_ptr<BenchState> bench = std::make_unique<BenchState>();
    std::string message;
    std::size_t eventsWhenBroken = 0;
    std::map<std::string, FileBytes> before;
    bool broken = false;

    ProgramRun() : sim(sim::SimSettings(), 3 * 3600.0) {
        for (const char* f : settingsFiles) before[f] = readBytes(f);
    }
    ~ProgramRun() {
        closePort(bench->modulePort);
        portByIrqLine[4] = nullptr;
    }

    void breakDisk(const TinyDisk& disk, Disk how) {
        if (broken) return;
        broken = true;
        eventsWhenBroken = sim.model.events().size();
        if (how == Disk::full) disk.fill();
        else disk.makeReadOnly();
    }

    int run(const TinyDisk& disk, Disk how, const std::vector<Step>& steps) {
        std::size_t next = 0;
        sim.keyboard.onIdle([&] {
            if (!sim.keyboard.empty() || next >= steps.size() || !steps[next].when()) return;
            if (steps[next].breakDisk) breakDisk(disk, how);
            sim.type(steps[next++].keys);
        });
        int code = 0;
        try {
            code = runBenchProgram(*bench, Installation{});
        } catch (...) {
            code = programEndCode(*bench, message);
        }
        sim.keyboard.onIdle({});
        return code;
    }

    // The program switched every output off after the disk broke, and the
    // last command it sent to module 02 is "all off".
    void expectValvesOffAtTheEnd() const {
        bool offAfter = false;
        const auto& e = sim.model.events();
        for (std::size_t i = eventsWhenBroken; i < e.size(); ++i)
            if (e[i].text == "all outputs off") offAfter = true;
        EXPECT_TRUE(offAfter) << "no \"all off\" after the disk broke";
        for (Valve v : allValves) EXPECT_FALSE(sim.model.valveOpen(v)) << valveName(v);
        const std::vector<std::string> commands = outputCommandsSent(const_cast<sim::BenchModel&>(sim.model));
        ASSERT_FALSE(commands.empty());
        EXPECT_EQ(commands.back(), "#020000");
    }
    void expectSettingsFilesIntact() const {
        for (const auto& [name, bytes] : before) EXPECT_EQ(readBytes(name), bytes) << name << " changed";
    }
};

struct DiskCase {
    Disk disk;
    int code;
    const char* operation;
};

const DiskCase diskCases[] = {{Disk::full, ENOSPC, "write"}, {Disk::readOnly, EROFS, "open"}};

class SettingsSaveOnABrokenDisk : public ::testing::TestWithParam<SaveCase> {};

bool settingsBoxShown() { return lineShows(9, " SETTINGS NOT SAVED "); }

// END OF PROGRAM ends with the error of its own save. A save from a screen
// shows the box naming the file instead; F1 tries again, a second failure
// leaves the screen unsaved, and END OF PROGRAM then meets the broken disk.
TEST_P(SettingsSaveOnABrokenDisk, EndsWithTheErrorTheFilesIntactAndTheValvesOff) {
    const SaveCase& c = GetParam();
    const bool fromScreen = std::string(c.name) != "EndOfProgram";
    for (const DiskCase& d : diskCases) {
        SCOPED_TRACE(d.disk == Disk::full ? "disk full" : "disk read-only");
        TinyDisk disk;
        if (!disk.mounted) GTEST_SKIP() << disk.refusal;
        ProgramRun p;
        std::vector<Step> steps = c.steps;
        std::string box;
        if (fromScreen) {
            const std::function<bool()> screen = steps.back().when;
            const bool testsMenuScreen = c.file == std::string("DATOS.DAT") || c.file == std::string("ENSAYOS.DAT");
            steps.push_back({[&box] {
                                 if (!settingsBoxShown()) return false;
                                 box = textAt(22, 11, 37) + "|" + textAt(22, 12, 37);
                                 return true;
                             },
                             " "});
            steps.push_back({[screen] { return screen() && !settingsBoxShown(); }, k::f(1)});
            steps.push_back({settingsBoxShown, " "});
            if (testsMenuScreen) steps.push_back({[] { return testsMenu() && !settingsBoxShown(); }, k::esc});
            steps.push_back({[] { return mainMenu() && !settingsBoxShown(); }, k::f(4)});
        }
        const int code = p.run(disk, d.disk, steps);
        ASSERT_TRUE(p.broken) << "the scenario never reached the save";
        EXPECT_EQ(code, d.code);
        EXPECT_EQ(p.message, std::string("Runtime error ") + std::to_string(d.code) + ": " + d.operation +
                                 " DATOS.DAT: " + std::strerror(d.code));
        if (fromScreen) {
            std::string expected = std::string(c.file) + " " + d.operation + ":";
            expected += std::string(37 - expected.size(), ' ') + "|" + std::strerror(d.code);
            expected += std::string(75 - expected.size(), ' ');
            EXPECT_EQ(box, expected);
        }
        p.expectSettingsFilesIntact();
        p.expectValvesOffAtTheEnd();
        EXPECT_EQ(temporariesLeftIn(fs::path(c.file).parent_path().empty() ? fs::path(".") : fs::path(c.file).parent_path()), "")
            << "a temporary file was left";
    }
}

INSTANTIATE_TEST_SUITE_P(Saves, SettingsSaveOnABrokenDisk, ::testing::ValuesIn(saveCases),
                         [](const ::testing::TestParamInfo<SaveCase>& i) { return std::string(i.param.name); });

// AUTOMATI.TXT and MANUAL.TXT: a read-only disk refuses them where they are
// created (the start of the sequence, the test chosen at F9); a
// disk that fills while test 1 runs cuts the log where the next block was
// needed, with V2 open at that moment.
TEST(LogOnABrokenDisk, AutomaticLogReadOnlyAtTheStart) {
    TinyDisk disk;
    if (!disk.mounted) GTEST_SKIP() << disk.refusal;
    ProgramRun p;
    const int code = p.run(disk, Disk::readOnly, {{mainMenu, k::f(1)}, {testsMenu, k::f(4), true}});
    EXPECT_EQ(code, EROFS);
    EXPECT_EQ(p.message, std::string("Runtime error 30: open AUTOMATI.TXT: ") + std::strerror(EROFS));
    p.expectSettingsFilesIntact();
    p.expectValvesOffAtTheEnd();
}

TEST(LogOnABrokenDisk, ManualLogReadOnlyWhenTheTestIsChosen) {
    TinyDisk disk;
    if (!disk.mounted) GTEST_SKIP() << disk.refusal;
    ProgramRun p;
    const int code = p.run(disk, Disk::readOnly,
                           {{mainMenu, k::f(1)},
                            {testsMenu, k::f(9)},
                            {[] { return lineShows(11, "ENTER THE NUMBER OF TEST"); }, "1", true}});
    EXPECT_EQ(code, EROFS);
    EXPECT_EQ(p.message, std::string("Runtime error 30: open MANUAL.TXT: ") + std::strerror(EROFS));
    p.expectSettingsFilesIntact();
    p.expectValvesOffAtTheEnd();
}

TEST(LogOnABrokenDisk, AutomaticLogFillsTheDiskWhileTheBellDelivers) {
    TinyDisk disk;
    if (!disk.mounted) GTEST_SKIP() << disk.refusal;
    ProgramRun p;
    bool v2OpenAtTheError = false;
    EveryStep watch(p.sim.clock, [&] {
        if (p.sim.model.valveOpen(Valve::V2) && p.sim.model.valveOpen(Valve::V3)) p.breakDisk(disk, Disk::full);
    });
    int code = 0;
    {
        std::size_t next = 0;
        const std::vector<Step> steps = {{mainMenu, k::f(1)}, {testsMenu, k::f(4)}};
        p.sim.keyboard.onIdle([&] {
            if (!p.sim.keyboard.empty() || next >= steps.size() || !steps[next].when()) return;
            p.sim.type(steps[next++].keys);
        });
        try {
            runBenchProgram(*p.bench, Installation{});
        } catch (...) {
            v2OpenAtTheError = p.sim.model.valveOpen(Valve::V2);
            code = programEndCode(*p.bench, p.message);
        }
        p.sim.keyboard.onIdle({});
    }
    ASSERT_TRUE(p.broken);
    EXPECT_EQ(code, ENOSPC);
    EXPECT_EQ(p.message, std::string("Runtime error 28: write AUTOMATI.TXT: ") + std::strerror(ENOSPC));
    EXPECT_TRUE(v2OpenAtTheError) << "the log was cut while the bell delivered";
    p.expectSettingsFilesIntact();
    p.expectValvesOffAtTheEnd();
    // Every line up to the block that could not be had is in the log.
    const FileBytes log = readBytes("AUTOMATI.TXT");
    EXPECT_EQ(log.size() % 4096, 0u);
    EXPECT_GT(log.size(), 0u);
    const std::string text(log.begin(), log.end());
    EXPECT_EQ(text.rfind("ENSAYO:= 1\r\n", 0), 0u);
}

}  // namespace

namespace {

// The operator's steps of a manual test of test 1 from the main menu, the
// readings typed from the side panel; then `after`.
std::vector<std::pair<std::function<bool()>, std::function<std::string()>>> manualTestSteps(
    ProgramRun& p, std::vector<std::pair<std::function<bool()>, std::function<std::string()>>> after) {
    auto readings = [&p] {
        std::string typed;
        for (int m = 1; m <= 3; ++m) typed += k::esc + panelIndex(p.sim.model, m) + k::enter;
        return typed + k::f(1);
    };
    std::vector<std::pair<std::function<bool()>, std::function<std::string()>>> steps = {
        {mainMenu, [] { return k::f(1); }},
        {testsMenu, [] { return k::f(9); }},
        {promptShown, [] { return std::string("1"); }},
        {initialBoxShown, readings},
        {finalBoxShown, readings},
    };
    steps.insert(steps.end(), after.begin(), after.end());
    return steps;
}

int runSteps(ProgramRun& p, const std::vector<std::pair<std::function<bool()>, std::function<std::string()>>>& steps) {
    std::size_t next = 0;
    p.sim.keyboard.onIdle([&] {
        if (!p.sim.keyboard.empty() || next >= steps.size() || !steps[next].first()) return;
        p.sim.type(steps[next++].second());
    });
    int code = 0;
    try {
        code = runBenchProgram(*p.bench, Installation{});
    } catch (...) {
        code = programEndCode(*p.bench, p.message);
    }
    p.sim.keyboard.onIdle({});
    return code;
}

// MANUAL.TXT on a disk that is full or fills up. Its first line takes the
// one block the whole log of a run needs (37 lines, about 1.3 KB): a disk
// already full when the test is chosen refuses that first line, before any
// valve opens; a disk that fills while the bell delivers leaves the log whole,
// and the next file that needs room (DATOS.DAT at END OF PROGRAM) ends the
// program with its error, DATOS.DAT as it was.
TEST(LogOnABrokenDisk, ManualLogOnADiskFullWhenTheTestIsChosen) {
    TinyDisk disk;
    if (!disk.mounted) GTEST_SKIP() << disk.refusal;
    ProgramRun p;
    const int code = p.run(disk, Disk::full, {{mainMenu, k::f(1)}, {testsMenu, k::f(9)}, {promptShown, "1", true}});
    EXPECT_EQ(code, ENOSPC);
    EXPECT_EQ(p.message, std::string("Runtime error 28: write MANUAL.TXT: ") + std::strerror(ENOSPC));
    EXPECT_EQ(readBytes("MANUAL.TXT").size(), 0u);
    p.expectSettingsFilesIntact();
    p.expectValvesOffAtTheEnd();
    for (std::size_t i = p.eventsWhenBroken; i < p.sim.model.events().size(); ++i)
        EXPECT_NE(p.sim.model.events()[i].text, "V2 open") << "the run went on after its log failed";
}

TEST(LogOnABrokenDisk, ManualLogFillsTheDiskWhileTheBellDelivers) {
    TinyDisk disk;
    if (!disk.mounted) GTEST_SKIP() << disk.refusal;
    ProgramRun p;
    bool v2OpenAtTheFill = false;
    EveryStep watch(p.sim.clock, [&] {
        if (p.broken || !p.sim.model.valveOpen(Valve::V2) || !p.sim.model.valveOpen(Valve::V3)) return;
        v2OpenAtTheFill = true;
        p.breakDisk(disk, Disk::full);
    });
    // The results journal cannot be written either: a box says so.
    std::string journalBox;
    EveryStep journalWatch(p.sim.clock, [&] {
        if (journalBox.empty() && textAt(22, 9, 29) == " RESULTS JOURNAL NOT WRITTEN ") journalBox = textAt(22, 11, 37);
    });
    bool runOver = false;
    std::string rowAfterTheRun;
    const int code = runSteps(p, manualTestSteps(p, {{[&] {
                                                           if (p.bench->manualLog.isOpen() || !testsMenu()) return false;
                                                           if (textAt(22, 9, 29) == " RESULTS JOURNAL NOT WRITTEN ")
                                                               return false;  // gone after its time
                                                           runOver = true;
                                                           rowAfterTheRun = textAt(1, 12, 26);
                                                           return true;
                                                       },
                                                       [] { return k::esc; }},
                                                      {mainMenu, [] { return k::f(4); }}}));
    ASSERT_TRUE(p.broken);
    EXPECT_EQ(journalBox, "RESULTS.JNL: No space left on device ");
    EXPECT_TRUE(v2OpenAtTheFill);
    ASSERT_TRUE(runOver);
    // The whole log of the run, and its row of results on the screen.
    const std::vector<std::string> log = logFileLines("MANUAL.TXT");
    ASSERT_EQ(log.size(), 37u);
    EXPECT_EQ(log.front(), "ENSAYO:= 1");
    EXPECT_EQ(log.back().substr(0, 19), "ERROR CONTADOR 3:= ");
    EXPECT_EQ(rowAfterTheRun.substr(0, 5), " 1   ");
    EXPECT_NE(rowAfterTheRun.find('.'), std::string::npos) << rowAfterTheRun;
    // END OF PROGRAM cannot save DATOS.DAT on the full disk.
    EXPECT_EQ(code, ENOSPC);
    EXPECT_EQ(p.message, std::string("Runtime error 28: write DATOS.DAT: ") + std::strerror(ENOSPC));
    p.expectSettingsFilesIntact();
    p.expectValvesOffAtTheEnd();
}

}  // namespace
