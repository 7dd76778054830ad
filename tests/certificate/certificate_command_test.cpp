// gasbench certificate ID: the series read back from the results database
// into a PDF beside its result file, and the exit codes a script can rely on.
#include "certificate/certificate_command.h"
#include "results/canonical_form.h"
#include "results/results_backend.h"
#include "results/results_commands.h"
#include "results/sqlite_backend.h"
#include "support/bench_folder.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>

namespace {

// Builds the smallest series these tests need for a certificate: one test done, on meter 1, the
// only meter with a serial number. A test that appends more than one series gives each a uid and
// result file of its own. A serial number set on meter 2 as well is enough to add a second
// certificate to the PDF.
results::StoredSeries oneSeries() {
    results::StoredSeries s;
    s.uid = std::string(32, 'c');
    s.benchId = "bench-a";
    // Fixed, not taken from the clock: the byte-for-byte test expects this time as the PDF's
    // creation date, so the two must change together.
    s.storedAtUtc = "2026-12-22T10:00:00Z";
    s.resultFile = "22122601";
    s.meters[1].serialNumber = "SN-77";
    results::TestResult t;
    t.test = 1;
    t.kind = "automatic";
    t.meanFlowRate = 6000;
    t.testVolumeText = "100";
    t.atmosphericPressure = 1013.25;
    // This error is what makes the test count as done. With it reset, the command refuses the
    // series even though the verdict below still says pass.
    t.meters[1].error = 0.42;
    t.meters[1].lowestError = -1.5;
    t.meters[1].highestError = 1.5;
    t.meters[1].verdict = results::Verdict::pass;
    s.tests.push_back(t);
    s.bellTable.name = "TABLA.DAT";
    s.bellTable.contents.assign(198, 0);
    s.spans.name = "SPAN.DAT";
    s.spans.contents.assign(56, 0);
    // The digests are taken from the bytes just assigned, so the contents must be set first and
    // any change to them needs the digest made again.
    s.bellTable.sha256 = results::sha256Hex(s.bellTable.contents);
    s.spans.sha256 = results::sha256Hex(s.spans.contents);
    return s;
}

// What one call of the command left behind: its exit code and all it wrote to each of its two
// streams.
struct CommandRun {
    int code;
    std::string out, err;
};

// Runs the command inside the test process, with temporary files in place of its output streams.
// The database and the TESTS folder are relative names, so they are looked up in the directory
// current at the call, and each test sets up its BenchFolder first.
CommandRun run(const std::vector<std::string>& args) {
    std::FILE* out = std::tmpfile();
    std::FILE* err = std::tmpfile();
    CommandRun r{certificate::runCertificateCommand(args, "RESULTS.DB", "TESTS", certificate::CertificateSettings{}, out, err),
          {}, {}};
    // The pairs hold pointers to the strings in r, so appending through the copied pair still
    // fills the result.
    for (auto [file, text] : {std::pair{out, &r.out}, std::pair{err, &r.err}}) {
        // The position stands at the end after the command's writing. Without going back, nothing
        // would be read, and C also asks for a repositioning between writing to a stream and
        // reading from it.
        std::rewind(file);
        // A line longer than 511 characters comes in several pieces, which the appending joins
        // again.
        char buffer[512];
        while (std::fgets(buffer, sizeof buffer, file)) *text += buffer;
        // Closing a file from tmpfile also deletes it.
        std::fclose(file);
    }
    return r;
}

TEST(CertificateCommand, WritesThePdfBesideTheResultFileOrWhereTold) {
    BenchFolder folder;
    // The command does not make this folder itself; without it the run ends with 73, as the
    // ExitCodes test shows.
    std::filesystem::create_directory("TESTS");
    results::StoredSeries s = oneSeries();
    const std::int64_t id = results::openSqliteResults("RESULTS.DB", true)->append(s);

    CommandRun r = run({std::to_string(id)});
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.out, "TESTS/22122601.pdf\n");
    // A floor that catches an empty or cut-off file without tying the test to an exact size.
    EXPECT_GT(std::filesystem::file_size("TESTS/22122601.pdf"), 1000u);

