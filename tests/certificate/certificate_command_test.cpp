// gasbench certificate ID: the series read back from the results database
// into a PDF beside its result file, and the exit codes a script can rely on.
#include "certificate/certificate_command.h"
#include "results/canonical_form.h"
#include "results/results_backend.h"
#include "results/sqlite_backend.h"
#include "support/bench_folder.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>

namespace {

results::StoredSeries oneSeries() {
    results::StoredSeries s;
    s.uid = std::string(32, 'c');
    s.benchId = "bench-a";
    s.storedAtUtc = "2026-12-22T10:00:00Z";
    s.resultFile = "22122601";
    s.meters[1].serialNumber = "SN-77";
    results::TestResult t;
    t.test = 1;
    t.kind = "automatic";
    t.meanFlowRate = 6000;
    t.testVolumeText = "100";
    t.atmosphericPressure = 1013.25;
    t.meters[1].error = 0.42;
    t.meters[1].lowestError = -1.5;
    t.meters[1].highestError = 1.5;
    t.meters[1].verdict = results::Verdict::pass;
    s.tests.push_back(t);
    s.bellTable.name = "TABLA.DAT";
    s.bellTable.contents.assign(198, 0);
    s.spans.name = "SPAN.DAT";
    s.spans.contents.assign(56, 0);
    s.bellTable.sha256 = results::sha256Hex(s.bellTable.contents);
    s.spans.sha256 = results::sha256Hex(s.spans.contents);
    return s;
}

struct CommandRun {
    int code;
    std::string out, err;
};

CommandRun run(const std::vector<std::string>& args) {
    std::FILE* out = std::tmpfile();
    std::FILE* err = std::tmpfile();
    CommandRun r{certificate::runCertificateCommand(args, "RESULTS.DB", "TESTS", certificate::CertificateSettings{}, out, err),
          {}, {}};
    for (auto [file, text] : {std::pair{out, &r.out}, std::pair{err, &r.err}}) {
        std::rewind(file);
        char buffer[512];
        while (std::fgets(buffer, sizeof buffer, file)) *text += buffer;
        std::fclose(file);
    }
    return r;
}

TEST(CertificateCommand, WritesThePdfBesideTheResultFileOrWhereTold) {
    BenchFolder folder;
    std::filesystem::create_directory("TESTS");
    results::StoredSeries s = oneSeries();
    const std::int64_t id = results::openSqliteResults("RESULTS.DB", true)->append(s);

    CommandRun r = run({std::to_string(id)});
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.out, "TESTS/22122601.pdf\n");
    EXPECT_GT(std::filesystem::file_size("TESTS/22122601.pdf"), 1000u);

    r = run({std::to_string(id), "--output", "elsewhere.pdf"});
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_TRUE(std::filesystem::exists("elsewhere.pdf"));
}

TEST(CertificateCommand, TheSameSeriesGivesTheSamePdfByteForByte) {
    BenchFolder folder;
    results::StoredSeries s = oneSeries();
    const std::int64_t id = results::openSqliteResults("RESULTS.DB", true)->append(s);
    ASSERT_EQ(run({std::to_string(id), "--output", "first.pdf"}).code, 0);
    ASSERT_EQ(run({std::to_string(id), "--output", "second.pdf"}).code, 0);
    const FileBytes first = readBytes("first.pdf");
    EXPECT_EQ(first, readBytes("second.pdf"));
    const std::string text(first.begin(), first.end());
    const std::size_t created = text.find("/CreationDate (");
    ASSERT_NE(created, std::string::npos);
    EXPECT_NE(text.substr(created, 40).find("20261222100000"), std::string::npos)  // the series' stored time
        << text.substr(created, 40);
}

TEST(CertificateCommand, ExitCodes) {
    BenchFolder folder;
    EXPECT_EQ(run({"1"}).code, 66);  // no database yet, and none is made
    EXPECT_FALSE(std::filesystem::exists("RESULTS.DB"));
    results::StoredSeries s = oneSeries();
    const std::int64_t id = results::openSqliteResults("RESULTS.DB", true)->append(s);
    EXPECT_EQ(run({std::to_string(id + 1)}).code, 66);  // no such series
    EXPECT_EQ(run({}).code, 64);
    EXPECT_EQ(run({"abc"}).code, 64);
    EXPECT_EQ(run({"1", "2"}).code, 64);
    const CommandRun noFolder = run({std::to_string(id)});  // TESTS does not exist
    EXPECT_EQ(noFolder.code, 73);
    EXPECT_NE(noFolder.err.find("TESTS/22122601.pdf"), std::string::npos) << noFolder.err;
}

TEST(CertificateCommand, NoCertificateForASeriesWithoutATestDone) {
    BenchFolder folder;
    std::filesystem::create_directory("TESTS");
    auto db = results::openSqliteResults("RESULTS.DB", true);
    results::StoredSeries none = oneSeries();
    none.tests.clear();
    results::StoredSeries noResult = oneSeries();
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
    s.resultFile = "../victim";
    const std::string id = std::to_string(results::openSqliteResults("RESULTS.DB", true)->append(s));
    const CommandRun refused = run({id});
    EXPECT_EQ(refused.code, 65);
    EXPECT_NE(refused.err.find("no result file name of eight digits; give --output FILE"), std::string::npos)
        << refused.err;
    EXPECT_FALSE(std::filesystem::exists("victim.pdf"));
    EXPECT_TRUE(std::filesystem::is_empty("TESTS"));
    const CommandRun told = run({id, "--output", "chosen.pdf"});
    EXPECT_EQ(told.code, 0) << told.err;
    EXPECT_TRUE(std::filesystem::exists("chosen.pdf"));
}
