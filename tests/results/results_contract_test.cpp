// The results interface as both databases must answer it: one table of
// cases, run against a SQLite file and against a real PostgreSQL server.
#include "certificate/certificate_command.h"
#include "certificate/certificate_content.h"
#include "certificate/decision_rule.h"
#include "results/canonical_form.h"
#include "results/chain_check.h"
#include "results/postgres_server.h"
#include "results/postgres_backend.h"
#include "results/results_backend.h"
#include "results/sqlite_backend.h"
#include "results/series_samples.h"
#include "support/bench_folder.h"

#include <gtest/gtest.h>
#include <libpq-fe.h>
#include <sqlite3.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <thread>
#include <vector>

using namespace results;

namespace {

// Each test body runs once for each value. The fixture turns the value into a connection setting
// in SetUp, and the helpers and tests branch on it where the two databases differ in SQL or client
// library.
enum class Kind { sqlite, postgres };

// One server for the whole run (stopped at its end); every test has a
// database of its own on it.
PostgresServer& sharedServer() {
    // Built on the first call and destroyed at program exit. SetUp returns before reaching this
    // for SQLite, so a run filtered to SQLite starts no server.
    static PostgresServer server;
    // A static initialiser runs once, so later calls do not start the server again. The result is
    // dropped here because SetUp checks server.running itself.
    static const bool started = server.start();
    (void)started;
    return server;
}

// The tests write through open(), read back through a second open(false), and use raw() and
// rawText() to go round the program and see or change what is really in the tables.
struct ResultsContract : ::testing::TestWithParam<Kind> {
    BenchFolder folder;
    // A relative file name for SQLite, a connection URI for PostgreSQL. The same string goes to
    // the program and to the raw helpers, so both reach the same database.
    std::string setting;

    void SetUp() override {
        if (GetParam() == Kind::sqlite) {
            setting = "RESULTS.DB";
            return;
        }
        PostgresServer& server = sharedServer();
        // A fatal failure in SetUp keeps the test body from running, so a missing server gives one
        // clear message for each test instead of a string of connection errors.
        ASSERT_TRUE(server.running) << "PostgreSQL server programs: " << server.bin;
        // Static, so it counts on across tests: contract1, contract2 and so on. A test therefore
        // meets no rows from an earlier one, though the fixture drops no database.
        static int databases = 0;
        const std::string name = "contract" + std::to_string(++databases);
        ASSERT_TRUE(exec(server.conninfo, "CREATE DATABASE " + name));
        setting = server.conninfo;
        // "/postgres?" is 10 characters long, so ".../postgres?..." becomes ".../contract1?...".
        // The server's URI must contain that text: otherwise find gives npos and replace throws.
        setting.replace(setting.find("/postgres?"), 10, "/" + name + "?");
    }
    // Each call opens the database anew. Reading through a fresh open(false) shows what was
    // stored, not what the writing object may still hold in memory.
    std::unique_ptr<ResultsBackend> open(bool forWriting = true) const {
        return openResultsDatabase(setting, forWriting);
    }
    // One statement run on the database past the program, as anyone who can
    // write the database could; true when it was carried out.
    bool raw(const std::string& sql) const {
        // Several statements in one string behave differently here: PQexec runs them as one
        // transaction, while sqlite3_exec commits them one by one and stops at the first error,
        // keeping the earlier ones.
        if (GetParam() == Kind::postgres) return exec(setting, sql);
        sqlite3* db = nullptr;
        sqlite3_open(setting.c_str(), &db);
        const bool done = sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr) == SQLITE_OK;
        sqlite3_close(db);
        return done;
    }
    // Every cell of the rows a statement gives, one line each.
    std::string rawText(const std::string& sql) const {
        // A NULL cell and an empty text both give an empty line on either database, so a test can
        // compare one expected string with both. A failed query adds no text.
        std::string text;
        if (GetParam() == Kind::postgres) {
            PGconn* c = PQconnectdb(setting.c_str());
            // PQexec returns the result of the last statement in the string, so a SET can be put
            // in front of a query and affect it in the same session.
            PGresult* r = PQexec(c, sql.c_str());
            for (int row = 0; row < PQntuples(r); ++row)
                for (int column = 0; column < PQnfields(r); ++column) text += PQgetvalue(r, row, column) + std::string("\n");
            PQclear(r);
            PQfinish(c);
            return text;
        }
        sqlite3* db = nullptr;
        sqlite3_open(setting.c_str(), &db);
        // The callback has to be a plain C function pointer, so the lambda captures nothing and
        // gets the text through the void pointer. Returning 0 asks SQLite for the next row.
        sqlite3_exec(
            db, sql.c_str(),
            [](void* out, int n, char** values, char**) {
                for (int i = 0; i < n; ++i) *static_cast<std::string*>(out) += (values[i] ? values[i] : "") + std::string("\n");
                return 0;
            },
            &text, nullptr);
        sqlite3_close(db);
        return text;
    }
    static bool exec(const std::string& conninfo, const std::string& sql) {
        PGconn* c = PQconnectdb(conninfo.c_str());
        // Without this, libpq prints server notices to stderr, such as those a TRUNCATE with
        // CASCADE gives.
        PQsetNoticeProcessor(c, [](void*, const char*) {}, nullptr);
        PGresult* r = PQexec(c, sql.c_str());
        // A statement without rows ends in PGRES_COMMAND_OK and a query in PGRES_TUPLES_OK. A
        // failed connection gives neither, so it counts as not done.
        const bool done = PQresultStatus(r) == PGRES_COMMAND_OK || PQresultStatus(r) == PGRES_TUPLES_OK;
        PQclear(r);
        PQfinish(c);
        return done;
    }
    // Result file names in the order the list gives them. Callers compare whole vectors, so the
    // order is tested as well as the selection.
    std::vector<std::string> files(const SeriesFilter& filter = {}) const {
        std::vector<std::string> out;
        for (const SeriesSummary& s : open(false)->list(filter)) out.push_back(s.resultFile);
        return out;
    }
};

}  // namespace

