// F6 from the tests menu as the operator meets it: nothing to store, results
// stored once however often F6 is pressed, and after each failure (result
// folder read-only, TEMP.DCE a folder, the certificate not written, every
// name of the date taken) a box that says what was and was not stored, with
// exactly one result file and one series per measured set and no file of 0
// bytes left.
#include "shell/tests_menu.h"

#include "certificate/certificate_at_f6.h"
#include "platform/console.h"
#include "results/results_backend.h"
#include "results/results_store.h"
#include "results/sqlite_backend.h"
#include "shell/menu_bench.h"
#include "support/bench_folder.h"
#include "support/read_only_folder.h"
#include "support/test_series.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using namespace platform;
namespace k = platform::keys;

namespace {

// Title and colour must both match: steps that wait for the menu do not go ahead on the title
// alone.
bool testsMenuIdle() { return textAt(33, 2, 14) == "AUTOMATIC TEST" && fgAt(25, 25) == black; }
bool questionShown() { return textAt(32, 14, 16) == "FILE STORED WITH"; }
bool alreadyStoredShown() { return textAt(22, 10, 16) == " ALREADY STORED "; }
bool fileWarningShown() { return textAt(13, 11, 30) == "THE FILE COULD NOT BE WRITTEN:"; }
// The box title stands between two blanks, so the compared length is the title's plus 2: "NO
// RESULTS" (10 characters) reads 12 cells from column 22. Without the blanks a longer title
// starting the same way would match too.
bool noticeShown(const std::string& title) { return textAt(22, 9, static_cast<int>(title.size()) + 2) == " " + title + " "; }

// Reads the rows top to bottom, both included, and ends each with a bar. Trailing blanks are kept,
// so an expected text must be padded to the full length: lines(22, 11, 12, 37) gives two pieces of
// 37 characters, each followed by its bar.
std::string lines(int column, int top, int bottom, int length) {
    std::string text;
    for (int line = top; line <= bottom; ++line) text += textAt(column, line, length) + "|";
    return text;
}

std::string screenLines() {
    std::string text;
    for (int line = 1; line <= 25; ++line) text += textAt(1, line, 80) + "\n";
    return text;
}

// The tests menu with a measured series, driven by steps: each waits for
// what the screen shows, then types or looks or changes the disk.
struct StorageSession {
    // Declared before the bench so that it is constructed first and destroyed last.
    BenchFolder folder;
    MenuBench b;
    // The condition is asked again at every idle call until it holds, so it must bear repetition;
    // the action runs once.
    struct Step {
        std::function<bool()> when;
        std::function<void()> then;
    };
    // Both the index of the next step and the count of those begun. A test compares it with the
    // length of its list, which shows that the dialogue went through every screen expected, in
    // that order.
    std::size_t stepsDone = 0;

