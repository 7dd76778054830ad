// gasbench results list | show | csv | verify, read back by a person, by a
// standard CSV reader, and after a stored error was changed with the sqlite3 tool.
#include "results/csv_writer.h"
#include "results/series_csv.h"
#include "results/results_commands.h"
#include "results/results_store.h"
#include "results/series_samples.h"
#include "results/sqlite_backend.h"
#include "support/bench_folder.h"

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

using namespace results;

namespace {

// Runs the results commands inside the test process, catches what they print and checks the text
// and the exit code. The fixture stores three series in RESULTS.DB, and the tests rely on that
// order: ids 1 and 2 belong to BENCH-A and id 3 to BENCH-B. CSV output is written to a file and
// read back by Python's csv module, so the writer is not judged by its own code. The damage tests
// change a database with the sqlite3 tool and then expect verify or the opening check to object.
// One test starts the built program itself, and the last ones check CSV rows without a database.
struct CommandRun {
    int code = 0;
    std::string out, err;
};

// Makes one call of runResultsCommand with its own pair of memory streams, so output from one call
// cannot mix with another's. The database can be named for each call, which lets a test point at a
// damaged copy while RESULTS.DB stays as stored.
CommandRun gasbenchResults(const std::vector<std::string>& args, const std::string& db = "RESULTS.DB") {
    CommandRun r;
    char* outText = nullptr;
    char* errText = nullptr;
    std::size_t outSize = 0, errSize = 0;
    std::FILE* out = open_memstream(&outText, &outSize);
    std::FILE* err = open_memstream(&errText, &errSize);
    r.code = runResultsCommand(args, db, "OUTBOX.DB", out, err);
    // The streams must be closed before the text is read: open_memstream brings the pointer and
    // the size up to date only on a flush or a close.
    std::fclose(out);
    std::fclose(err);
    r.out.assign(outText, outSize);
    r.err.assign(errText, errSize);
    // The buffers of open_memstream belong to the caller and outlive the streams, so they are
    // freed here, after the copies are made.
    std::free(outText);
    std::free(errText);
    return r;
}

// Runs a shell command line, giving its standard output and exit code.
std::string shell(const std::string& command, int& code) {
    std::string text;
    std::FILE* p = ::popen(command.c_str(), "r");
    // When the shell cannot be started, code is left as it was. The callers declare it as -1, so
    // such a failure does not pass for exit code 0.
    if (!p) return text;
    char buffer[4096];
    std::size_t n = 0;
    while ((n = std::fread(buffer, 1, sizeof buffer, p)) > 0) text.append(buffer, n);
    const int status = ::pclose(p);
    // pclose gives a wait status, not the exit code itself: on Linux an exit with 66 arrives as 66
    // * 256 = 16896, and WEXITSTATUS turns it back into 66. A command ended by a signal has no
    // exit code and gives -1.
    code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return text;
}

// utf-8-sig: strict UTF-8 after the byte order mark, which must be there.
std::vector<std::vector<std::string>> readWithPythonCsv(const std::string& file,
                                                       const std::string& encoding = "utf-8-sig") {
    // Each field comes back as hex, fields separated by blanks, one row a line.
    const std::string script =
        "import csv,sys\n"
        "enc = sys.argv[2]\n"
        "if enc == 'utf-8-sig' and open(sys.argv[1], 'rb').read(3) != b'\\xef\\xbb\\xbf': sys.exit('no BOM')\n"
        "for row in csv.reader(open(sys.argv[1], newline='', encoding=enc, errors='strict'), strict=True):\n"
        "    print(' '.join('x' + f.encode('utf-8' if enc == 'utf-8-sig' else enc).hex() for f in row))\n";
    // The temporary stream is closed at the end of this statement, so the script is complete on
    // disk before Python starts.
    std::ofstream("read_csv.py") << script;
    int code = -1;
    std::string text = shell("python3 read_csv.py " + file + " " + encoding, code);
    // Strict decoding and strict parsing make Python stop with a nonzero code on a bad byte or bad
    // quoting, so a malformed file fails here and is not read in part.
    EXPECT_EQ(code, 0) << text;
    std::vector<std::vector<std::string>> rows;
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        std::vector<std::string> row;
        std::istringstream fields(line);
        std::string hex;
        // Splitting on blanks is possible only because the fields travel as hex: a blank or a line
        // break inside a field cannot be taken for a separator.
        while (fields >> hex) {
            std::string field;
            // Starts at 1 to skip the leading x, which keeps an empty field visible: it arrives as
            // a lone x, the loop does not run and an empty string is added. For x2c22 the pairs at
            // 1 and 3 give a comma and a quote.
            for (std::size_t i = 1; i + 1 < hex.size(); i += 2)
                field += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
            row.push_back(field);
        }
        rows.push_back(row);
    }
    return rows;
}