TEST_P(ResultsContract, ASeriesReadsBackAsItWasStoredAndNeverTwice) {
    StoredSeries s = sampleSeries();
    auto db = open();
    // append also writes into the series it is given: the id, the place in the bench's chain and
    // the hashes. That is why the loaded copy can be compared with s itself below.
    const std::int64_t id = db->append(s);
    std::optional<StoredSeries> back = open(false)->load(id);
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ(*back, s);  // every number exactly, the empty error and HIGH flags, the calibration bytes
    // The hash is worked out again from the loaded fields, so a value altered on its way through
    // the database would no longer match.
    EXPECT_EQ(back->hash, chainHash(*back));
    // An id not in use gives an empty optional, not an exception.
    EXPECT_FALSE(open(false)->load(id + 1).has_value());
    StoredSeries again = sampleSeries();
    // The uid decides what counts as the same series. Appending it a second time returns the first
    // id and adds no link to the chain, so storing can be repeated after an uncertain outcome.
    again.uid = s.uid;
    EXPECT_EQ(db->append(again), id);
    EXPECT_EQ(db->chainOrder().size(), 1u);
}

TEST_P(ResultsContract, ASeriesOfTheFirstFormAndOneOfTheSimulatedBenchReadBackAndVerify) {
    StoredSeries first = sampleSeries("A");
    first.formVersion = 1;  // as stored before the tests kept their time and calibration
    // The list is positional and follows the member order of TestResult, so a member added in the
    // middle must be added here too. Members after the last one named take their defaults.
    for (TestResult& t : first.tests) t = TestResult{t.test, t.kind, t.meanFlowRate, t.flowRateText,
                                                     t.testVolumeText, t.bellTemperature, t.bellPressure,
                                                     t.inletTemperature, t.outletTemperature,
                                                     t.atmosphericPressure, {}, false, {}, {}, t.meters};
    StoredSeries simulated = sampleSeries("A", "12059801");
    simulated.simulated = true;
    auto db = open();
    db->append(first);
    // Both series go on bench A, so the chain check below covers a link from a series of form 1 to
    // one of a later form.
    db->append(simulated);
    EXPECT_EQ(open(false)->load(first.id), first);
    std::optional<StoredSeries> back = open(false)->load(simulated.id);
    ASSERT_TRUE(back.has_value());
    EXPECT_TRUE(back->simulated);
    EXPECT_EQ(back->tests[1].measuredAtUtc, "2026-12-22T08:10:31Z");
    EXPECT_TRUE(back->tests[1].flowOffTestData);
    EXPECT_TRUE(verifyChains(*open(false)).problems.empty());
}

TEST_P(ResultsContract, OneChainPerBench) {
    StoredSeries a1 = sampleSeries("A"), b1 = sampleSeries("B"), a2 = sampleSeries("A", "12059801");
    auto db = open();
    db->append(a1);
    db->append(b1);
    db->append(a2);
    EXPECT_EQ(a1.benchSequence, 1);
    EXPECT_EQ(b1.benchSequence, 1);
    // b1 was stored in between, but sequence numbers count within a bench: a2 is number 2 of A,
    // not 3 of the database.
    EXPECT_EQ(a2.benchSequence, 2);
    EXPECT_EQ(a2.previousHash, a1.hash);
    // The first series of a bench has no predecessor, and 64 zeros take the place of its hash.
    EXPECT_EQ(b1.previousHash, std::string(64, '0'));
    const ChainCheck check = verifyChains(*open(false));
    EXPECT_TRUE(check.problems.empty());
    ASSERT_EQ(check.benches.size(), 2u);
    EXPECT_EQ(check.benches[0].benchId, "A");
    EXPECT_EQ(check.benches[0].series, 2);
    // The head reported for a bench is the hash of its newest series.
    EXPECT_EQ(check.benches[0].hash, a2.hash);
}