    r = run({std::to_string(id), "--output", "elsewhere.pdf"});
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_TRUE(std::filesystem::exists("elsewhere.pdf"));
}

// The text of a PDF in reading order, one line a text line.
std::string pdfText(const std::string& pdf) {
    std::string text;
    // The tool's error output is thrown away, so a PDF that is not there gives an empty text, not
    // a failure. A check that some words are absent would pass on that, so it needs a check beside
    // it for words that must be present. The name goes to the shell in single quotes and must not
    // contain one.
    if (std::FILE* p = ::popen(("pdftotext -raw '" + pdf + "' - 2>/dev/null").c_str(), "r")) {
        char buffer[4096];
        while (std::size_t n = std::fread(buffer, 1, sizeof buffer, p)) text.append(buffer, n);
        ::pclose(p);
    }
    return text;
}

// Takes out the first place where the line stands with its newline, so that no blank line remains:
// "a\nb\n" without "a" gives "b\n". A text that lacks the line comes back unchanged, and the
// caller's string is not touched.
std::string without(std::string text, const std::string& line) {
    if (const std::size_t at = text.find(line + "\n"); at != std::string::npos) text.erase(at, line.size() + 1);
    return text;
}

// Made again, the certificate is the first one but for the line that says
// so; every copy after it is the same bytes.
TEST(CertificateCommand, TheSameSeriesGivesTheSamePdfByteForByte) {
    BenchFolder folder;
    results::StoredSeries s = oneSeries();
    const std::int64_t id = results::openSqliteResults("RESULTS.DB", true)->append(s);
    // The order matters: the first run records the issue that the later two refer to. Both of
    // those name the date of the first issue, not of the one just before, which is why the second
    // and third can be equal.
    ASSERT_EQ(run({std::to_string(id), "--output", "first.pdf"}).code, 0);
    ASSERT_EQ(run({std::to_string(id), "--output", "second.pdf"}).code, 0);
    ASSERT_EQ(run({std::to_string(id), "--output", "third.pdf"}).code, 0);
    const FileBytes first = readBytes("first.pdf");
    EXPECT_EQ(readBytes("second.pdf"), readBytes("third.pdf"));
    const std::string issued = results::openSqliteResults("RESULTS.DB", false)->certificateIssues(id).at(0).issuedAtUtc;
    // The first ten characters of the time are its date: "2026-12-22T10:00:00Z" would give
    // "2026-12-22".
    const std::string madeAgain = "Made again; first issued on " + issued.substr(0, 10) + ".";
    EXPECT_EQ(pdfText("first.pdf").find("Made again"), std::string::npos);
    EXPECT_NE(pdfText("second.pdf").find(madeAgain), std::string::npos) << pdfText("second.pdf");
    EXPECT_EQ(without(pdfText("second.pdf"), madeAgain), pdfText("first.pdf"));
    const std::string text(first.begin(), first.end());
    // Searched in the raw bytes of the file, as the extracted page text does not hold the creation
    // date. It is asserted because substr throws when given npos.
    const std::size_t created = text.find("/CreationDate (");
    ASSERT_NE(created, std::string::npos);
    // Forty characters cover the 15 of the key and its bracket and leave 25 for the value, enough
    // for a prefix and the 14 digits of date and time.
    EXPECT_NE(text.substr(created, 40).find("20261222100000"), std::string::npos)  // the series' stored time
        << text.substr(created, 40);
}