    // Tests are numbered from 1. With 0 the loop marks no kind, which gives the case without
    // results.
    explicit StorageSession(int testsDone = 3) {
        fs::create_directory("TESTS");
        results::setResultsSettings({"BENCH-A", "RESULTS.DB", "OUTBOX.DB"});
        certificate::setCertificateSettings(certificate::CertificateSettings{});
        fillTestSeries(b.bench, testsDone);
        for (int t = 1; t <= testsDone; ++t) b.bench.testKind[t] = TestKind::automatic;
    }
    void run(const std::vector<Step>& steps) {
        b.sim->keyboard.onIdle([&] {
            // Waiting for an empty keyboard keeps a step from acting on a screen that keys already
            // typed are about to change. At most one step runs per idle call, and once the list is
            // used up the callback does nothing.
            if (!b.sim->keyboard.empty() || stepsDone >= steps.size() || !steps[stepsDone].when()) return;
            // The count goes up before the action runs, so a step that throws is counted as well.
            steps[stepsDone++].then();
        });
        try {
            // Returns when the menu is left, which is why each list ends with Esc.
            runTestsMenu(b.bench);
        } catch (...) {
            // A non-fatal failure, so the callback is still taken away below and the test's own
            // checks still run; the screen text shows where the dialogue stood.
            ADD_FAILURE() << "stopped after step " << stepsDone << ":\n" << screenLines();
        }
        // The callback holds references to this call's locals and to the step list, which the
        // caller passes as a temporary; it must not outlive this function.
        b.sim->keyboard.onIdle({});
    }
    // A second after the step: a box drops what was typed before it waits.
    void type(const std::string& keys) { b.type(keys, static_cast<double>(b.nowUs()) / 1e6 + 1); }
    // The keys are copied into the action because it runs long after this call has returned; the
    // session itself is held by pointer and must stay in place.
    Step key(std::function<bool()> when, const std::string& keys) {
        return {std::move(when), [this, keys] { type(keys); }};
    }
};

// Sorted because a directory is listed in no fixed order, and the tests compare whole lists.
std::vector<std::string> filesIn(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(folder)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

std::size_t seriesStored() {
    // A missing database counts as 0 series, without opening anything.
    if (!fs::exists("RESULTS.DB")) return 0;
    return results::openSqliteResults("RESULTS.DB", false)->chainOrder().size();
}

// Folders are passed over and subfolders are not entered; the size check is for regular files.
void expectNoEmptyFile(const std::string& folder) {
    for (const auto& e : fs::directory_iterator(folder)) {
        if (e.is_regular_file()) {
            EXPECT_GT(fs::file_size(e.path()), 0u) << e.path();
        }
    }
}

}  // namespace

TEST(PrintingAndStorage, NoTestDoneStoresNothingAndSaysSo) {
    StorageSession s(0);
    std::string box;
    s.run({s.key(testsMenuIdle, k::f(6)),
           {[] { return noticeShown("NO RESULTS"); },
            [&] {
                box = lines(22, 11, 12, 37);
                s.type(" ");
            }},
           s.key(testsMenuIdle, k::esc)});
    EXPECT_EQ(s.stepsDone, 3u);
    EXPECT_EQ(box, "NO TEST HAS A RESULT YET:            |NOTHING WAS STORED, NO REPORT MADE.  |");
    EXPECT_TRUE(filesIn("TESTS").empty());
    EXPECT_FALSE(fs::exists("TEMP.DCE"));
    EXPECT_EQ(seriesStored(), 0u);
}

// Goes through F6 four ways: stored, declined with N, accepted with Y, then left with Esc.
TEST(PrintingAndStorage, F6AgainOnStoredResultsStoresNothingNewAndOffersTheReportAgain) {
    StorageSession s;
    std::string offer;
    fs::file_time_type firstReport;
    s.run({s.key(testsMenuIdle, k::f(6)), s.key(questionShown, "y"),
           {testsMenuIdle,
            [&] {
                firstReport = fs::last_write_time("TEMP.DCE");
                // Report and certificate are both removed, so if they are there at the end, the
                // later Y made them.
                fs::remove("TEMP.DCE");
                fs::remove("TESTS/12059800.pdf");
                s.type(k::f(6));
            }},
           {alreadyStoredShown,
            [&] {
                offer = lines(23, 12, 16, 36);
                s.type("n");
            }},
           {[&] {
                // Checked while waiting for the menu, after N and before the next F6, the one
                // stretch in which a report made in spite of N could be told from the one made by
                // Y.
                EXPECT_FALSE(fs::exists("TEMP.DCE")) << "N: no report";
                return testsMenuIdle();
            },
            [&] { s.type(k::f(6)); }},
           s.key(alreadyStoredShown, "Y"), s.key(testsMenuIdle, k::esc)});
    EXPECT_EQ(s.stepsDone, 7u);
    EXPECT_EQ(offer,
              "THESE RESULTS ARE STORED AS 12059800|NOTHING IS STORED AGAIN.            |"
              "REPORT AND CERTIFICATE AGAIN?       |                                    |Y/N ?                               |");
    // A second storing would have added 12059801.DCE: the last two digits number the files of one
    // date from 00.
    EXPECT_EQ(filesIn("TESTS"), (std::vector<std::string>{"12059800.DCE", "12059800.pdf"}));
    EXPECT_EQ(seriesStored(), 1u);
    EXPECT_TRUE(fs::exists("TEMP.DCE")) << "Y: the report again";
    expectNoEmptyFile("TESTS");
}

// Three rounds of F6: the result file fails, then the certificate and the report fail after
// storing, then both are made from the stored set.
TEST(PrintingAndStorage, AfterEachFailureF6StoresTheSetOnceAndTheBoxSaysWhatIsStored) {
    StorageSession s;
    auto readOnly = std::make_unique<ReadOnlyFolder>(s.folder.path, "TESTS");
    // A folder at the file's name makes opening it for writing fail, whatever the user's rights.
    fs::create_directory("TEMP.DCE");  // the report cannot be written
    std::string resultBox, reportBox, certificateBox, reportBoxAgain;
    s.run({
        // TESTS read-only: nothing is stored.
        s.key(testsMenuIdle, k::f(6)),
        s.key(questionShown, "y"),
        {fileWarningShown,
         [&] {
             resultBox = lines(13, 12, 15, 56);
             readOnly->makeWritable();
             // Comes after makeWritable, since nothing can be created in the folder before that.
             fs::create_directory("TESTS/12059800.pdf");  // nor can the certificate
             s.type(" ");
         }},
        // Stored now; the certificate and the report fail, each box says what is stored.
        s.key(testsMenuIdle, k::f(6)),
        s.key(questionShown, "y"),
        {[] { return noticeShown("CERTIFICATE NOT WRITTEN"); },
         [&] {
             certificateBox = lines(22, 11, 16, 37);
             s.type(" ");
         }},
        {fileWarningShown,
         [&] {
             // The step order also fixes the order of the boxes: the certificate's is answered
             // before the report's appears.
             reportBox = lines(13, 12, 15, 56);
             s.type(" ");
         }},
        // Put right: F6 stores nothing new and makes the report and the certificate.
        {testsMenuIdle,
         [&] {
             // fs::remove deletes an empty folder as well as a file, so both names are free again.
             fs::remove("TEMP.DCE");
             fs::remove("TESTS/12059800.pdf");
             s.type(k::f(6));
         }},
        s.key(alreadyStoredShown, "y"),
        s.key(testsMenuIdle, k::esc),
    });
    readOnly.reset();
    EXPECT_EQ(s.stepsDone, 10u);
    EXPECT_EQ(resultBox,
              "TESTS/12059800.DCE                                      |Permission denied                                       |"
              "NOTHING WAS STORED; THE RESULTS ARE KEPT.               |PUT IT RIGHT AND PRESS F6.                              |");
    // Searched in parts rather than compared whole, so the wording of the reason in between is
    // left open.
    EXPECT_NE(certificateBox.find("TESTS/12059800.pdf"), std::string::npos) << certificateBox;
    EXPECT_NE(certificateBox.find("STORED: 12059800.DCE                 |AND IN THE RESULTS DATABASE.         |"),
              std::string::npos)
        << certificateBox;
    EXPECT_EQ(reportBox,
              "TEMP.DCE                                                |Is a directory                                          |"
              "STORED: 12059800.DCE AND IN THE RESULTS DATABASE.       |NO REPORT WAS MADE: PUT IT RIGHT AND PRESS F6.          |");
    // Still number 00: the attempt that failed on the read-only folder used up no name.
    EXPECT_EQ(filesIn("TESTS"), (std::vector<std::string>{"12059800.DCE", "12059800.pdf"}));
    EXPECT_EQ(seriesStored(), 1u);
    // Mere existence would not do here, as a folder stood at this name earlier.
    EXPECT_TRUE(fs::is_regular_file("TEMP.DCE"));
    expectNoEmptyFile("TESTS");
    EXPECT_EQ(readBytes("TESTS/12059800.DCE").size(), std::string(seriesAllDone).size());
}

TEST(PrintingAndStorage, AllHundredNamesTakenStoresAndExportsNothing) {
    StorageSession s;
    // Fills 12059800 to 12059899, every two-digit number a date has.
    for (int n = 0; n <= 99; ++n) {
        char name[32];
        std::snprintf(name, sizeof name, "TESTS/120598%02d.DCE", n);
        writeBytes(name, {'x'});
    }
    std::string box;
    // No step answers the question FILE STORED WITH: the notice must come straight after F6.
    s.run({s.key(testsMenuIdle, k::f(6)),
           {[] { return noticeShown("NOTHING STORED"); },
            [&] {
                box = lines(22, 11, 14, 37);
                s.type(" ");
            }},
           s.key(testsMenuIdle, k::esc)});
    EXPECT_EQ(s.stepsDone, 3u);
    EXPECT_EQ(box,
              "ALL 100 NAMES OF THE DATE ARE TAKEN: |NOTHING WAS STORED, NO REPORT MADE.  |"
              "CHANGE THE DATE IN METERS DATA       |AND PRESS F6 AGAIN.                  |");
    EXPECT_FALSE(fs::exists("TEMP.DCE"));
    EXPECT_EQ(seriesStored(), 0u);
    // Still 100: no file was added under another name and none of the existing ones was removed.
    EXPECT_EQ(filesIn("TESTS").size(), 100u);
}