TEST_P(ResultsContract, ListBySerialNumberAndByDay) {
    auto db = open();
    // One second before midnight UTC, and the next series exactly on it: the filter from
    // 2026-12-21 must leave this one out and take the other in.
    StoredSeries s1 = sampleSeries("A", "12059800", "SN", "2026-12-20T23:59:59Z");
    StoredSeries s2 = sampleSeries("A", "12059801", "XY", "2026-12-21T00:00:00Z");
    StoredSeries s3 = sampleSeries("B", "12059802", "SN", "2026-12-22T10:00:00Z");
    // Pointers, because append writes into the series, and an initializer list of the series
    // themselves would hold const copies.
    for (StoredSeries* s : {&s1, &s2, &s3}) db->append(*s);
    struct Case {
        SeriesFilter filter;
        std::vector<std::string> files;
    };
    // The first text of a filter is a serial number and the second a date; an empty one does not
    // filter. "XY10" finds nothing although XY101 to XY103 exist, as the whole number has to
    // match. With both given, both must hold.
    const Case cases[] = {
        {{}, {"12059800", "12059801", "12059802"}},
        {{"SN102", ""}, {"12059800", "12059802"}},
        {{"  XY103 ", ""}, {"12059801"}},  // blanks around the typed serial number are no part of it
        {{"XY10", ""}, {}},
        {{"", "2026-12-21"}, {"12059801", "12059802"}},
        {{"SN101", "2026-12-21"}, {"12059802"}},
        {{"", "2027-01-01"}, {}},
        {{"x' OR '1'='1", ""}, {}},  // a bound value, never SQL
    };
    for (const Case& c : cases) EXPECT_EQ(files(c.filter), c.files) << c.filter.serialNumber << " " << c.filter.sinceDate;
    std::vector<SeriesSummary> all = open(false)->list({});
    ASSERT_EQ(all.size(), 3u);
    // Meters are indexed by their number from 1, so index 3 is meter 3.
    EXPECT_EQ(all[1].serialNumbers[3], "XY103");
    EXPECT_EQ(all[2].benchId, "B");
    EXPECT_EQ(all[2].benchSequence, 1);
}

TEST_P(ResultsContract, StoredRowsAreNeverChangedOrDeleted) {
    StoredSeries s = sampleSeries();
    // The tables need rows before the statements below: a row trigger fires for the rows a
    // statement touches, so an UPDATE or DELETE on an empty table would succeed and prove nothing.
    open()->append(s);
    for (const char* sql : {"UPDATE test_result SET error = 0", "UPDATE series SET operator = 'X'",
                            "UPDATE series_meter SET serial_number = 'X'", "UPDATE series_test SET kind = 'manual'",
                            "UPDATE calibration_file SET name = 'X'", "DELETE FROM test_result",
                            "DELETE FROM series_meter", "DELETE FROM series_test", "DELETE FROM series",
                            "DELETE FROM calibration_file", "UPDATE test_run SET bell_count_at_end = 0",
                            "UPDATE run_meter SET pulses = 1", "DELETE FROM run_meter", "DELETE FROM test_run"})
        EXPECT_FALSE(raw(sql)) << sql;
    // TRUNCATE does not fire PostgreSQL's row triggers for DELETE, so it needs a guard of its own.
    // CASCADE rules out a foreign key as the reason for the refusal. SQLite has no such statement.
    if (GetParam() == Kind::postgres)
        for (const char* table : {"series", "series_meter", "series_test", "test_result", "calibration_file",
                                  "test_run", "run_meter"})
            EXPECT_FALSE(raw(std::string("TRUNCATE ") + table + " CASCADE")) << table;
    EXPECT_EQ(open(false)->load(s.id), s);
    EXPECT_TRUE(verifyChains(*open(false)).problems.empty());
}

TEST_P(ResultsContract, FourBenchesStoringAtOnceKeepFourIntactChains) {
    open();  // the schema, made once before the writers start
    constexpr int benches = 4, perBench = 25;
    // One slot for each writer, so no lock is needed; the slots are read after the join. An
    // exception leaving a thread would end the whole test program, so its text is kept here
    // instead.
    std::vector<std::string> failures(benches);
    std::vector<std::thread> writers;
    // The bench number is captured by value because the loop goes on changing b while the threads
    // run. The rest is taken by reference and outlives the joins.
    for (int b = 0; b < benches; ++b)
        writers.emplace_back([&, b] {
            try {
                // Each writer has a connection of its own, so it is the database that must keep
                // the appends in order.
                auto db = open();
                for (int n = 0; n < perBench; ++n) {
                    StoredSeries s = sampleSeries("BENCH-" + std::to_string(b), std::to_string(12059800 + n));
                    db->append(s);
                }
            } catch (const std::exception& e) {
                failures[static_cast<std::size_t>(b)] = e.what();
            }
        });
    for (std::thread& w : writers) w.join();
    for (const std::string& f : failures) EXPECT_EQ(f, "");
    const ChainCheck check = verifyChains(*open(false));
    EXPECT_TRUE(check.problems.empty());
    ASSERT_EQ(check.benches.size(), static_cast<std::size_t>(benches));
    // 25 series for each bench: none lost to a locked database or to two writers taking the same
    // sequence number.
    for (const BenchHead& b : check.benches) EXPECT_EQ(b.series, perBench) << b.benchId;
}