// Every certificate made is recorded with the series: the first, one made
// again under its number, an amended one under a number of its own that
// names the one it replaces and why.
TEST(CertificateCommand, MadeAgainAndAmendedCertificatesSaySoAndAreRecorded) {
    BenchFolder folder;
    std::filesystem::create_directory("TESTS");
    // This handle stays open for the whole test while each run opens the database for itself, so
    // the command has to work beside another user of the file.
    auto db = results::openSqliteResults("RESULTS.DB", true);
    results::StoredSeries s = oneSeries();
    s.meters[2].serialNumber = "SN-78";  // a second meter's certificate in the file
    const std::int64_t id = db->append(s);
    results::StoredSeries other = oneSeries();
    other.uid = std::string(32, 'e');
    other.resultFile = "22122602";
    const std::int64_t otherId = db->append(other);
    // Issues bench-a/2-1, which the refusals below need: a number that exists but belongs to
    // another series gives 65, while one never issued gives 66.
    ASSERT_EQ(run({std::to_string(otherId)}).code, 0);
    const std::string series = std::to_string(id);

    ASSERT_EQ(run({series}).code, 0);
    std::string text = pdfText("TESTS/22122601.pdf");
    EXPECT_NE(text.find("No. bench-a/1-1"), std::string::npos) << text;
    EXPECT_NE(text.find("No. bench-a/1-2"), std::string::npos) << text;
    EXPECT_EQ(text.find("Made again"), std::string::npos);

    // Writes over the same PDF under the same numbers, yet adds two more rows to the recorded
    // issues.
    ASSERT_EQ(run({series}).code, 0);
    const std::string first = results::openSqliteResults("RESULTS.DB", false)->certificateIssues(id).at(0).issuedAtUtc;
    text = pdfText("TESTS/22122601.pdf");
    EXPECT_NE(text.find("Made again; first issued on " + first.substr(0, 10) + "."), std::string::npos) << text;

    const CommandRun amended = run({series, "--replaces", "bench-a/1-2", "--reason", "serial number typed wrong"});
    ASSERT_EQ(amended.code, 0) << amended.err;
    // The file name is made of the result file, the meter and the amendment, so the amended
    // certificate does not overwrite the PDF of the whole series.
    EXPECT_EQ(amended.out, "TESTS/22122601-2-A1.pdf\n");
    text = pdfText("TESTS/22122601-2-A1.pdf");
    EXPECT_NE(text.find("No. bench-a/1-2-A1"), std::string::npos) << text;
    EXPECT_NE(text.find("Replaces certificate bench-a/1-2. Reason: serial number typed wrong"), std::string::npos)
        << text;
    EXPECT_EQ(text.find("bench-a/1-1"), std::string::npos) << "only the amended meter's certificate";
    EXPECT_EQ(text.find("Made again"), std::string::npos);

    ASSERT_EQ(run({series, "--output", "copy.pdf"}).code, 0);  // made again: the amended one is in force
    text = pdfText("copy.pdf");
    EXPECT_NE(text.find("No. bench-a/1-2-A1"), std::string::npos) << text;
    EXPECT_NE(text.find("Replaces certificate bench-a/1-2. Reason: serial number typed wrong"), std::string::npos);
    EXPECT_NE(text.find("No. bench-a/1-1"), std::string::npos);

    // One command line that must be turned down: the arguments after the series, the exit code and
    // a part of the message.
    struct Refusal {
        std::vector<std::string> args;
        int code;
        const char* says;
    };
    const Refusal refusals[] = {
        {{"--replaces", "bench-a/1-2", "--reason", "again"}, 65, "was replaced already by bench-a/1-2-A1"},
        {{"--replaces", "bench-a/2-1", "--reason", "wrong series"}, 65, "is of series 2, not of series 1"},
        {{"--replaces", "bench-a/9-1", "--reason", "never made"}, 66, "no certificate numbered bench-a/9-1"},
        {{"--replaces", "bench-a/1-2-A1"}, 64, "needs --reason TEXT"},
        {{"--replaces", "bench-a/1-2-A1", "--reason", "  "}, 64, "needs --reason TEXT"},
        {{"--reason", "no number"}, 64, "--reason goes with --replaces"},
    };
    // Counted before the refusals, to show afterwards that none of them left a row: 2 from the
    // first run, 2 from the second, 1 amended and 2 from the copy make 7.
    const std::size_t made = results::openSqliteResults("RESULTS.DB", false)->certificateIssues(id).size();
    for (const Refusal& r : refusals) {
        std::vector<std::string> args{series, "--output", "refused.pdf"};
        args.insert(args.end(), r.args.begin(), r.args.end());
        const CommandRun refused = run(args);
        EXPECT_EQ(refused.code, r.code) << r.says;
        EXPECT_NE(refused.err.find(r.says), std::string::npos) << refused.err;
        EXPECT_FALSE(std::filesystem::exists("refused.pdf")) << r.says;
    }

    const std::vector<results::CertificateIssue> issues =
        results::openSqliteResults("RESULTS.DB", false)->certificateIssues(id);
    // results show lists them
    char* shown = nullptr;
    std::size_t size = 0;
    // The buffer and its size are only settled once the stream is flushed or closed, so they are
    // read after fclose. The buffer belongs to the caller, who copies it and then frees it.
    std::FILE* out = open_memstream(&shown, &size);
    // One stream serves for both outputs, so a failure prints whatever the command said, errors
    // included.
    EXPECT_EQ(results::runResultsCommand({"show", series}, "RESULTS.DB", "OUTBOX.DB", out, out), 0);
    std::fclose(out);
    const std::string show(shown, size);
    std::free(shown);
    EXPECT_NE(show.find("Certificate.....: bench-a/1-2-A1 of meter 2, made "), std::string::npos) << show;
    EXPECT_NE(show.find("(simple rule), replaces bench-a/1-2: serial number typed wrong"), std::string::npos) << show;
    ASSERT_EQ(issues.size(), made);
    std::vector<std::string> rows;
    for (const results::CertificateIssue& i : issues)
        rows.push_back(i.number + "|" + std::to_string(i.meter) + "|" + i.replaces + "|" + i.reason + "|" + i.rule);
    // Each row is number, meter, replaced number, reason and rule, in the order of issue. Only the
    // row that made the amendment holds the replaced number and the reason; the last row, for its
    // copy, leaves both empty although copy.pdf still prints them.
    EXPECT_EQ(rows, (std::vector<std::string>{"bench-a/1-1|1|||simple", "bench-a/1-2|2|||simple",
                                              "bench-a/1-1|1|||simple", "bench-a/1-2|2|||simple",
                                              "bench-a/1-2-A1|2|bench-a/1-2|serial number typed wrong|simple",
                                              "bench-a/1-1|1|||simple", "bench-a/1-2-A1|2|||simple"}));
}

