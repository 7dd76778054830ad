// The result files of F6: the name from the test date and the counter, the
// question box, the warning at counter 99, the file of three lines byte for
// byte, and what happens when no file can be stored.
#include "records/result_files.h"

#include "platform/console.h"
#include "shell/screen_timeline.h"
#include "support/bench_folder.h"
#include "support/read_only_folder.h"
#include "support/sim_platform.h"
#include "support/test_series.h"

#include <gtest/gtest.h>

#include <sys/resource.h>

#include <csignal>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Converts seconds to whole microseconds, the unit the timeline and the keyboard script take; a
// fraction of a microsecond is cut off. us(5.5) gives 5500000.
std::int64_t us(double seconds) { return static_cast<std::int64_t>(seconds * 1e6); }

std::string fileText(const std::string& path) {
    FileBytes b = readBytes(path);
    return std::string(b.begin(), b.end());
}

// One fresh bench for each case. Members are built in the order declared: bench refers into
// benchPtr and timeline takes sim.clock, so both have to stay below what they refer to.
struct StoreBench {
    BenchFolder folder;
    SimPlatform sim{600};
    std::unique_ptr<BenchState> benchPtr = std::make_unique<BenchState>();
    BenchState& bench = *benchPtr;
    ScreenTimeline timeline{sim.clock};
    // Runs after all members are built. TESTS is a relative path, so it is made in the process's
    // current directory, where the helpers below also look.
    StoreBench() { fs::create_directory("TESTS"); }
    // Occupies a name with a one-byte file. The single 'x' cannot be taken for a stored series, so
    // a test can tell afterwards whether the file was overwritten.
    void existing(const std::string& name) { writeBytes("TESTS/" + name + ".DCE", {'x'}); }
    // Full file names, extension included. A directory is listed in no fixed order, so the names
    // are sorted to give the same result on each run.
    std::vector<std::string> storedNames() const {
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator("TESTS")) names.push_back(e.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }
};

// Reads the screen as it stands at the moment of the call, so it is meant for timeline callbacks.
// Both texts must be in place; the result counts as 0 or 1 when added up.
bool warningShown() { return textAt(36, 11, 7) == "WARNING" && textAt(28, 14, 23) == "TO MANY FILES WITH THE "; }

}  // namespace

TEST(ResultFiles, NameFromTheDateAndTheFirstFreeCounter) {
    // The slashes drop out and a two-digit counter follows: 12/05/98 gives 120598 and 00. The
    // short 1/5/98 gives 1598 and 00, only six characters; when that name is taken, the counter
    // goes behind them, as 159800 and 01. Eight digits without slashes fill the whole name, so 98
    // is already the counter and the next name has 99, which brings the warning.
    struct Case {
        const char* date;
        std::vector<std::string> existing;
        const char* offered;
        bool warning;
    } cases[] = {
        {"12/05/98", {}, "12059800", false},
        {"12/05/98", {"12059800"}, "12059801", false},
        {"12/05/98", {"12059800", "12059801", "12059802", "12059803", "12059804", "12059805", "12059806", "12059807"},
         "12059808", false},
        {"12/05/98", {"12059801"}, "12059800", false},  // the search starts at 00 each time
        {"1/5/98", {}, "159800", false},
        {"1/5/98", {"159800"}, "15980001", false},  // the empty counter counts as 0
        {"12051998", {}, "12051998", false},
        {"12051998", {"12051998"}, "12051999", true},  // the date's last digits are the counter
    };
    for (const Case& c : cases) {
        StoreBench b;
        fillTestSeries(b.bench, 3);
        b.bench.metersData.testDate = c.date;
        for (const std::string& name : c.existing) b.existing(name);
        bool warned = false;
        std::string offered;
        // The callbacks run while storeResults waits in simulated time. The warning is looked for
        // at 1 s; the offered name is read at 7 s, when a warning has made way for the question,
        // and Y comes only after that at 8 s.
        b.timeline.at(us(1), [&] { warned = warningShown(); });
        b.timeline.at(us(7), [&] { offered = textAt(32, 16, 11); });
        b.sim.keyboard.type("Y", us(8));
        ResultFileOutcome out = storeResults(b.bench);
        EXPECT_EQ(warned, c.warning) << c.date;
        std::string shown = std::string("   ") + c.offered;
        // The name stands in a field of 11 columns after three blanks, the rest blank: 159800 is
        // followed by two blanks, 12059800 by none. A name longer than eight characters would make
        // the subtraction wrap round.
        EXPECT_EQ(offered, shown + std::string(11 - shown.size(), ' ')) << c.date;
        EXPECT_EQ(out.outcome, StoreOutcome::stored) << c.date;
        EXPECT_EQ(out.fileName, c.offered);
        EXPECT_EQ(fileText(std::string("TESTS/") + c.offered + ".DCE"), seriesAllDone) << c.date;
    }
}