// Tests defined further down are included too, as GoogleTest expands the parameters when the
// program starts. The lambda's text ends the test name and may hold only letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(Backends, ResultsContract, ::testing::Values(Kind::sqlite, Kind::postgres),
                         [](const ::testing::TestParamInfo<Kind>& i) {
                             return i.param == Kind::sqlite ? std::string("SQLite") : std::string("PostgreSQL");
                         });

TEST_P(ResultsContract, BenchTextsAreStoredInUtf8) {
    auto bench = benchAfterTests();
    bench->metersData.operatorName = "\x90MILE I\xA5IGO";       // the PC's code page: É and Ñ
    // The literal is split because a hex escape takes in all hex digits that follow: "\xF8C" would
    // be read as one character too large for a byte.
    bench->metersData.meterCustomer[2] = "GAS 20\xF8" "C";      // and the degree sign
    StoredSeries s = seriesFromBench(*bench, "12059800", "BENCH-A", "2026-12-22T08:19:12Z");
    open()->append(s);
    std::optional<StoredSeries> back = open(false)->load(s.id);
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ(back->operatorName, "\u00C9MILE I\u00D1IGO");
    EXPECT_EQ(back->meters[2].customer, "GAS 20\u00B0C");
    // The list reads the name by its own path, so it is checked apart from load.
    EXPECT_EQ(open(false)->list({})[0].operatorName, "\u00C9MILE I\u00D1IGO");
    EXPECT_TRUE(verifyChains(*open(false)).problems.empty());
}

TEST_P(ResultsContract, TheSerialNumberIsFoundByItsIndex) {
    StoredSeries s = sampleSeries();
    open()->append(s);
    // The expression must be the one the index is built on: a search on plain serial_number could
    // not use it. Blanks are trimmed on both sides, so ' SN102' finds SN102.
    const std::string lookup = "SELECT series_id FROM series_meter WHERE trim(serial_number) = trim(' SN102')";
    const std::string plan = GetParam() == Kind::postgres
                                 ? rawText("SET enable_seqscan = off; EXPLAIN " + lookup)  // a table this small
                                 : rawText("EXPLAIN QUERY PLAN " + lookup);
    // Both databases name the index they use in the plan text; a full scan would not mention it.
    EXPECT_NE(plan.find("series_meter_serial_trimmed"), std::string::npos) << plan;
}

