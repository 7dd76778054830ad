// The results journal: every item of the results back as it was written, a
// journal damaged in any way never loaded in part and set aside, the journal
// emptied when no result is left, and a journal that cannot be written told
// while the results stay in memory.
#include "state/results_journal.h"

#include "state/clear_results.h"
#include "state/settings_files.h"
#include "support/bench_folder.h"
#include "support/read_only_folder.h"
#include "support/test_series.h"

#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <filesystem>
#include <memory>
#include <string>

namespace fs = std::filesystem;

namespace {

// A bench with every item of the journal set to a value of its own: the test
// series, readings, volumes, temperatures, conditions and HIGH flags.
std::unique_ptr<BenchState> measuredBench() {
    auto b = std::make_unique<BenchState>();
    // The mean flow rates and meter errors are not set further down, so they come from this call.
    // The literal texts the tests look for, such as meanFlowRate[1] 2500.5 and meterError[1][3]
    // 123456.789, rest on its values.
    fillTestSeries(*b, 2);
    b->testKind[1] = TestKind::automatic;
    b->testKind[2] = TestKind::manual;
    for (int t = 1; t <= 3; ++t) {
        // Thirds and sevenths have no finite binary form, so these values come back equal only if
        // the journal writes enough digits.
        b->bellTemperatureMean[t] = 20.5 + t / 3.0;
        // This assigns the whole record and leaves the meter pressures at zero, so it has to stand
        // before the inner loop that sets them and before the files, times and flags given to
        // tests 1 and 2 further down.
        b->testConditions[t] = {12.25 + t, 19.5, 21.0 / 3.0, 1013.0, {}};
        for (int m = 1; m <= 3; ++m) {
            b->initialReading[t][m] = 1000.0 / 7.0 * m;
            b->finalReading[t][m] = 1100.0 / 7.0 * m + 1e-9;
            b->correctedBellVolume[t][m] = 99.987654321 + m;
            b->meterTemperature[t][m] = -3.0 / 7.0 + m;
            b->testConditions[t].meterAbsolutePressure[m] = 1025.125 - m * 1.5;
        }
    }
    b->pressureLossHigh[2] = true;
    for (int k = 1; k <= 11; ++k) {
        b->positionText[k] = std::to_string(50 * (k - 1));
        b->pulsesText[k] = std::to_string(8388608 + 49600 * (k - 1));
    }
    for (int i = 1; i <= 8; ++i) b->spanText[i] = i == 3 ? " 1.5 " : "1";
    // Both records are made from the texts, so the two loops above must have filled them first.
    // Test 3 gets no files and covers the empty case.
    b->testConditions[1].bellTableFile = calibrationTableRecord(b->positionText, b->pulsesText);
    b->testConditions[1].spansFile = spansRecord(b->spanText);
    b->testConditions[1].measuredAtUtc = "2026-12-22T08:19:12Z";
    b->testConditions[2].bellTableFile = {0, 1, 0xfe, 0xff};
    b->testConditions[2].measuredAtUtc = "a:b\nc";  // any character, the end of a line too
    b->testConditions[2].flowOffTestData = true;
    // Two runs of test 1 (one meter without a result in the second) and
    // one of test 2, each item a value of its own; the last leakage test.
    for (int r = 1; r <= 2; ++r) {
        TestRun run;
        run.kind = TestKind::automatic;
        run.measuredAtUtc = "2026-12-22T08:1" + std::to_string(r) + ":00Z";
        run.meanFlowRate = 2500.5 + r / 3.0;
        run.bellTemperature = 20.1 + r;
        run.bellPressure = 6.5 / 7.0;
        run.inletTemperature = 21.4;
        run.outletTemperature = 24.2 + r;
        run.atmosphericPressure = 1013;
        run.meterConstant = 0.12;
        run.realTestVolume = 99.6;
        run.testPulses = 830;
        run.bellCountAtStart = 8388608 + 1234 * r;
        run.bellCountAtEnd = 16777215;
        run.runSeconds = 60 + r;
        for (int m = 1; m <= 3; ++m) {
            MeterObservation& o = run.meters[m];
            o.hasResult = !(r == 2 && m == 3);
            // Meter 2 in run 1 gets 0.8 / 2 - 1 = -0.6. Meter 3 in run 2 is the one entry without
            // a result and carries noResultError, which the journal shows as 99.900000000000006.
            o.error = o.hasResult ? 0.8 / m - r : noResultError;
            o.correctedVolume = 100.0 / 3.0 + m;
            o.pressureLoss = 1.5 * m;
            o.firstChannelValue = 8390000u + static_cast<std::uint32_t>(m);
            o.lastChannelValue = 8490000u + static_cast<std::uint32_t>(r);
            o.pulses = 830 + m;
        }
        b->testRuns[1].push_back(run);
    }
    TestRun manual;
    manual.kind = TestKind::manual;
    manual.initialBellReading = 12.345678;
    manual.finalBellReading = 112.25;
    for (int m = 1; m <= 3; ++m) {
        manual.meters[m].initialReading = b->initialReading[2][m];
        manual.meters[m].finalReading = b->finalReading[2][m];
    }
    b->testRuns[2].push_back(manual);
    b->runsStoredAtF6[1] = true;  // test 1 stored at F6, test 2 measured after it
    b->lastLeakageTest = {"2026-12-22T07:40:00Z", 300, -0.25};
    return b;
}

// A bench as the start-up has it: 99.9 for every error, as after a clearing
// (which empties the journal: made before the journal is written).
std::unique_ptr<BenchState> freshBench() {
    auto b = std::make_unique<BenchState>();
    clearResults(*b);
    return b;
}

// Compares with ==, so a double that differs in its last bit fails. The calibration texts and the
// meters data are left out, since a restore has to leave them alone. An item added to the journal
// needs a line here, or this check would not notice its loss.
void expectSameResults(const BenchState& a, const BenchState& b) {
    EXPECT_TRUE(a.testKind == b.testKind);
    EXPECT_TRUE(a.meanFlowRate == b.meanFlowRate);
    EXPECT_TRUE(a.bellTemperatureMean == b.bellTemperatureMean);
    EXPECT_TRUE(a.meterError == b.meterError);
    EXPECT_TRUE(a.initialReading == b.initialReading);
    EXPECT_TRUE(a.finalReading == b.finalReading);
    EXPECT_TRUE(a.correctedBellVolume == b.correctedBellVolume);
    EXPECT_TRUE(a.meterTemperature == b.meterTemperature);
    EXPECT_TRUE(a.meterPressureLoss == b.meterPressureLoss);
    EXPECT_TRUE(a.testConditions == b.testConditions);
    EXPECT_TRUE(a.pressureLossHigh == b.pressureLossHigh);
    EXPECT_TRUE(a.testRuns == b.testRuns);
    EXPECT_TRUE(a.runsStoredAtF6 == b.runsStoredAtF6);
    EXPECT_TRUE(a.lastLeakageTest == b.lastLeakageTest);
}

// Works the digest out with OpenSSL directly, so the checksum line is held against a second
// calculation and not against the journal's own code.
std::string sha256Hex(const std::string& text) {
    unsigned char md[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_Digest(text.data(), text.size(), md, &length, EVP_sha256(), nullptr);
    static const char hex[] = "0123456789abcdef";
    std::string out;
    for (unsigned int i = 0; i < length; ++i) out += {hex[md[i] >> 4], hex[md[i] & 15]};
    return out;
}

// A journal body given a right checksum, for damage the checksum cannot see
// (a journal written by something else than this program).
std::string withDigest(const std::string& body) { return body + "sha256 " + sha256Hex(body) + "\n"; }

std::string fileText(const std::string& name) {
    FileBytes b = readBytes(name);
    return std::string(b.begin(), b.end());
}

}  // namespace

// Journals one bench, restores into another and compares the two. The fresh bench has to be made
// first: its clearing would remove the journal and leave nothing to restore.
TEST(ResultsJournal, EveryItemComesBackExactly) {
    BenchFolder folder;
    auto started = freshBench();
    auto measured = measuredBench();
    journalResults(*measured);
    ASSERT_TRUE(fs::exists(resultsJournalFile));
    EXPECT_EQ(temporariesLeftIn("."), "");
    EXPECT_EQ(measured->journalProblem, JournalProblem::none);

    fs::copy_file(resultsJournalFile, "KEPT.JNL");
    started->positionText[1] = "other";  // the calibration files loaded at start-up stay
    // Two empty files would compare equal as well, so this makes sure that expectSameResults has
    // calibration bytes to compare.
    ASSERT_FALSE(measured->testConditions[1].bellTableFile.empty());
    const JournalRestore restore = restoreResultsJournal(*started);
    EXPECT_EQ(restore.found, JournalFound::restored);
    EXPECT_TRUE(started->resultsRestored);
    expectSameResults(*started, *measured);
    EXPECT_EQ(started->positionText[1].str(), "other");
    EXPECT_TRUE(started->metersData == MetersData{}) << "the meters data come from DATOS.DAT";
    // Read, not consumed: the journal stays until the results are stored or deleted.
    EXPECT_EQ(fileText(resultsJournalFile), fileText("KEPT.JNL"));
}

// Holds the text itself to fixed strings. A round trip alone would still pass if writer and reader
// changed together, while journals already on disk could no longer be read.
TEST(ResultsJournal, TheFileIsTextWithTheItemsNamedAndTheCalibrationFilesOfEachTest) {
    auto measured = measuredBench();
    const std::string text = resultsJournalText(*measured);
    // Searching backwards from position 0 can match at position 0 alone, so a result of 0 means
    // that the text starts with these lines.
    EXPECT_EQ(text.rfind("GASBENCH RESULTS JOURNAL 3\ntestKind[1] 1\nmeanFlowRate[1] 2500.5\n", 0), 0u);
    EXPECT_NE(text.find("\nrunsStoredAtF6[1] 1\n"), std::string::npos);
    EXPECT_NE(text.find("\nrunsStoredAtF6[2] 0\n"), std::string::npos);
    EXPECT_NE(text.find("\nruns[1] 2\nrun[1][1].kind 1\n"), std::string::npos);
    // 99.9 has no exact binary form and shows its nearest double here: 17 significant digits are
    // enough to bring a double back bit for bit.
    EXPECT_NE(text.find("\nrun[1][2].meter[3].hasResult 0\nrun[1][2].meter[3].error 99.900000000000006\n"),
              std::string::npos);
    EXPECT_NE(text.find("\nrun[1][1].bellCountAtEnd 16777215\n"), std::string::npos);
    EXPECT_NE(text.find("\nruns[3] 0\n"), std::string::npos);
    EXPECT_NE(text.find("\nleakageTestedAtUtc 20:2026-12-22T07:40:00Z\nleakageSeconds 300\nleakageLitres -0.25\n"),
              std::string::npos);
    EXPECT_NE(text.find("\nmeterError[1][3] 123456.789\n"), std::string::npos);
    EXPECT_NE(text.find("\nfinalReading[3][1] 157.14285714385713\n"), std::string::npos);
    EXPECT_NE(text.find("\npressureLossHigh[2] 1\n"), std::string::npos);
    // Bytes are written as two hex digits apiece, and an empty file leaves nothing after the
    // blank. The 5 counts a:b, the newline and c; with the length in front, the newline inside the
    // text can be told from the one that ends the item.
    EXPECT_NE(text.find("\nbellTableFile[2] 0001feff\nspansFile[2] \nmeasuredAtUtc[2] 5:a:b\nc\nflowOffTestData[2] 1\n"),
              std::string::npos);
    EXPECT_NE(text.find("\nmeasuredAtUtc[1] 20:2026-12-22T08:19:12Z\n"), std::string::npos);
    // TABLA.DAT's first cell, "0": length 1, the character, 7 cells of 0.
    EXPECT_NE(text.find("\nbellTableFile[1] 01300000000000000002"), std::string::npos);
    const std::size_t digest = text.rfind("sha256 ");
    ASSERT_NE(digest, std::string::npos);
    EXPECT_EQ(text.substr(digest), "sha256 " + sha256Hex(text.substr(0, digest)) + "\n");
}

// Damage comes in two kinds: texts changed without a new checksum, and texts given a right
// checksum by withDigest, which the reading of the items has to refuse. In both, the bench stays
// as freshBench made it, even where good items come before the bad one.
TEST(ResultsJournal, ADamagedJournalIsNeverLoadedInPart) {
    const std::string good = resultsJournalText(*measuredBench());
    const std::size_t digest = good.rfind("sha256 ");
    const std::string body = good.substr(0, digest);
    // Changes the first match and gives the body a right checksum again. If the text sought is not
    // there, find returns npos and replace throws std::out_of_range, so a case that no longer fits
    // the journal's wording fails instead of testing an undamaged journal.
    auto replaced = [&](const std::string& from, const std::string& to) {
        std::string b = body;
        b.replace(b.find(from), from.size(), to);
        return withDigest(b);
    };
    struct Case {
        const char* what;
        std::string text;
        const char* problem;
    };
    std::string flipped = good;
    // Turns 2500.5 into 3500.5, still a good number in its place, so nothing but the checksum can
    // tell.
    flipped[good.find("2500.5")] = '3';
    // The length 22 before a text of 20 characters takes in the newline and the first letter of
    // the next item, so the text no longer stops at a line end. Seven hex digits leave half a byte
    // over. With runs[1] raised to 3, the reader asks for run[1][3].kind, where the journal goes
    // on with another item.
    const Case cases[] = {
        {"empty", "", "THE FILE IS EMPTY"},
        {"cut in the middle", good.substr(0, good.size() / 2), "THE FILE IS CUT SHORT"},
        {"cut before the last newline", good.substr(0, good.size() - 1), "THE FILE IS CUT SHORT"},
        {"digest line lost", body, "THE FILE IS CUT SHORT"},
        {"one figure changed", flipped, "ITS CHECKSUM DOES NOT MATCH"},
        {"foreign heading", replaced("GASBENCH RESULTS JOURNAL 3", "GASBENCH RESULTS JOURNAL 9"),
         "IT IS NOT A RESULTS JOURNAL"},
        {"an item missing", replaced("meanFlowRate[2] 500.25\n", ""), "NO meanFlowRate[2]"},
        {"a number that is not one", replaced("meanFlowRate[2] 500.25", "meanFlowRate[2] 500.25x"),
         "BAD NUMBER AT meanFlowRate[2]"},
        {"a kind out of range", replaced("testKind[2] 2", "testKind[2] 7"), "BAD VALUE AT testKind[2]"},
        {"a text longer than it says", replaced("measuredAtUtc[1] 20:", "measuredAtUtc[1] 22:"),
         "BAD TEXT AT measuredAtUtc[1]"},
        {"a file byte that is no hex", replaced("bellTableFile[2] 0001feff", "bellTableFile[2] 0001fgff"),
         "BAD BYTES AT bellTableFile[2]"},
        {"a file cut to half a byte", replaced("bellTableFile[2] 0001feff", "bellTableFile[2] 0001fef"),
         "BAD BYTES AT bellTableFile[2]"},
        {"more after the last item", withDigest(body + "extra 1\n"), "MORE THAN A JOURNAL HOLDS"},
        {"more runs than a test has", replaced("runs[1] 2\n", "runs[1] 101\n"), "BAD VALUE AT runs[1]"},
        {"a run's count that is not whole", replaced("run[1][1].bellCountAtEnd 16777215", "run[1][1].bellCountAtEnd 1.5"),
         "BAD VALUE AT run[1][1].bellCountAtEnd"},
        {"a run missing", replaced("runs[1] 2\n", "runs[1] 3\n"), "NO run[1][3].kind"},
    };
    BenchFolder folder;
    // The same folder serves the whole table, so the journals set aside pile up and the next free
    // name moves on by one: RESULTS.B00 for the first case, RESULTS.B15 for the sixteenth.
    int setAside = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Both benches are made before the damaged file is written, as freshBench would remove it.
        // The second one is never restored into and shows what the first must still look like.
        auto started = freshBench();
        auto untouched = freshBench();
        writeBytes(resultsJournalFile, FileBytes(c.text.begin(), c.text.end()));
        const JournalRestore restore = restoreResultsJournal(*started);
        EXPECT_EQ(restore.found, JournalFound::damaged);
        EXPECT_EQ(restore.problem, c.problem);
        expectSameResults(*started, *untouched);
        EXPECT_FALSE(started->resultsRestored);
        // Set aside under the next free name, byte for byte; the next start finds no journal.
        char name[16];
        std::snprintf(name, sizeof name, "RESULTS.B%02d", setAside++);
        EXPECT_EQ(restore.setAside, name);
        EXPECT_FALSE(fs::exists(resultsJournalFile));
        EXPECT_EQ(fileText(name), c.text);
        EXPECT_EQ(restoreResultsJournal(*started).found, JournalFound::none);
    }
}