struct ResultsCommands : ::testing::Test {
    BenchFolder folder;
    void SetUp() override {
        // The settings come first because storeSeries takes only the series and finds its database
        // and outbox through them.
        setResultsSettings({"BENCH-A", "RESULTS.DB", "OUTBOX.DB"});
        // The order and the arguments matter to the tests below. Series 1 and 3 share the SN
        // serial numbers but not the bench, series 2 alone has XY, and the three lie one day
        // apart.
        storeSeries(sampleSeries("BENCH-A", "12059800", "SN", "2026-12-20T10:00:00Z"));
        storeSeries(sampleSeries("BENCH-A", "12059801", "XY", "2026-12-21T10:00:00Z"));
        storeSeries(sampleSeries("BENCH-B", "12059802", "SN", "2026-12-22T10:00:00Z"));
    }
};

}  // namespace

TEST(CsvWriter, QuotesOnlyWhatRfc4180Needs) {
    struct Case {
        std::string field, written;
    };
    // A field is quoted when it holds a comma, a quote, a carriage return or a line feed, and a
    // quote inside is doubled. A lone quote therefore becomes four: two around it and two for
    // itself. Blanks and empty fields stay bare.
    const Case cases[] = {
        {"plain", "plain"},
        {"", ""},
        {" blanks kept ", " blanks kept "},
        {"a,b", "\"a,b\""},
        {"say \"hi\"", "\"say \"\"hi\"\"\""},
        {"two\r\nlines", "\"two\r\nlines\""},
        {"lf\nonly", "\"lf\nonly\""},
        {"\"", "\"\"\"\""},
    };
    for (const Case& c : cases) EXPECT_EQ(csvField(c.field), c.written) << c.field;
    // Three fields give two commas, so the empty last field shows as a comma just before the line
    // end. The row ends in CR LF.
    EXPECT_EQ(csvRow({"a", "b,c", ""}), "a,\"b,c\",\r\n");
}

TEST(CsvWriter, AStandardReaderGetsEveryFieldBack) {
    BenchFolder folder;
    // The rows hold what breaks simple readers: line breaks inside fields, a row of nothing but
    // empty fields, and bare LF and CR as whole fields.
    const std::vector<std::vector<std::string>> rows = {
        {"a,b", "say \"hi\"", "two\r\nlines", "", " x ", "\xa7 cp437 sign"},
        {"", "", "", "", "", ""},
        {"\"", ",", "\n", "\r", "end", "\"\""},
    };
    {
        std::ofstream out("t.csv", std::ios::binary);
        for (const auto& row : rows) out << csvRow(row);
    }
    // Latin-1 maps each byte to one character and back, so the single byte \xa7, which is not
    // valid UTF-8, survives the trip. It also avoids the byte order mark check, since these rows
    // have no header in front.
    EXPECT_EQ(readWithPythonCsv("t.csv", "latin-1"), rows);  // the quoting, byte for byte
}