// What the certificate is made from goes with the series: a certificate made
// after the settings changed is the first one, byte for byte; a series of the
// form before the settings were stored is certified with today's.
TEST_P(ResultsContract, TheSettingsOfTheCertificateAreStoredWithTheSeries) {
    using namespace certificate;
    CertificateSettings first;
    first.laboratoryName = "LABORATORY \u00C9TALON";
    first.rule = DecisionRule::guarded;
    first.inputs.bellVolumePercent = 0.04;
    first.inputs.readingResolutionL = 0.1;
    CertificateSettings later;
    later.laboratoryName = "ANOTHER LABORATORY";
    later.laboratoryAddress = "2 NEW ROAD";
    later.inputs.bellVolumePercent = 0.8;
    later.inputs.temperatureK = 0.5;

    StoredSeries s = sampleSeries("A");
    s.programVersion = "gasbench 1.0.0";
    s.settings = settingsToStore(first);
    // A name this program does not know must be stored and hashed like the others, or a series
    // from a later program would fail its check here.
    s.settings["a_setting_of_a_later_program"] = "kept, hashed, not shown";
    StoredSeries older = sampleSeries("A", "12059801");
    older.formVersion = 2;
    open()->append(s);
    open()->append(older);
    EXPECT_TRUE(verifyChains(*open(false)).problems.empty());

    std::optional<StoredSeries> back = open(false)->load(s.id);
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ(*back, s);
    // Writes the certificate to a file and returns the file's bytes, so that two certificates can
    // be compared exactly.
    auto pdf = [](const StoredSeries& series, const CertificateSettings& today, const std::string& path) {
        std::string problem;
        EXPECT_TRUE(writeSeriesCertificate(series, today, path, problem)) << problem;
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    };
    const std::string made = pdf(*back, first, "first.pdf");
    // Compared inside EXPECT_TRUE, so a difference does not print two whole PDF files.
    EXPECT_TRUE(pdf(*open(false)->load(s.id), later, "later.pdf") == made) << "a certificate made later differs";
    const std::vector<CertificatePage> pages = certificatePages(*back, later);
    ASSERT_FALSE(pages.empty());
    // The settings passed in are the later ones, which leave the rule at its default. The guarded
    // statement can therefore come only from the stored settings.
    EXPECT_EQ(pages[0].ruleStatement, decisionRuleStatement(DecisionRule::guarded));

    // the same series had it been stored without its settings gives another certificate
    StoredSeries bare = *back;
    // The copy still carries its settings; the form number alone says they are not to be used.
    bare.formVersion = 2;
    EXPECT_FALSE(pdf(bare, later, "bare.pdf") == made);
    std::optional<StoredSeries> old = open(false)->load(older.id);
    ASSERT_TRUE(old.has_value());
    EXPECT_TRUE(old->settings.empty());
    EXPECT_EQ(certificatePages(*old, later)[0].ruleStatement, decisionRuleStatement(DecisionRule::simple));
    EXPECT_EQ(settingsOfSeries(*old, later).laboratoryName, "ANOTHER LABORATORY");
    EXPECT_EQ(settingsOfSeries(*back, later).laboratoryName, "LABORATORY \u00C9TALON");

    // a stored setting changed in the database is found
    EXPECT_FALSE(raw("UPDATE series_setting SET value = '0.8' WHERE name = 'u_bell_volume'"));
    EXPECT_FALSE(raw("DELETE FROM series_setting"));
    // PostgreSQL can switch the table's triggers off, while SQLite has to drop the trigger by
    // name. The update refused just above must then succeed, which shows that the trigger was what
    // held it back.
    raw(GetParam() == Kind::postgres ? "ALTER TABLE series_setting DISABLE TRIGGER USER"
                                     : "DROP TRIGGER series_setting_kept");
    ASSERT_TRUE(raw("UPDATE series_setting SET value = '0.8' WHERE name = 'u_bell_volume'"));
    EXPECT_FALSE(verifyChains(*open(false)).problems.empty());
}

// Every run of every test goes with the series with what it observed, and
// the leakage test in force; the hash covers them, so a changed count is
// found. A series of the form before the runs has none and still verifies.
TEST_P(ResultsContract, EveryRunIsStoredWithItsObservations) {
    StoredSeries s = sampleSeries("A");
    // The row counts below rest on this sample: 2 + 1 runs are 3 rows in test_run, and 3 meters in
    // each make 9 in run_meter.
    ASSERT_EQ(s.tests.size(), 2u);
    ASSERT_EQ(s.tests[0].runs.size(), 2u);
    ASSERT_EQ(s.tests[1].runs.size(), 1u);
    StoredSeries older = sampleSeries("A", "12059801");
    older.formVersion = 3;
    // Form 3 has no place for runs or the leakage test. They are emptied before storing, so the
    // series holds just what its form can keep.
    for (TestResult& t : older.tests) t.runs.clear();
    older.leakage = {};
    open()->append(s);
    open()->append(older);
    EXPECT_TRUE(verifyChains(*open(false)).problems.empty());
    std::optional<StoredSeries> back = open(false)->load(s.id);
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ(*back, s);
    // Runs are numbered from 1 but the vector starts at 0, so index 1 is run 2.
    const RunRecord& second = back->tests[0].runs[1];
    EXPECT_EQ(second.run, 2);
    EXPECT_EQ(second.bellCountAtStart, 8390034);
    EXPECT_EQ(second.meters[2].lastChannelValue, 9390102);
    EXPECT_EQ(second.meters[2].pulses, 831);
    // A meter without a result keeps an empty error. Reading it back as 0 would turn no result
    // into a perfect one.
    EXPECT_FALSE(second.meters[3].error.has_value());
    EXPECT_DOUBLE_EQ(*second.meters[1].error, 0.704);
    EXPECT_EQ(back->tests[1].runs[0].finalBellReading, 22.375);
    EXPECT_EQ(back->tests[1].runs[0].meters[3].finalReading, 133.5);
    EXPECT_EQ(back->leakage.testedAtUtc, "2026-12-22T07:30:00Z");
    EXPECT_EQ(back->leakage.seconds, 300);
    EXPECT_EQ(back->leakage.litres, 0.125);
    // The older series adds nothing to these counts, having been stored without runs.
    EXPECT_EQ(rawText("SELECT count(*) FROM test_run"), "3\n");
    EXPECT_EQ(rawText("SELECT count(*) FROM run_meter"), "9\n");
    std::optional<StoredSeries> old = open(false)->load(older.id);
    ASSERT_TRUE(old.has_value());
    EXPECT_TRUE(old->tests[0].runs.empty());

    raw(GetParam() == Kind::postgres ? "ALTER TABLE run_meter DISABLE TRIGGER USER" : "DROP TRIGGER run_meter_kept");
    ASSERT_TRUE(raw("UPDATE run_meter SET pulses = 832 WHERE test = 1 AND run = 2 AND meter = 1"));
    // One problem, not two: the changed series no longer gives its stored hash, but that stored
    // hash is untouched, so the link from the next series still holds.
    EXPECT_EQ(verifyChains(*open(false)).problems.size(), 1u);
}