TEST(ResultsJournal, NoResultLeftEmptiesIt) {
    BenchFolder folder;
    auto b = measuredBench();
    journalResults(*b);
    ASSERT_TRUE(fs::exists(resultsJournalFile));
    clearResults(*b);  // F8 confirmed, or the start of a sequence
    EXPECT_FALSE(fs::exists(resultsJournalFile));
    EXPECT_EQ(b->journalProblem, JournalProblem::none);

    b = measuredBench();
    journalResults(*b);
    // Runs, readings and errors are still in the bench; with the mean flow rates of the three
    // tests at 0, none counts as done and the file goes.
    for (int t = 1; t <= 3; ++t) b->meanFlowRate[t] = 0;
    journalResults(*b);  // nothing done: nothing to keep
    EXPECT_FALSE(fs::exists(resultsJournalFile));
    auto started = std::make_unique<BenchState>();
    EXPECT_EQ(restoreResultsJournal(*started).found, JournalFound::none);
}

TEST(ResultsJournal, AJournalThatCannotBeWrittenIsToldAndTheResultsStay) {
    BenchFolder folder;
    auto b = measuredBench();
    journalResults(*b);
    const std::string before = fileText(resultsJournalFile);
    // The file is made read-only as well as the folder, so the journal can be replaced neither by
    // a new file beside it nor by writing into it.
    fs::permissions(resultsJournalFile, fs::perms::owner_read | fs::perms::group_read);
    {
        ReadOnlyFolder readOnly(folder.path, ".");
        b->meanFlowRate[3] = 40;
        journalResults(*b);
        EXPECT_EQ(b->journalProblem, JournalProblem::notWritten);
        EXPECT_EQ(b->journalProblemReason, "Permission denied");
        EXPECT_EQ(b->meanFlowRate[3], 40);
        // Set back by hand, so that the next check sees what clearResults reports and not the
        // failure before it.
        b->journalProblem = JournalProblem::none;
        clearResults(*b);
        EXPECT_EQ(b->journalProblem, JournalProblem::notEmptied);
        EXPECT_EQ(b->journalProblemReason, "Permission denied");
    }
    EXPECT_EQ(fileText(resultsJournalFile), before) << "the old journal is whole";
    EXPECT_EQ(temporariesLeftIn("."), "");
}