TEST_F(ResultsCommands, ListGivesEverySeriesOrThoseOfASerialNumberOrSinceADay) {
    CommandRun all = gasbenchResults({"list"});
    EXPECT_EQ(all.code, 0) << all.err;
    EXPECT_NE(all.out.find("12059800"), std::string::npos);
    EXPECT_NE(all.out.find("SN101 / SN102 / SN103"), std::string::npos);
    EXPECT_NE(all.out.find("2026-12-22T10:00:00Z  BENCH-B"), std::string::npos);
    // XY102 is not the first meter of its series, so this shows that the filter looks beyond meter
    // 1.
    CommandRun bySerial = gasbenchResults({"list", "--serial", "XY102"});
    EXPECT_EQ(bySerial.code, 0);
    EXPECT_NE(bySerial.out.find("12059801"), std::string::npos);
    EXPECT_EQ(bySerial.out.find("12059800"), std::string::npos);
    // The day given is included: the series of 2026-12-22 at 10:00 stays, and the one of the day
    // before drops out.
    CommandRun since = gasbenchResults({"list", "--since", "2026-12-22"});
    EXPECT_EQ(since.out.find("12059801"), std::string::npos);
    EXPECT_NE(since.out.find("12059802"), std::string::npos);
}

TEST_F(ResultsCommands, ShowGivesTheWholeRecordWithTheErrorsAsTheScreenShowsThem) {
    CommandRun r = gasbenchResults({"show", "1"});
    ASSERT_EQ(r.code, 0) << r.err;
    // Errors are shown to two decimals, so the stored 0.804 reads 0.80. The limits differ by test:
    // -2.01 fails against -2.00 in test 1, and -3.01 fails against -3.00 in test 3. A meter
    // without a result shows dashes, not a zero.
    for (const char* expected :
         {"Series 1, number 1 of bench BENCH-A", "Result file.....: 12059800.DCE", "Operator........: J. PEREZ",
          "Test date.......: 12/05/98", "serial number SN102", "Test 1 (automatic): mean flow rate 5980.1 l/h",
          "Test 3 (manual)", "      1     0.80  -2.00 .. 2.00     PASS", "      2    -2.01  -2.00 .. 2.00     FAIL",
          "      3     ---   -2.00 .. 2.00     NO RESULT", "      1     1.50  -3.00 .. 3.00     PASS",
          "      3    -3.01  -3.00 .. 3.00     FAIL",
          "atmospheric 1013.00 mbar", "TABLA.DAT sha256 ", "previous 0000000000000000",
          // the runs as observed, each figure as stored
          "Leakage test....: 0.125 l lost in 300 s, ended (UTC) 2026-12-22T07:30:00Z",
          "  Run 1 of 2, measured (UTC) 2026-12-22T07:41:00Z: 62 s, mean flow rate 5981.623 l/h",
          "    means: bell 20.6 C 15.2 mbar, inlet 20 C, outlet 23.05 C, atmospheric 1013 mbar",
          "    0.12 l per pulse, 830 test pulses for 99.6 l, bell counter 8390017 .. 9410000",
          "    METER  ERROR %  FIRST COUNT  LAST COUNT  PULSES  CORR.VOL l    P.LOSS mbar",
          "        1     0.90      8390101     9390101     830  98.81         1.25",
          "        3     ---             0           0       0  0             3.75",
          "  Run 1 of 1, measured (UTC) 2026-12-22T08:10:31Z: 905 s, mean flow rate 40.25 l/h",
          "    bell reading 12.25 l .. 22.375 l", "    METER  ERROR %  INITIAL l     FINAL l       CORR.VOL l    P.LOSS mbar",
          "        2    -0.25  122.37        132.5         10.12         2.5"}) {
        EXPECT_NE(r.out.find(expected), std::string::npos) << expected << "\n" << r.out;
    }
}