// A series' rows go in a few statements of many rows each: the most runs a
// series holds (100 for each test) need several statements for run_meter,
// and read back as they were; a row refused in the last statement leaves
// nothing of the series stored, and the same connection stores the next.
TEST_P(ResultsContract, ASeriesOfTheMostRunsGoesInWholeOrNotAtAll) {
    StoredSeries full = sampleSeries("A");
    for (TestResult& t : full.tests) {
        // A copy, as clear() below destroys the run it is taken from.
        const RunRecord first = t.runs[0];
        t.runs.clear();
        for (int r = 1; r <= 100; ++r) {
            RunRecord& run = t.runs.emplace_back(first);
            run.run = r;
            // Different counts in each run, 801 to 900 here and 1001 to 1100 for meter 1, so rows
            // swapped or repeated between statements would show in the comparison.
            run.testPulses = 800 + r;
            run.meters[1].pulses = 1000 + r;
        }
    }
    auto db = open();
    db->append(full);
    std::optional<StoredSeries> back = open(false)->load(full.id);
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ(*back, full);
    // 2 tests of 100 runs with 3 meters each.
    EXPECT_EQ(rawText("SELECT count(*) FROM run_meter"), "600\n");

    StoredSeries refused = sampleSeries("A", "12059801");
    refused.tests[1].runs = full.tests[1].runs;
    // Runs 1 to 98 are sound and 99 comes twice, so rows of this series have already gone in when
    // the refusal comes. They have to be rolled back with it.
    refused.tests[1].runs.back().run = 99;  // its last run numbered twice: refused in the last statement
    EXPECT_THROW(db->append(refused), DatabaseError);
    EXPECT_EQ(rawText("SELECT count(*) FROM series"), "1\n");
    EXPECT_EQ(rawText("SELECT count(*) FROM test_run"), "200\n");
    EXPECT_EQ(rawText("SELECT count(*) FROM run_meter"), "600\n");
    StoredSeries next = sampleSeries("A", "12059802");
    db->append(next);
    // The refused series used up no sequence number: the next one follows the first directly,
    // without a gap in the chain.
    EXPECT_EQ(next.benchSequence, 2);
    EXPECT_TRUE(verifyChains(*open(false)).problems.empty());
}

