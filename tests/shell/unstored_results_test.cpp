// Results that are not stored when the program ends, whatever way it ends:
// an automatic sequence, then END OF PROGRAM, the third wrong key, a run-time
// error or a signal; the next start brings them back with its box, the
// results table shows them as before, F6 stores them once, and the start
// after that finds nothing. A damaged journal is named and set aside.
#include "shell/program.h"

#include "hardware/serial_driver.h"
#include "platform/console.h"
#include "platform/platform.h"
#include "platform/runtime_error.h"
#include "results/results_backend.h"
#include "shell/program_end.h"
#include "state/results_journal.h"
#include "support/bench_folder.h"
#include "support/sim_bench.h"

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using namespace platform;
namespace k = platform::keys;

namespace {

// The targets are bare file names, so the copies land in the current directory. copy_file throws
// if a target already exists, so this can run only once in a folder.
void installSettingsFiles() {
    for (const char* f : {"DATOS.DAT", "ENSAYOS.DAT", "SPAN.DAT", "TABLA.DAT"})
        fs::copy_file(fs::path(GASBENCH_SOURCE_DIR) / "data" / f, f);
    fs::create_directory("TESTS");
}

bool mainMenuShows() { return textAt(36, 3, 9) == "MAIN MENU"; }
bool testsMenuShows() { return textAt(33, 2, 14) == "AUTOMATIC TEST" && textAt(25, 25, 18) == "PRINTING & STORAGE"; }

// Lines 12 to 14, the rows of tests 1 to 3: characters and colours.
std::vector<std::uint8_t> resultRows() {
    const auto& v = video().bytes;
    return {v.begin() + VideoMemory::offset(1, 12), v.begin() + VideoMemory::offset(1, 15)};
}

// Each screen line gets its own newline, so a search finds a phrase only when it stands whole on
// one line of the box.
std::string boxText(int top, int bottom) {
    std::string text;
    for (int line = top; line <= bottom; ++line) text += textAt(20, line, 41) + "\n";
    return text;
}

// Names come in directory order, which is unspecified. Comparing the result with a list is
// reliable only for none or one file, as the tests here do.
std::vector<std::string> resultFiles() {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator("TESTS"))
        if (e.path().extension() == ".DCE") names.push_back(e.path().filename().string());
    return names;
}

// One run of the program as main runs it, on a simulated bench of its own,
// driven by a script of steps: each waits for what the screen shows, then
// does something (types keys, takes a picture, breaks something).
struct ProgramRun {
    struct Step {
        std::function<bool()> when;
        std::function<void()> then;
    };
    // Members are destroyed in reverse order, so the bench state goes before the simulation it was
    // run on.
    std::unique_ptr<SimBench> sim = std::make_unique<SimBench>(sim::SimSettings(), 3 * 3600.0);
    std::unique_ptr<BenchState> bench = std::make_unique<BenchState>();
    // Handed to programEndCode when the program ends by an exception; it stays empty after a
    // normal return.
    std::string message;
    // Counts the steps whose action has begun, including one that leaves by throwing.
    std::size_t stepsDone = 0;

    // The port table is global and outlives this object, so entry 4 is emptied before the members
    // are freed. A later run in the same process then starts without a leftover pointer.
    ~ProgramRun() {
        closePort(bench->modulePort);
        portByIrqLine[4] = nullptr;
    }

    // Runs the program to its end and returns its exit code. The script advances only from the
    // keyboard's idle callback, at most one step per call, so the program's own waiting for keys
    // drives it.
    int run(const std::vector<Step>& steps) {
        sim->keyboard.onIdle([&] {
            // Keys typed by the last step must be consumed before the next condition is looked at,
            // or it could match the old screen. The bounds test comes before the indexing; once
            // the script is done the callback does nothing.
            if (!sim->keyboard.empty() || stepsDone >= steps.size() || !steps[stepsDone].when()) return;
            // The count goes up before the action runs, so a step that throws is still counted and
            // cannot run twice.
            steps[stepsDone++].then();
        });
        int code = 0;
        try {
            code = runBenchProgram(*bench, Installation{});
        } catch (...) {
            // No exception is passed as an argument, so the call stays inside the handler, where
            // the exception is still the current one.
            code = programEndCode(*bench, message);
        }
        // The callback refers to steps and, through them, to the caller's local variables, so it
        // is removed before they go out of scope.
        sim->keyboard.onIdle({});
        return code;
    }
    void type(const std::string& keys) { sim->type(keys); }
};

enum class WayOut { endOfProgram, thirdWrongKey, runTimeError, signal };

// One row of the parameter table; code is the value ProgramRun::run must return for that way out.
struct WayOutCase {
    // Becomes the last part of the test's name, so it must be unique and made of letters and
    // digits.
    const char* name;
    WayOut way;
    int code;
};