TEST_F(ResultsCommands, CsvHasAHeaderAndOneRowPerMeterAndTest) {
    CommandRun r = gasbenchResults({"csv"});
    ASSERT_EQ(r.code, 0) << r.err;
    {
        std::ofstream("out.csv", std::ios::binary) << r.out;
    }
    auto rows = readWithPythonCsv("out.csv");
    // That is 19 rows. The check is fatal because the lines below index rows up to 5.
    ASSERT_EQ(rows.size(), 1u + 3 * 2 * 3);  // three series, two tests done, three meters
    const std::vector<std::string>& header = rows[0];
    // Looks a column up by its header name, so the checks do not depend on column positions. A
    // missing name is reported as a failure and gives 0, which keeps the index inside the row and
    // lets the other checks run.
    auto column = [&](const char* name) {
        for (std::size_t i = 0; i < header.size(); ++i)
            if (header[i] == name) return i;
        ADD_FAILURE() << "no column " << name;
        return std::size_t(0);
    };
    // A comma or line break left unquoted in any text would split a row and show up here as a
    // different width.
    for (const auto& row : rows) EXPECT_EQ(row.size(), header.size());
    // Rows run test by test and meter by meter within a test: 1 to 3 are test 1, and 4 to 6 are
    // test 3.
    const auto& first = rows[1];
    EXPECT_EQ(first[column("result_file")], "12059800");
    EXPECT_EQ(first[column("meter")], "1");
    EXPECT_EQ(first[column("test")], "1");
    EXPECT_EQ(first[column("error (%)")], "0.804");
    EXPECT_EQ(first[column("verdict")], "PASS");
    // The comma and the quotes in this name have passed through both the writer's quoting and the
    // reader, and come back unchanged.
    EXPECT_EQ(first[column("meter_customer")], "GAS, \"NORTE\"");
    EXPECT_EQ(first[column("remarks")], "first line\nsecond line");
    EXPECT_EQ(rows[3][column("error (%)")], "");  // meter 3 without a result in test 1
    EXPECT_EQ(rows[3][column("verdict")], "NO RESULT");
    // the limits of the test, for every meter: the pair at test 1, the tolerance at test 3
    EXPECT_EQ(rows[3][column("lowest_error (%)")], "-2");
    EXPECT_EQ(rows[3][column("highest_error (%)")], "2");
    EXPECT_EQ(rows[4][column("lowest_error (%)")], "-3");
    EXPECT_EQ(rows[4][column("highest_error (%)")], "3");
    EXPECT_EQ(rows[5][column("high")], "1");  // test 3, meter 2
    EXPECT_EQ(rows[5][column("kind")], "manual");
    CommandRun filtered = gasbenchResults({"csv", "--serial", "XY101"});
    {
        std::ofstream("filtered.csv", std::ios::binary) << filtered.out;
    }
    // One series matches, which gives 2 tests times 3 meters plus the header.
    EXPECT_EQ(readWithPythonCsv("filtered.csv").size(), 1u + 6);
}

// The HIGH/OK flag of the pressure loss is test 3's: a series with all three
// tests shows it, and gives it in the CSV, for test 3 only.
TEST_F(ResultsCommands, TheHighFlagShowsForTest3Only) {
    std::unique_ptr<BenchState> bench = benchAfterTests();
    bench->meanFlowRate[2] = 1190.5;  // test 2 done too, with meter 2's loss high
    bench->testKind[2] = TestKind::automatic;
    bench->testData.flowRateText[2] = "1200";
    storeSeries(seriesFromBench(*bench, "12059803", "BENCH-C", "2026-12-23T10:00:00Z"));
    // The fixture has stored three series already, so this one gets id 4.
    CommandRun show = gasbenchResults({"show", "4"});
    ASSERT_EQ(show.code, 0) << show.err;
    // The flag is cut from a fixed place, five characters from position 83. The length test keeps
    // substr inside the line and passes over shorter lines that also hold a verdict word. Moving
    // the columns of the show table means changing these numbers.
    std::vector<std::string> flags;  // the HIGH column of each meter row, in order
    std::istringstream lines(show.out);
    for (std::string line; std::getline(lines, line);)
        if (line.size() > 88 && (line.find("PASS") != std::string::npos || line.find("FAIL") != std::string::npos ||
                                 line.find("NO RESULT") != std::string::npos))
            flags.push_back(line.substr(83, 5));
    // Three tests with three meters give nine flags. The first six are dashes although meter 2's
    // loss was high in test 2; then test 3 gives OK, HIGH, OK.
    EXPECT_EQ(flags, (std::vector<std::string>{"  -  ", "  -  ", "  -  ", "  -  ", "  -  ", "  -  ", " OK  ", "HIGH ",
                                               " OK  "}))
        << show.out;

    CommandRun csv = gasbenchResults({"csv", "--serial", "SN101"});
    std::ofstream("high.csv", std::ios::binary) << csv.out;
    std::vector<std::vector<std::string>> rows = readWithPythonCsv("high.csv");
    ASSERT_FALSE(rows.empty());
    const auto at = [&](const char* name) {
        return static_cast<std::size_t>(std::find(rows[0].begin(), rows[0].end(), name) - rows[0].begin());
    };
    // The serial number filter can also bring in series of the fixture, so the rows are narrowed
    // to this result file. Each entry joins test and flag: "2:" is an empty cell, "3:1" a high
    // loss and "3:0" one that is not high.
    std::vector<std::string> high;
    for (std::size_t i = 1; i < rows.size(); ++i)
        if (rows[i][at("result_file")] == "12059803") high.push_back(rows[i][at("test")] + ":" + rows[i][at("high")]);
    EXPECT_EQ(high, (std::vector<std::string>{"1:", "1:", "1:", "2:", "2:", "2:", "3:0", "3:1", "3:0"}));
}