TEST(ResultFiles, QuestionBoxThenTheFileByteForByte) {
    for (int testsDone : {3, 1}) {
        StoreBench b;
        fillTestSeries(b.bench, testsDone);
        // A copy of the whole video memory before the call, compared at the end: the box must put
        // back what it covered.
        std::vector<std::uint8_t> before(platform::video().bytes.begin(), platform::video().bytes.end());
        b.timeline.at(us(0.05), [&] {
            EXPECT_EQ(textAt(32, 14, 16), "FILE STORED WITH");
            EXPECT_EQ(fgAt(32, 14), platform::yellow);
            // A background colour has three bits, so the mask drops the bright bit of the colour.
            EXPECT_EQ(bgAt(32, 14), platform::lightCyan & 7);
            EXPECT_EQ(textAt(32, 15, 14), "THE KEY  Y/N ?");
            EXPECT_EQ(fgAt(39, 15), platform::yellow);
            // Column 41 is the tenth character of the text from column 32, the Y; the answer
            // letter is set off in white.
            EXPECT_EQ(fgAt(41, 15), platform::white);
            EXPECT_EQ(fgAt(35, 16), platform::red);
            EXPECT_EQ(textAt(28, 13, 1), "\xC9");  // the box's frame
            EXPECT_EQ(textAt(53, 14, 2), std::string(2, ' '));
            EXPECT_EQ(bgAt(54, 18), platform::black);  // its shadow
        });
        // Keys that are no answer first: a letter and an extended key whose
        // scan code is the code of 'Y' (Shift+F6).
        b.sim.keyboard.type("q" + platform::keys::shiftF(6), us(1));
        // The small letter counts as an answer too. It arrives at 2 s, so the time check below
        // shows that the keys sent at 1 s did not end the question.
        b.sim.keyboard.type("y", us(2));
        ResultFileOutcome out = storeResults(b.bench);
        EXPECT_GE(b.sim.seconds(), 2.0);
        EXPECT_EQ(out.outcome, StoreOutcome::stored);
        EXPECT_EQ(fileText("TESTS/12059800.DCE"), testsDone == 3 ? seriesAllDone : seriesFirstOnly);
        EXPECT_TRUE(std::equal(before.begin(), before.end(), platform::video().bytes.begin()));
        // Asserted rather than expected, because the next line reads the first tone and must not
        // run on an empty list.
        ASSERT_EQ(b.sim.speaker.tones.size(), 1u);
        EXPECT_EQ(b.sim.speaker.tones[0].hz, 700);
    }
}

TEST(ResultFiles, NStoresNothing) {
    StoreBench b;
    fillTestSeries(b.bench, 3);
    b.sim.keyboard.type("N", us(1));
    EXPECT_EQ(storeResults(b.bench).outcome, StoreOutcome::notStored);
    EXPECT_TRUE(b.storedNames().empty());
}

TEST(ResultFiles, AllHundredNamesTakenWarnsAndStoresNothing) {
    for (const char* date : {"12/05/98", "12051999"}) {
        StoreBench b;
        fillTestSeries(b.bench, 3);
        b.bench.metersData.testDate = date;
        // The first six digits are the stem and the last two the counter, so both dates run out of
        // names only when 00 to 99 are all taken.
        const std::string stem = std::string(date) == "12051999" ? "120519" : "120598";
        for (int n = 0; n <= 99; ++n) b.existing(stem + (n < 10 ? "0" : "") + std::to_string(n));
        int warnings = 0;
        // Looks at 1 s, 6.5 s, 12 s and so on up to 56 s. A count of exactly 1 means the warning
        // was up at 1 s and gone by 6.5 s without waiting for a key.
        for (double t = 1; t < 60; t += 5.5) b.timeline.at(us(t), [&] { warnings += warningShown(); });
        b.sim.keyboard.type("Y", us(1));  // no question comes, so no answer is taken
        std::vector<std::uint8_t> before(platform::video().bytes.begin(), platform::video().bytes.end());
        ResultFileOutcome out = storeResults(b.bench);
        EXPECT_EQ(out.outcome, StoreOutcome::allNamesTaken) << date;
        EXPECT_EQ(warnings, 1) << date;
        EXPECT_EQ(b.storedNames().size(), 100u);
        EXPECT_EQ(fileText("TESTS/" + stem + "00.DCE"), "x");
        EXPECT_EQ(fileText("TESTS/" + stem + "99.DCE"), "x");
        EXPECT_TRUE(std::equal(before.begin(), before.end(), platform::video().bytes.begin()));
    }
}