const WayOutCase waysOut[] = {
    {"EndOfProgram", WayOut::endOfProgram, 0},
    {"ThirdWrongKey", WayOut::thirdWrongKey, 0},
    {"RunTimeError", WayOut::runTimeError, EISDIR},
    {"Sigterm", WayOut::signal, 128 + SIGTERM},
};

class ResultsThroughTheEnd : public ::testing::TestWithParam<WayOutCase> {};

}  // namespace

// Three program runs share one folder, and only the files in it carry results from one run to the
// next, since each has a fresh BenchState.
TEST_P(ResultsThroughTheEnd, ComeBackAtTheNextStartAndF6StoresThemOnce) {
    const WayOutCase& c = GetParam();
    BenchFolder folder;
    installSettingsFiles();

    // A sequence, then the way out from the main menu.
    std::vector<std::uint8_t> rowsBefore;
    // A copy, because the first bench is gone by the time the stored series is compared with it.
    Array1<std::vector<TestRun>, 3> runsBefore;
    {
        ProgramRun first;
        // The log is closed before the sequence as well as after it. A step with no action
        // therefore first waits for it to open; without that step the wait for closing would be
        // met at once.
        bool sequenceStarted = false;
        const int code = first.run({
            {mainMenuShows, [&] { first.type(k::f(1)); }},
            {testsMenuShows, [&] { first.type(k::f(4)); }},
            {[&] { return sequenceStarted = sequenceStarted || first.bench->automaticLog.isOpen(); },
             [] {}},
            {[&] { return !first.bench->automaticLog.isOpen(); },
             [&] {
                 // The rows are read from video memory, so they must be taken before Esc leaves
                 // the tests menu.
                 rowsBefore = resultRows();
                 runsBefore = first.bench->testRuns;
                 first.type(k::esc);
             }},
            {mainMenuShows,
             [&] {
                 switch (c.way) {
                 case WayOut::endOfProgram:
                     first.type(k::f(4));
                     break;
                 case WayOut::thirdWrongKey:
                     // F2 asks for a key, and the three letters that follow count as three wrong
                     // ones.
                     first.type(k::f(2) + "abc");
                     break;
                 case WayOut::runTimeError:
                     // DATOS.DAT cannot be replaced: END OF PROGRAM ends with a run-time error.
                     fs::rename("DATOS.DAT", "DATOS.KEEP");
                     // A directory in the file's place makes the write fail with EISDIR, which is
                     // the exit code this case expects.
                     fs::create_directory("DATOS.DAT");
                     first.type(k::f(4));
                     break;
                 case WayOut::signal:
                     // No real signal is raised: the exception leaves the idle callback, unwinds
                     // through runBenchProgram and is caught in ProgramRun::run. The expected code
                     // is 128 + 15 = 143.
                     throw SignalExit{SIGTERM};
                 }
             }},
        });
        EXPECT_EQ(code, c.code) << first.message;
        ASSERT_EQ(first.stepsDone, 5u);
        // Test 3 is the last of the sequence, so a mean flow there shows that it ran to the end.
        ASSERT_EQ(first.bench->meanFlowRate[3] != 0, true) << "the sequence gave results";
    }
    // The directory must go first, because a file cannot be renamed over it. The next start then
    // finds its settings again.
    if (c.way == WayOut::runTimeError) {
        fs::remove("DATOS.DAT");
        fs::rename("DATOS.KEEP", "DATOS.DAT");
    }
    ASSERT_TRUE(fs::exists(resultsJournalFile));
    EXPECT_TRUE(resultFiles().empty());

    // The next start: the box, the rows as they were, F6 stores them.
    std::string box;
    std::vector<std::uint8_t> rowsAfter;
    {
        ProgramRun second;
        const int code = second.run({
            {[] { return textAt(22, 9, 20) == " RESULTS NOT STORED "; },
             [&] {
                 // The picture is taken before the key that closes the box.
                 box = boxText(9, 16);
                 second.type(" ");
             }},
            {mainMenuShows, [&] { second.type(k::f(1)); }},
            {testsMenuShows,
             [&] {
                 // Taken before F6, so these rows come from the journal and not from a stored
                 // file.
                 rowsAfter = resultRows();
                 second.type(k::f(6));
             }},
            {[] { return textAt(32, 14, 16) == "FILE STORED WITH"; }, [&] { second.type("y"); }},
            {[] { return textAt(32, 14, 16) != "FILE STORED WITH" && testsMenuShows() && fgAt(25, 25) == black; },
             [&] { second.type(k::esc); }},
            {mainMenuShows, [&] { second.type(k::f(4)); }},
        });
        EXPECT_EQ(code, 0) << second.message;
        EXPECT_EQ(second.stepsDone, 6u);
    }
    EXPECT_NE(box.find("TESTS 1 2 3 WERE MEASURED"), std::string::npos) << box;
    EXPECT_NE(box.find("EARLIER AND ARE NOT STORED YET."), std::string::npos) << box;
    EXPECT_NE(box.find("F6 STORES THEM, F8 DELETES THEM."), std::string::npos) << box;
    // Two empty vectors would compare equal, so this keeps the next check from passing on nothing.
    EXPECT_FALSE(rowsBefore.empty());
    EXPECT_EQ(rowsAfter, rowsBefore);
    // Comparing the whole list also proves that F6 left one file and not two.
    EXPECT_EQ(resultFiles(), std::vector<std::string>{"22122600.DCE"});
    EXPECT_FALSE(fs::exists(resultsJournalFile)) << "stored: nothing left to journal";
    // each test's run came back with what it observed and went into the database
    std::optional<results::StoredSeries> stored = results::loadSeries(1, "RESULTS.DB");
    ASSERT_TRUE(stored.has_value());
    ASSERT_EQ(stored->tests.size(), 3u);
    for (const results::TestResult& t : stored->tests) {
        // The runs are looked up by the stored test number, so the order of the tests in the
        // database does not matter.
        ASSERT_EQ(runsBefore[t.test].size(), 1u);
        ASSERT_EQ(t.runs.size(), 1u);
        const TestRun& before = runsBefore[t.test][0];
        EXPECT_EQ(t.runs[0].bellCountAtStart, before.bellCountAtStart);
        EXPECT_EQ(t.runs[0].bellCountAtEnd, before.bellCountAtEnd);
        // The comparisons have no tolerance: a value rounded on its way through the journal or the
        // database fails here.
        EXPECT_EQ(t.runs[0].runSeconds, before.runSeconds);
        for (int m = 1; m <= 3; ++m) {
            EXPECT_EQ(t.runs[0].meters[m].firstChannelValue, before.meters[m].firstChannelValue);
            EXPECT_EQ(t.runs[0].meters[m].pulses, before.meters[m].pulses);
            EXPECT_EQ(t.runs[0].meters[m].correctedVolume, before.meters[m].correctedVolume);
        }
    }

    // The start after: nothing comes back.
    {
        ProgramRun third;
        bool boxSeen = false;
        const int code = third.run({
            {[&] {
                 // Each poll sees only the current screen, so a box seen once is remembered until
                 // the menu shows.
                 boxSeen = boxSeen || textAt(22, 9, 20) == " RESULTS NOT STORED ";
                 return mainMenuShows();
             },
             [&] { third.type(k::f(4)); }},
        });
        EXPECT_EQ(code, 0);
        EXPECT_FALSE(boxSeen);
        for (int t = 1; t <= 3; ++t) EXPECT_EQ(third.bench->meanFlowRate[t], 0);
    }
}