TEST_F(ResultsCommands, AnIntactDatabaseVerifies) {
    CommandRun r = gasbenchResults({"verify"});
    EXPECT_EQ(r.code, 0) << r.out;
    EXPECT_NE(r.out.find("3 series on 2 bench(es): every chain intact"), std::string::npos) << r.out;
    // Chains are counted per bench, so BENCH-A reports two series of the three.
    EXPECT_NE(r.out.find("bench BENCH-A: 2 series, last hash "), std::string::npos);
}

TEST_F(ResultsCommands, AnErrorChangedWithTheSqlite3ToolIsFoundAndItsSeriesNamed) {
    int code = -1;
    // The trigger blocks updates of test_result, so it has to be dropped before the error can be
    // changed. The hash stored with series 2 stays as it was and no longer fits the new content.
    shell("sqlite3 RESULTS.DB \"DROP TRIGGER test_result_kept; "
          "UPDATE test_result SET error = 0.5 WHERE series_id = 2 AND test = 1 AND meter = 1\" 2>&1",
          code);
    ASSERT_EQ(code, 0);
    CommandRun r = gasbenchResults({"verify"});
    // Verify gives 65 when it has run to its end and found a mismatch, which sets damage apart
    // from a file it could not use.
    EXPECT_EQ(r.code, 65);
    EXPECT_NE(r.out.find("series 2 (bench BENCH-A, number 2, result file 12059801, stored 2026-12-21T10:00:00Z) "
                         "does not match: its stored content does not give its hash"),
              std::string::npos)
        << r.out;
    EXPECT_EQ(r.out.find("series 1 "), std::string::npos);  // the one before is intact
    EXPECT_EQ(r.out.find("series 3 "), std::string::npos);  // the other bench too
}