// A certificate's number is its bench's and the bench's series number with
// the meter: two benches, or two programs of one bench, storing into the
// laboratory's database never give one number twice.
TEST(CertificateCommand, NumbersAreUniqueAcrossBenchesAndInstances) {
    BenchFolder folder;
    std::filesystem::create_directory("TESTS");
    // Two handles on one file play the two programs. A count kept inside a handle would give a
    // number twice, so the numbering has to come from the shared database.
    auto first = results::openSqliteResults("RESULTS.DB", true), second = results::openSqliteResults("RESULTS.DB", true);
    std::vector<std::int64_t> ids;
    const char* benches[] = {"bench-a", "bench-b", "bench-a", "bench-a", "bench-b"};
    for (int i = 0; i < 5; ++i) {
        results::StoredSeries s = oneSeries();
        // Thirty-one letters and one digit keep the uid at 32 characters and make it different for
        // each series.
        s.uid = std::string(31, 'f') + static_cast<char>('0' + i);
        s.benchId = benches[i];
        s.resultFile = "2212260" + std::to_string(i);
        // Even turns go through the first handle and odd ones through the second, so bench-a
        // stores by first, first, second and bench-b by second, first.
        ids.push_back((i % 2 ? second : first)->append(s));  // the same bench from two programs
    }
    std::vector<std::string> numbers;
    for (std::int64_t id : ids) {
        ASSERT_EQ(run({std::to_string(id)}).code, 0);
        for (const results::CertificateIssue& i : results::openSqliteResults("RESULTS.DB", false)->certificateIssues(id))
            numbers.push_back(i.number);
    }
    // The middle number counts within a bench, not over the database: the fifth series stored is
    // only the second of bench-b, hence bench-b/2-1.
    EXPECT_EQ(numbers, (std::vector<std::string>{"bench-a/1-1", "bench-b/1-1", "bench-a/2-1", "bench-a/3-1",
                                                 "bench-b/2-1"}));
}