INSTANTIATE_TEST_SUITE_P(WaysOut, ResultsThroughTheEnd, ::testing::ValuesIn(waysOut),
                         [](const ::testing::TestParamInfo<WayOutCase>& wayOut) { return wayOut.param.name; });

TEST(UnstoredResults, ADamagedJournalIsNamedInABoxSetAsideAndNothingComesBack) {
    BenchFolder folder;
    installSettingsFiles();
    // Four bytes are enough to make the journal exist but end too early. They are written before
    // the program starts, as it looks for the journal then.
    writeBytes(resultsJournalFile, FileBytes{'G', 'A', 'S', '\n'});
    ProgramRun run;
    std::string box;
    const int code = run.run({
        {[] { return textAt(22, 9, 25) == " RESULTS JOURNAL DAMAGED "; },
         [&] {
             box = boxText(9, 16);
             run.type(" ");
         }},
        {mainMenuShows, [&] { run.type(k::f(4)); }},
    });
    EXPECT_EQ(code, 0);
    EXPECT_NE(box.find("RESULTS.JNL CANNOT BE READ:"), std::string::npos) << box;
    EXPECT_NE(box.find("THE FILE IS CUT SHORT"), std::string::npos) << box;
    EXPECT_NE(box.find("NONE OF ITS RESULTS WAS LOADED."), std::string::npos) << box;
    EXPECT_NE(box.find("IT IS KEPT AS RESULTS.B00."), std::string::npos) << box;
    // The file set aside must hold the same bytes, so nothing of the damaged journal is lost.
    EXPECT_EQ(readBytes("RESULTS.B00"), (FileBytes{'G', 'A', 'S', '\n'}));
    EXPECT_FALSE(fs::exists(resultsJournalFile));
    for (int t = 1; t <= 3; ++t) EXPECT_EQ(run.bench->meanFlowRate[t], 0);
}