TEST_F(ResultsCommands, ADeletedSeriesOrChangedCalibrationIsFound) {
    struct Case {
        const char* sql;
        std::vector<const char*> found;
    };
    // The first case removes series 1 with all its rows. Series 2 still fits its own hash, so only
    // the missing start of the chain gives the deletion away. The second case changes calibration
    // contents and is caught by comparing them with their SHA-256, not by the hash of a series.
    const Case cases[] = {
        {"DROP TRIGGER series_not_deleted; DROP TRIGGER series_meter_not_deleted; DROP TRIGGER series_test_not_deleted; "
         "DROP TRIGGER test_result_not_deleted; PRAGMA foreign_keys = OFF; DELETE FROM test_result WHERE series_id = 1; "
         "DELETE FROM series_test WHERE series_id = 1; DELETE FROM series_meter WHERE series_id = 1; "
         "DELETE FROM series WHERE id = 1",
         {"series 2 (bench BENCH-A, number 2, result file 12059801, stored 2026-12-21T10:00:00Z) does not match: "
          "the chain of its bench does not start with it"}},
        {"DROP TRIGGER calibration_file_kept; UPDATE calibration_file SET contents = x'00' WHERE name = 'SPAN.DAT'",
         {"series 1 (bench BENCH-A, number 1, result file 12059800, stored 2026-12-20T10:00:00Z) does not match: "
          "the stored contents of SPAN.DAT do not give their SHA-256"}},
        // a damaged series on each bench: the later bench is checked too
        {"DROP TRIGGER test_result_kept; UPDATE test_result SET error = 0.5 WHERE series_id IN (1, 3) AND test = 1 "
         "AND meter = 1",
         {"series 1 (bench BENCH-A, number 1, result file 12059800, stored 2026-12-20T10:00:00Z) does not match: "
          "its stored content does not give its hash",
          "series 3 (bench BENCH-B, number 1, result file 12059802, stored 2026-12-22T10:00:00Z) does not match: "
          "its stored content does not give its hash"}},
    };
    for (const Case& c : cases) {
        // Each case starts from a new copy of the intact database, so damage does not pile up and
        // the expected texts belong to one change alone.
        std::filesystem::copy_file("RESULTS.DB", "T.DB", std::filesystem::copy_options::overwrite_existing);
        int code = -1;
        shell(std::string("sqlite3 T.DB \"") + c.sql + "\" 2>&1", code);
        ASSERT_EQ(code, 0) << c.sql;
        CommandRun r = gasbenchResults({"verify"}, "T.DB");
        EXPECT_EQ(r.code, 65);
        for (const char* found : c.found) EXPECT_NE(r.out.find(found), std::string::npos) << found << "\n" << r.out;
    }
}

TEST_F(ResultsCommands, ClearExitCodesForWhatCannotBeDone) {
    struct Case {
        std::vector<std::string> args;
        std::string db;
        int code;
    };
    // The codes fall into groups: 64 for arguments that cannot be understood, 66 for a series or a
    // database file that is not there, and 69 for a server that cannot be reached. A malformed id
    // such as x1 is 64, while a well-formed id without a series, 99, is 66.
    const Case cases[] = {
        {{}, "RESULTS.DB", 64},
        {{"lists"}, "RESULTS.DB", 64},
        {{"show"}, "RESULTS.DB", 64},
        {{"show", "x1"}, "RESULTS.DB", 64},
        {{"list", "--since", "22/12/2026"}, "RESULTS.DB", 64},
        {{"list", "--serial"}, "RESULTS.DB", 64},
        {{"verify", "now"}, "RESULTS.DB", 64},
        {{"show", "99"}, "RESULTS.DB", 66},
        {{"list"}, "NONE.DB", 66},
        {{"list"}, "postgresql:///results?host=/nonexistent-socket-folder", 69},
        {{"--help"}, "RESULTS.DB", 0},
    };
    for (const Case& c : cases) {
        CommandRun r = gasbenchResults(c.args, c.db);
        EXPECT_EQ(r.code, c.code) << (c.args.empty() ? "" : c.args[0]) << " " << c.db << " " << r.err;
        // A failing command must also say something on the error stream; help ends with 0 and is
        // exempt.
        if (c.code != 0) {
            EXPECT_FALSE(r.err.empty());
        }
    }
    // SQLite creates a missing file on opening unless told not to, so this checks that listing a
    // mistyped name leaves no empty database behind.
    EXPECT_FALSE(std::filesystem::exists("NONE.DB"));
    // This file exists but has no SQLite header, so it gives 74 and not the 66 of a missing file.
    writeBytes("BAD.DB", FileBytes(4096, 0x5A));
    EXPECT_EQ(gasbenchResults({"list"}, "BAD.DB").code, 74);
}