// The codes follow the convention of sysexits.h: 64 for wrong usage, 66 for input that is not
// there, 73 for an output file that cannot be created. The first run must come before the database
// is made.
TEST(CertificateCommand, ExitCodes) {
    BenchFolder folder;
    EXPECT_EQ(run({"1"}).code, 66);  // no database yet, and none is made
    EXPECT_FALSE(std::filesystem::exists("RESULTS.DB"));
    results::StoredSeries s = oneSeries();
    const std::int64_t id = results::openSqliteResults("RESULTS.DB", true)->append(s);
    // Only one series is stored, so the next id is sure to be free.
    EXPECT_EQ(run({std::to_string(id + 1)}).code, 66);  // no such series
    EXPECT_EQ(run({}).code, 64);
    EXPECT_EQ(run({"abc"}).code, 64);
    EXPECT_EQ(run({"1", "2"}).code, 64);
    const CommandRun noFolder = run({std::to_string(id)});  // TESTS does not exist
    EXPECT_EQ(noFolder.code, 73);
    EXPECT_NE(noFolder.err.find("TESTS/22122601.pdf"), std::string::npos) << noFolder.err;
}

// Covers both ways a series can lack a result: no tests at all, and a test whose meter has no
// error.
TEST(CertificateCommand, NoCertificateForASeriesWithoutATestDone) {
    BenchFolder folder;
    std::filesystem::create_directory("TESTS");
    auto db = results::openSqliteResults("RESULTS.DB", true);
    results::StoredSeries none = oneSeries();
    none.tests.clear();
    results::StoredSeries noResult = oneSeries();
    // A uid and file name of its own let this series share the database with the other, and let
    // each be checked for its own PDF.
    noResult.uid = std::string(32, 'd');
    noResult.resultFile = "22122602";
    noResult.tests[0].meters[1].error.reset();
    for (results::StoredSeries s : {none, noResult}) {
        const std::int64_t id = db->append(s);
        const CommandRun r = run({std::to_string(id)});
        EXPECT_EQ(r.code, 65) << s.resultFile;
        EXPECT_NE(r.err.find("holds no test done; no certificate"), std::string::npos) << r.err;
        EXPECT_FALSE(std::filesystem::exists("TESTS/" + s.resultFile + ".pdf"));
    }
}

}  // namespace

// A stored result file name is made into a path only in F6's form (eight
// digits): a row written by hand cannot put the PDF elsewhere. With
// --output the certificate is still made.
TEST(CertificateCommand, AStoredFileNameNotOfEightDigitsIsNoPath) {
    BenchFolder folder;
    std::filesystem::create_directory("TESTS");
    results::StoredSeries s = oneSeries();
    // Joined to the folder as it stands, this would give TESTS/../victim.pdf, which is victim.pdf
    // in the working folder, the file looked for below.
    s.resultFile = "../victim";
    const std::string id = std::to_string(results::openSqliteResults("RESULTS.DB", true)->append(s));
    const CommandRun refused = run({id});
    EXPECT_EQ(refused.code, 65);
    EXPECT_NE(refused.err.find("no result file name of eight digits; give --output FILE"), std::string::npos)
        << refused.err;
    EXPECT_FALSE(std::filesystem::exists("victim.pdf"));
    // The refusal comes before anything is written, so not even a partial file is left in the
    // folder.
    EXPECT_TRUE(std::filesystem::is_empty("TESTS"));
    const CommandRun told = run({id, "--output", "chosen.pdf"});
    EXPECT_EQ(told.code, 0) << told.err;
    EXPECT_TRUE(std::filesystem::exists("chosen.pdf"));
}