// A journal left by the program before the runs were kept comes back with
// its results and no runs; the leakage test the bench holds stays.
TEST(ResultsJournal, AJournalOfTheFormBeforeTheRunsStillComesBack) {
    auto measured = measuredBench();
    // The old form is made from today's text by taking out what it lacked. Without runs, a test
    // leaves the single line runs[t] 0, which is easy to cut.
    auto withoutRuns = measuredBench();
    for (int t = 1; t <= 3; ++t) withoutRuns->testRuns[t].clear();
    withoutRuns->lastLeakageTest = {};
    std::string body = resultsJournalText(*withoutRuns);
    body = body.substr(0, body.rfind("sha256 "));
    body.replace(0, std::string("GASBENCH RESULTS JOURNAL 3").size(), "GASBENCH RESULTS JOURNAL 1");
    for (int t = 1; t <= 3; ++t) {
        // 10 is the length of runs[1] 0 with its newline; it holds while the test number has one
        // digit.
        body.erase(body.find("runs[" + std::to_string(t) + "] 0\n"), 10);
        const std::string stored = "runsStoredAtF6[" + std::to_string(t) + "] ";
        // The 2 takes the flag, 0 or 1, and its newline along with the name.
        body.erase(body.find(stored), stored.size() + 2);
    }
    // Cuts to the end of the body, which is right while the three leakage items are the last ones
    // written.
    body.erase(body.find("leakageTestedAtUtc"));
    auto started = freshBench();
    started->lastLeakageTest = {"2026-12-23T07:00:00Z", 60, 0.5};
    std::string problem;
    ASSERT_TRUE(readResultsJournal(withDigest(body), *started, problem)) << problem;
    EXPECT_TRUE(started->meterError == measured->meterError);
    EXPECT_TRUE(started->testConditions == measured->testConditions);
    for (int t = 1; t <= 3; ++t) EXPECT_TRUE(started->testRuns[t].empty());
    EXPECT_EQ(started->lastLeakageTest.testedAtUtc, "2026-12-23T07:00:00Z");
}