// A results file whose schema would run code of its own when read: a view
// in place of a table (here an endless recursive query called "series") or
// a trigger planted on one of the program's tables. Every command refuses
// it at once, naming what it found; nothing is read from it.
TEST_F(ResultsCommands, AFileWithAViewOrAForeignTriggerIsNoResultsDatabase) {
    // The first case takes over the name of a real table after renaming it. The second uses a name
    // the program does not need, and the third plants a trigger that does nothing. All three are
    // refused, so the mere presence counts and not what the object would do.
    const struct {
        const char* sql;
        const char* found;
    } cases[] = {
        {"ALTER TABLE series RENAME TO series_kept; CREATE VIEW series AS WITH RECURSIVE n(x) AS "
         "(SELECT 1 UNION ALL SELECT x + 1 FROM n) SELECT x AS id FROM n",
         "not a results database of this program: it holds a view series, which this program never makes"},
        {"CREATE VIEW summary AS SELECT 1",
         "not a results database of this program: it holds a view summary, which this program never makes"},
        {"CREATE TRIGGER planted AFTER INSERT ON test_result BEGIN SELECT 1; END",
         "not a results database of this program: it holds a trigger planted on test_result, which this program "
         "never makes"},
    };
    for (const auto& c : cases) {
        // Adds the SQL of the case to any failure below, since the checks in the inner loop print
        // only the command or its output.
        SCOPED_TRACE(c.sql);
        std::filesystem::copy_file("RESULTS.DB", "T.DB", std::filesystem::copy_options::overwrite_existing);
        int code = -1;
        shell(std::string("sqlite3 T.DB \"") + c.sql + "\" 2>&1", code);
        ASSERT_EQ(code, 0);
        for (const std::vector<std::string>& args : {std::vector<std::string>{"list"}, {"verify"}, {"csv"}}) {
            const CommandRun r = gasbenchResults(args, "T.DB");
            EXPECT_EQ(r.code, 74) << args[0];
            EXPECT_NE(r.err.find(c.found), std::string::npos) << r.err;
            // Empty output shows that the refusal comes before the first row is read. With the
            // endless view a later check would not be reached.
            EXPECT_EQ(r.out, "") << args[0];
        }
    }
    // A table or an index the program does not know is no harm (the web view's).
    std::filesystem::copy_file("RESULTS.DB", "T.DB", std::filesystem::copy_options::overwrite_existing);
    int code = -1;
    shell("sqlite3 T.DB \"CREATE TABLE notes (x); CREATE INDEX notes_x ON notes (x)\" 2>&1", code);
    // Verify still gives 0 here, so the schema check must go by the kind of object and not refuse
    // everything it does not know.
    EXPECT_EQ(gasbenchResults({"verify"}, "T.DB").code, 0);
}

TEST_F(ResultsCommands, TheProgramRunsThemWithoutScreenOrBench) {
    // The program takes its database from this file in the bench folder; the command line below
    // names none.
    std::ofstream("GASBENCH.CFG") << "results_db = RESULTS.DB\n";
    int code = -1;
    // Standard input comes from /dev/null, so the command has to finish without a keyboard.
    std::string out = shell(std::string(GASBENCH_BINARY) + " results list </dev/null 2>&1", code);
    EXPECT_EQ(code, 0) << out;
    EXPECT_NE(out.find("12059802"), std::string::npos) << out;
    // The exit code of the built program must be the one the command gives inside the test: a
    // series that is not there is 66.
    shell(std::string(GASBENCH_BINARY) + " results show 42 </dev/null 2>/dev/null", code);
    EXPECT_EQ(code, 66);
    // from another folder: the bench folder by option or by GASBENCH_FOLDER
    const std::string here = std::filesystem::current_path().string();
    // The folder may be named before the command, after it with an equals sign, or through the
    // environment. In each case the relative name RESULTS.DB must be looked up in that folder and
    // not in /.
    for (const std::string& line : {"cd / && " + std::string(GASBENCH_BINARY) + " results --folder " + here + " list",
                                    "cd / && " + std::string(GASBENCH_BINARY) + " results list --folder=" + here,
                                    "cd / && GASBENCH_FOLDER=" + here + " " + std::string(GASBENCH_BINARY) +
                                        " results list"}) {
        out = shell(line + " </dev/null 2>&1", code);
        EXPECT_EQ(code, 0) << line << "\n" << out;
        EXPECT_NE(out.find("12059802"), std::string::npos) << line << "\n" << out;
    }
    shell("cd / && " + std::string(GASBENCH_BINARY) + " results --folder /nonexistent list </dev/null 2>/dev/null",
          code);
    // A bench folder that does not exist gives the same code as a missing database file.
    EXPECT_EQ(code, 66);
}