// A series' id is never given again, even after the last series was taken
// out past the triggers; the time a series was stored and its test date are
// also kept as a time and a date the database knows as such.
TEST_P(ResultsContract, IdsAreNeverGivenAgainAndTimesAndDatesAreOfTheirTypes) {
    StoredSeries a = sampleSeries("A", "12059800"), b = sampleSeries("A", "12059801"),
                 c = sampleSeries("A", "12059802", "SN", "2026-03-29T01:30:00Z");
    // The date is written day first. An impossible one must not stop the series from being stored:
    // the text is kept and the typed column stays empty.
    b.testDate = "31/02/98";  // no date
    c.testDate = "13/13/26";
    for (StoredSeries* s : {&a, &b, &c}) open()->append(*s);
    const std::string last = std::to_string(c.id);
    if (GetParam() == Kind::postgres) {
        ASSERT_TRUE(raw("ALTER TABLE series DISABLE TRIGGER USER; ALTER TABLE series_meter DISABLE TRIGGER USER; "
                        "ALTER TABLE series_test DISABLE TRIGGER USER; ALTER TABLE test_result DISABLE TRIGGER USER; "
                        "ALTER TABLE test_run DISABLE TRIGGER USER; ALTER TABLE run_meter DISABLE TRIGGER USER"));
    } else {
        ASSERT_TRUE(raw("DROP TRIGGER series_not_deleted; DROP TRIGGER series_meter_not_deleted; "
                        "DROP TRIGGER series_test_not_deleted; DROP TRIGGER test_result_not_deleted; "
                        "DROP TRIGGER test_run_not_deleted; DROP TRIGGER run_meter_not_deleted"));
    }
    // Rows that name the series go before the series itself, so none is left pointing at one
    // already gone.
    ASSERT_TRUE(raw("DELETE FROM run_meter WHERE series_id = " + last + "; DELETE FROM test_run WHERE series_id = " +
                    last + "; DELETE FROM test_result WHERE series_id = " + last +
                    "; DELETE FROM series_test WHERE series_id = " + last +
                    "; DELETE FROM series_meter WHERE series_id = " + last +
                    "; DELETE FROM series WHERE id = " + last));
    StoredSeries d = sampleSeries("B", "12059803");
    d.testDate = "05/01/26";
    open()->append(d);
    // c had the highest id. A plain SQLite rowid table gives the highest id plus one, and would
    // hand c's id to d; this is what AUTOINCREMENT prevents.
    EXPECT_GT(d.id, c.id) << "an id given again";

    // One line each for a, b and d, as c is gone. b's impossible date gives the empty line, and
    // 05/01/26 is 5 January 2026.
    EXPECT_EQ(rawText("SELECT test_date_iso FROM series ORDER BY id"), "1998-05-12\n\n2026-01-05\n");
    if (GetParam() == Kind::postgres) {
        EXPECT_EQ(rawText("SELECT pg_typeof(stored_at)::text, pg_typeof(test_date_iso)::text FROM series WHERE id = " +
                          std::to_string(a.id)),
                  "timestamp with time zone\ndate\n");
        // Compared as a moment inside the database, because the text of a timestamptz depends on
        // the session's time zone.
        EXPECT_EQ(rawText("SELECT stored_at = timestamptz '2026-12-22 08:19:12+00' FROM series WHERE id = " +
                          std::to_string(a.id)),
                  "t\n");
        EXPECT_EQ(rawText("SELECT leakage_tested_at = timestamptz '2026-12-22 07:30:00+00' FROM series WHERE id = " +
                          std::to_string(a.id)),
                  "t\n");
        // The test column holds the test's own number: the second test of the sample is test 3.
        EXPECT_EQ(rawText("SELECT measured_at = timestamptz '2026-12-22 08:10:31+00' FROM series_test WHERE test = 3 "
                          "AND series_id = " + std::to_string(a.id)),
                  "t\n");
        EXPECT_EQ(rawText("SELECT string_agg(to_char(measured_at AT TIME ZONE 'UTC', 'HH24:MI:SS'), ' ' ORDER BY run) "
                          "FROM test_run WHERE test = 1 AND series_id = " + std::to_string(a.id)),
                  "07:41:00 07:50:04\n");
    }
    EXPECT_EQ(open(false)->load(a.id), a);
}

// A database left by the program before ids were kept from being given
// again, and before the times and dates, is brought up by the owner (results
// migrate): its series keep their ids and hashes, the new columns are worked
// out for them, and a bench with a role that may only insert and select
// stores on it.
TEST_P(ResultsContract, ADatabaseOfTheSchemaBeforeIsBroughtUpWithItsSeriesAsTheyWere) {
    const bool postgres = GetParam() == Kind::postgres;
    // A reference to the backend's own variable, shared by the whole program. It must be back at 0
    // before the migration, and later tests would otherwise build the old schema too.
    int& limit = postgres ? postgresTestHooks::schemaVersionLimit : sqliteTestHooks::schemaVersionLimit;
    // With the limit set, the opens below build the schema only up to this version, which gives a
    // real old database to bring up.
    limit = postgres ? 8 : 6;
    StoredSeries a = sampleSeries("A", "12059800"), b = sampleSeries("A", "12059801");
    open()->append(a);
    open()->append(b);
    limit = 0;
    migrateResultsDatabase(setting);
    // PostgreSQL keeps the version in a table, SQLite in the file header. A new schema version has
    // to be raised here as well.
    EXPECT_EQ(rawText(postgres ? "SELECT version FROM schema_version" : "PRAGMA user_version"), postgres ? "11\n" : "8\n");
    if (!postgres)
        EXPECT_NE(rawText("SELECT sql FROM sqlite_schema WHERE name = 'series'").find("AUTOINCREMENT"), std::string::npos);
    EXPECT_EQ(rawText("SELECT test_date_iso FROM series ORDER BY id"), "1998-05-12\n1998-05-12\n");
    // SQLite cannot add AUTOINCREMENT to a table in place, and a table's triggers go when it is
    // dropped. So the guards are tried again after the migration.
    EXPECT_FALSE(raw("UPDATE series SET operator = 'X'"));
    EXPECT_FALSE(raw("DELETE FROM series"));
    std::string bench = setting;
    if (postgres) {
        // The role may not create or alter anything, so opening and storing must work without
        // touching the schema. Roles belong to the whole server, not to this test's database,
        // hence the removal at the end.
        ASSERT_TRUE(raw("CREATE ROLE gasbench_upgraded LOGIN; GRANT USAGE ON SCHEMA public TO gasbench_upgraded; "
                        "GRANT SELECT, INSERT ON calibration_file, series, series_meter, series_test, test_result, "
                        "bench_key, series_setting, test_run, run_meter, result_decision, certificate_issue TO "
                        "gasbench_upgraded; "
                        "GRANT SELECT ON schema_version TO gasbench_upgraded"));
        // "user=bench" is 10 characters long; the rest of the URI stays, so the bench reaches the
        // same database under the new role.
        bench.replace(bench.find("user=bench"), 10, "user=gasbench_upgraded");
    }
    StoredSeries c = sampleSeries("A", "12059802");
    openResultsDatabase(bench, true)->append(c);
    // The chain goes on across the migration: two series from before it, then this one as number
    // 3.
    EXPECT_EQ(c.benchSequence, 3);
    EXPECT_GT(c.id, b.id);
    auto db = openResultsDatabase(bench, false);
    EXPECT_EQ(db->load(a.id), a);
    EXPECT_EQ(db->load(b.id), b);
    EXPECT_TRUE(verifyChains(*db).problems.empty());
    // The grants must go first, since PostgreSQL refuses to drop a role that still holds
    // privileges.
    if (postgres) raw("DROP OWNED BY gasbench_upgraded; DROP ROLE gasbench_upgraded");
}