// A result file that cannot be written: the warning box names the file and
// the system's reason, no part of the file stays, the results stay.
TEST(ResultFiles, AFileThatCannotBeWrittenIsToldAndLeavesNothing) {
    struct Case {
        const char* what;
        const char* reason;
    } cases[] = {{"folder missing", "No such file or directory"},
                 {"folder read-only", "Permission denied"},
                 {"file size limit", "File too large"},
                 // another bench on a shared folder writes the name while the question waits
                 {"file made meanwhile", "File exists"}};
    for (const Case& c : cases) {
        StoreBench b;
        fillTestSeries(b.bench, 3);
        const std::string what = c.what;
        // Filled in one case only. Declared after the bench, it is destroyed before the bench's
        // folder, even when the test is left early.
        std::unique_ptr<ReadOnlyFolder> readOnly;
        // The limit holds for the whole process, the test runner's own output included, so it is
        // saved here and put back right after storeResults.
        rlimit saved{};
        ::getrlimit(RLIMIT_FSIZE, &saved);
        // Removes a directory only when it is empty, which TESTS still is here.
        if (what == "folder missing") fs::remove("TESTS");
        if (what == "folder read-only") readOnly = std::make_unique<ReadOnlyFolder>(b.folder.path, "TESTS");
        if (what == "file size limit") {
            // By default this signal ends the process. Ignored, it lets the write fail with the
            // error whose text the case expects.
            std::signal(SIGXFSZ, SIG_IGN);  // as the program has it from its start
            rlimit small = saved;
            // Only the soft limit is lowered; with the hard limit unchanged, an ordinary process
            // may raise it again.
            small.rlim_cur = 300;  // the file is created and its first line written
            ::setrlimit(RLIMIT_FSIZE, &small);
        }
        const Results errors = b.bench.meterError;
        std::string warning, file, reason;
        // No colour has this value, so the check fails if the callback never ran.
        int fileColour = -1;
        // At 0.5 s the question is already up with the name found free, and Y follows at 1 s. The
        // name is thus taken between the search and the creation of the file.
        if (what == "file made meanwhile") b.timeline.at(us(0.5), [] { writeBytes("TESTS/12059800.DCE", {'x'}); });
        b.sim.keyboard.type("Y", us(1));
        // Falls between the Y at 1 s and the closing key at 3 s, while the warning box is up.
        b.timeline.at(us(2), [&] {
            warning = textAt(37, 8, 7) + "|" + textAt(13, 11, 30);
            file = textAt(13, 12, 18);
            fileColour = fgAt(13, 12);
            // Reads just as many characters as the expected reason has, so anything behind it on
            // the line is not checked.
            reason = textAt(13, 13, static_cast<int>(std::string(c.reason).size()));
        });
        b.sim.keyboard.type(platform::keys::f(6), us(3));  // any key closes the box
        std::vector<std::uint8_t> before(platform::video().bytes.begin(), platform::video().bytes.end());
        ResultFileOutcome out = storeResults(b.bench);
        ::setrlimit(RLIMIT_FSIZE, &saved);
        readOnly.reset();
        EXPECT_EQ(out.outcome, StoreOutcome::failed) << what;
        EXPECT_EQ(warning, "WARNING|THE FILE COULD NOT BE WRITTEN:") << what;
        EXPECT_EQ(file, "TESTS/12059800.DCE") << what;
        EXPECT_EQ(fileColour, platform::red) << what;
        EXPECT_EQ(reason, c.reason) << what;
        if (what == "file made meanwhile") EXPECT_EQ(fileText("TESTS/12059800.DCE"), "x") << "the other bench's file left alone";
        else EXPECT_FALSE(fs::exists("TESTS/12059800.DCE")) << what;
        EXPECT_TRUE(b.bench.meterError == errors) << what;
        // The box must have waited for the key at 3 s instead of closing by itself.
        EXPECT_GE(b.sim.seconds(), 3.0) << what;
        EXPECT_TRUE(std::equal(before.begin(), before.end(), platform::video().bytes.begin())) << what;
    }
}