TEST(SeriesCsv, TextCellsCannotBecomeFormulasAndNumbersKeepTheirDecimals) {
    StoredSeries s = sampleSeries();
    // Spreadsheets can take a cell that starts with =, @, + or - as a formula. The four texts here
    // cover one sign each, and the writer must put an apostrophe in front of them.
    s.operatorName = "=HYPERLINK(\"http://x\")";
    s.remarks = "@SUM(A1)";
    s.meters[1].customer = "+34 600";
    s.meters[2].customer = "-cmd";
    // Letters outside ASCII are no reason for an apostrophe and must come out as the same UTF-8
    // bytes.
    s.meters[3].customer = "\u00C9MILE \u00D1 20\u00B0C";
    s.maxErrorText = "-2";  // a number typed as text stays a number
    // A double that lies just below 22.4999. Rounded to four decimals it is written as 22.4999,
    // without the tail of digits.
    s.tests[0].bellTemperature = 22.499899999999997;
    const std::string rows = seriesCsvRows(s);
    for (const char* cell : {"'=HYPERLINK", "'@SUM(A1)", "'+34 600", "'-cmd", "\u00C9MILE \u00D1 20\u00B0C",
                             ",22.4999,", ",5980.123,", ",0.804,"})
        EXPECT_NE(rows.find(cell), std::string::npos) << cell << "\n" << rows;
    EXPECT_EQ(rows.find("22.4998999"), std::string::npos);
    // Searching backwards from position 0 can match only at the start, so this is a prefix test.
    // The three bytes before series_id are the UTF-8 byte order mark that the Python reader above
    // insists on.
    EXPECT_EQ(seriesCsvHeader().rfind("\xEF\xBB\xBF" "series_id,", 0), 0u);
    EXPECT_NE(seriesCsvHeader().find(",error (%),pressure_loss (mbar),"), std::string::npos);
}

// Each measured column to the decimals the bench resolves it to, as a
// number a spreadsheet takes (a point, no quotes, no trailing zeros).
TEST(SeriesCsv, EachMeasuredColumnHasTheDecimalsOfItsKind) {
    StoredSeries s = sampleSeries();
    TestResult& t = s.tests[0];
    // The digits run past what each column keeps: the flow rate goes to three decimals, 5980.123,
    // and the error to four, 0.8041. A pressure loss of 1.25000001 rounds to 1.25 and sheds its
    // trailing zeros.
    t.meanFlowRate = 5980.1234567;
    t.bellTemperature = 20.123456;
    t.atmosphericPressure = 1013;
    t.meters[1].error = 0.80412345;
    t.meters[1].lowestError = -2;
    t.meters[1].pressureLoss = 1.25000001;
    // Rounds to zero from below, which plain formatting would write with a minus sign. The cell
    // must read 0, and the second list looks for a stray "-0,".
    t.meters[1].absolutePressure = -0.00001;
    const std::string rows = seriesCsvRows(s);
    // Only the first row is examined, test 1 with meter 1, because the values set above belong to
    // it and other rows could hold similar digits.
    const std::string first = rows.substr(0, rows.find("\r\n"));
    // The commas on both sides make each text match a whole cell, so 0.8041 does not pass as the
    // start of a longer number.
    for (const char* cell : {",5980.123,", ",0.8041,1.25,", ",-2,", ",20.1235,", ",1013,", ",0,"})
        EXPECT_NE(first.find(cell), std::string::npos) << cell << "\n" << first;
    // These are the same values with one digit too many, or with zeros that should have been
    // dropped; finding one means that a column was written too finely.
    for (const char* cell : {"5980.1234", "0.80412", "1.2500", "20.12346", "1013.0", "-0,"})
        EXPECT_EQ(first.find(cell), std::string::npos) << cell << "\n" << first;
}