// A journal left by the program before F6 marked the runs it stored comes
// back with its runs, none marked stored.
TEST(ResultsJournal, AJournalOfTheFormBeforeTheRunsWereMarkedStoredStillComesBack) {
    auto measured = measuredBench();
    std::string body = resultsJournalText(*measured);
    body = body.substr(0, body.rfind("sha256 "));
    body.replace(0, std::string("GASBENCH RESULTS JOURNAL 3").size(), "GASBENCH RESULTS JOURNAL 2");
    for (int t = 1; t <= 3; ++t) {
        const std::string stored = "runsStoredAtF6[" + std::to_string(t) + "] ";
        body.erase(body.find(stored), stored.size() + 2);
    }
    auto started = freshBench();
    std::string problem;
    ASSERT_TRUE(readResultsJournal(withDigest(body), *started, problem)) << problem;
    EXPECT_TRUE(started->testRuns == measured->testRuns);
    EXPECT_TRUE(started->runsStoredAtF6 == (Array1<bool, 3>{}));
    // and the same body under the heading of today is no whole journal
    body.replace(0, std::string("GASBENCH RESULTS JOURNAL 2").size(), "GASBENCH RESULTS JOURNAL 3");
    // The heading decides which items must be there: under form 3 the missing runsStoredAtF6 lines
    // make the journal incomplete, though its checksum is right.
    EXPECT_FALSE(readResultsJournal(withDigest(body), *started, problem));
}