// The verdict a certificate prints, kept with its rule beside the simple one,
// and every certificate made: both kept as written, never changed, and a
// certificate replaced only once.
TEST_P(ResultsContract, PrintedVerdictsAndCertificatesMadeAreKeptAsWritten) {
    StoredSeries s = sampleSeries();
    for (TestResult& t : s.tests)
        for (int m = 1; m <= 3; ++m) {
            t.meters[m].decisionRule = "guarded";
            // Meters with and without an error get different verdicts, so the sample covers both.
            t.meters[m].decision = t.meters[m].error ? "CONDITIONAL PASS" : "NO RESULT";
        }
    auto db = open();
    db->append(s);
    EXPECT_EQ(open(false)->load(s.id), s);

    // The leading 0 is a place for the id, which recordCertificateIssues writes back into the
    // vector; the comparisons below rely on it.
    std::vector<CertificateIssue> first{{0, "BENCH-A/1-1", s.id, 1, "2026-12-25T10:00:00Z", "", "", "guarded"},
                                        {0, "BENCH-A/1-2", s.id, 2, "2026-12-25T10:00:00Z", "", "", "guarded"}};
    db->recordCertificateIssues(first);
    // The sixth value names the certificate this one replaces. The replaced one stays in the
    // record and is still listed.
    std::vector<CertificateIssue> amended{
        {0, "BENCH-A/1-2-A1", s.id, 2, "2026-12-25T11:00:00Z", "BENCH-A/1-2", "customer's name, \u00D1", "guarded"}};
    db->recordCertificateIssues(amended);
    EXPECT_LT(first[0].id, first[1].id);
    EXPECT_LT(first[1].id, amended[0].id);
    EXPECT_EQ(open(false)->certificateIssues(s.id),
              (std::vector<CertificateIssue>{first[0], first[1], amended[0]}));
    // The number is matched whole: "BENCH-A/1-2-A1" begins with the same text but is not returned.
    EXPECT_EQ(open(false)->certificateIssuesNumbered("BENCH-A/1-2"), (std::vector<CertificateIssue>{first[1]}));
    EXPECT_TRUE(open(false)->certificateIssues(s.id + 1).empty());

    // BENCH-A/1-2 was already replaced by A1, so a second replacement is refused even under a new
    // number.
    std::vector<CertificateIssue> twice{
        {0, "BENCH-A/1-2-A2", s.id, 2, "2026-12-25T12:00:00Z", "BENCH-A/1-2", "again", "guarded"}};
    try {
        db->recordCertificateIssues(twice);
        ADD_FAILURE() << "a certificate replaced twice";
    } catch (const DatabaseError& e) {
        // Caught by hand, not with EXPECT_THROW, to see the flag that marks a refusal of the data
        // itself.
        EXPECT_TRUE(e.refusesSeries) << e.what();
    }
    EXPECT_EQ(open(false)->certificateIssues(s.id).size(), 3u);

    for (const char* sql : {"UPDATE certificate_issue SET reason = 'X'", "DELETE FROM certificate_issue",
                            "UPDATE result_decision SET decision = 'PASS'", "DELETE FROM result_decision"})
        EXPECT_FALSE(raw(sql)) << sql;
    if (GetParam() == Kind::postgres)
        for (const char* table : {"certificate_issue", "result_decision"})
            EXPECT_FALSE(raw(std::string("TRUNCATE ") + table)) << table;
    // A stored verdict changed past the triggers no longer verifies.
    raw(GetParam() == Kind::postgres ? "ALTER TABLE result_decision DISABLE TRIGGER USER"
                                     : "DROP TRIGGER result_decision_kept");
    ASSERT_TRUE(raw("UPDATE result_decision SET decision = 'PASS' WHERE decision = 'CONDITIONAL PASS'"));
    // The verdict is part of what the hash covers, so a conditional pass turned into a pass is
    // found.
    EXPECT_FALSE(verifyChains(*open(false)).problems.empty());
}
