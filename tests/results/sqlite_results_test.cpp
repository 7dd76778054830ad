// The SQLite results database: a series kept whole, the chain per bench, a
// series never stored twice, the filters, and the files it refuses to write.
#include "results/canonical_form.h"
#include "results/chain_check.h"
#include "results/results_backend.h"
#include "results/series_samples.h"
#include "results/sqlite_backend.h"
#include "support/bench_folder.h"

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>

using namespace results;

namespace {

// Runs the SQLite store against real files named relative to the test's folder, and looks at them
// both through the backend and through plain sqlite3 connections. store opens the database, making
// it if need be, and appends one series; count opens it without making it. Both use a new
// connection for each call, so what a test reads back has come from the file. The test hooks are
// shared by the whole process, and TearDown puts them back so that a short wait or a page limit
// does not reach the next test.
struct SqliteResults : ::testing::Test {
    BenchFolder folder;
    void TearDown() override {
        sqliteTestHooks::busyTimeoutMs = 2000;
        sqliteTestHooks::maxPageCount = 0;
    }
    static std::int64_t store(StoredSeries s) { return openSqliteResults("RESULTS.DB", true)->append(s); }
    static std::size_t count() { return openSqliteResults("RESULTS.DB", false)->chainOrder().size(); }
};

}  // namespace

TEST_F(SqliteResults, MadeOnFirstUseInWalModeWithItsSchemaVersion) {
    EXPECT_FALSE(std::filesystem::exists("RESULTS.DB"));
    EXPECT_THROW(openSqliteResults("RESULTS.DB", false), NoDatabase);  // reading makes nothing
    EXPECT_FALSE(std::filesystem::exists("RESULTS.DB"));
    store(sampleSeries());
    sqlite3* db = nullptr;
    // A plain connection sees what the file itself says: SQLite keeps WAL mode and user_version in
    // the database, not in the connection that set them.
    ASSERT_EQ(sqlite3_open_v2("RESULTS.DB", &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db, "PRAGMA journal_mode", -1, &st, nullptr);
    ASSERT_EQ(sqlite3_step(st), SQLITE_ROW);
    EXPECT_STREQ(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)), "wal");
    sqlite3_finalize(st);
    sqlite3_prepare_v2(db, "PRAGMA user_version", -1, &st, nullptr);
    ASSERT_EQ(sqlite3_step(st), SQLITE_ROW);
    // Tied to the newer program's case further down, which writes 9 as one version above this; a
    // new schema version has to move both.
    EXPECT_EQ(sqlite3_column_int(st, 0), 8);
    sqlite3_finalize(st);
    sqlite3_close(db);
}

TEST_F(SqliteResults, ASeriesReadsBackAsItWasStored) {
    StoredSeries s = sampleSeries();
    const std::int64_t id = store(s);
    std::optional<StoredSeries> back = openSqliteResults("RESULTS.DB", false)->load(id);
    ASSERT_TRUE(back.has_value());
    // store took a copy, so s has none of what append fills in. The first series of a bench has
    // number 1 and follows 64 zeros.
    s.id = id;
    s.benchSequence = 1;
    s.previousHash = std::string(64, '0');
    // Taken over from the stored series to let the whole be compared; the hash is then worked out
    // anew from the content below.
    s.hash = back->hash;
    s.signature = back->signature;
    EXPECT_EQ(*back, s);  // every field, the empty error and HIGH flags, the calibration contents
    EXPECT_EQ(back->hash, chainHash(*back));
    // An id not in the database gives an empty result, while a missing file, as below, throws
    // NoDatabase.
    EXPECT_FALSE(openSqliteResults("RESULTS.DB", false)->load(id + 1).has_value());
    EXPECT_EQ(loadSeries(id, "RESULTS.DB"), back);
    EXPECT_THROW(loadSeries(id, "OTHER.DB"), NoDatabase);
}

TEST_F(SqliteResults, OneChainPerBenchAndTheSameSeriesNeverTwice) {
    StoredSeries a1 = sampleSeries("A"), b1 = sampleSeries("B"), a2 = sampleSeries("A", "12059801");
    // Appended directly and not through store, because append writes the number and the hashes
    // into the caller's own series, and these are checked next.
    auto db = openSqliteResults("RESULTS.DB", true);
    db->append(a1);
    db->append(b1);
    const std::int64_t a2id = db->append(a2);
    EXPECT_EQ(a1.benchSequence, 1);
    EXPECT_EQ(b1.benchSequence, 1);
    EXPECT_EQ(a2.benchSequence, 2);
    // B was stored between the two series of A, yet A's second follows A's first, and B starts a
    // chain of its own from zeros.
    EXPECT_EQ(a2.previousHash, a1.hash);
    EXPECT_EQ(b1.previousHash, std::string(64, '0'));
    StoredSeries again = a2;  // sent again after a failure between commit and outbox removal
    // Sending it again gives the id it already has and adds nothing: three series remain, and A's
    // chain still ends at number 2.
    EXPECT_EQ(db->append(again), a2id);
    EXPECT_EQ(db->chainOrder().size(), 3u);
    ChainCheck check = verifyChains(*db);
    EXPECT_TRUE(check.problems.empty());
    ASSERT_EQ(check.benches.size(), 2u);
    EXPECT_EQ(check.benches[0].series, 2);
    EXPECT_EQ(check.benches[0].hash, a2.hash);
}

TEST_F(SqliteResults, TheCalibrationContentsAreKeptOnce) {
    store(sampleSeries());
    store(sampleSeries("A", "12059801"));
    sqlite3* db = nullptr;
    sqlite3_open_v2("RESULTS.DB", &db, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db, "SELECT count(*) FROM calibration_file", -1, &st, nullptr);
    sqlite3_step(st);
    // Two series with two files each would make 4 rows if each kept its own copies. The older
    // table behind test 1 adds no row either.
    EXPECT_EQ(sqlite3_column_int(st, 0), 2);  // one TABLA.DAT, one SPAN.DAT
    sqlite3_finalize(st);
    sqlite3_close(db);
}

TEST_F(SqliteResults, TheProgramsOwnConnectionCannotChangeOrDeleteASeries) {
    // There has to be a series first: an UPDATE or DELETE that finds no row could succeed and
    // prove nothing.
    store(sampleSeries());
    sqlite3* db = nullptr;
    // Opened without the backend, so the refusal has to come from the database file and not from
    // the way the program opens it.
    sqlite3_open("RESULTS.DB", &db);
    for (const char* sql : {"UPDATE test_result SET error = 0", "DELETE FROM series", "DELETE FROM calibration_file",
                            "UPDATE series_meter SET serial_number = 'X'"}) {
        EXPECT_NE(sqlite3_exec(db, sql, nullptr, nullptr, nullptr), SQLITE_OK) << sql;
    }
    sqlite3_close(db);
    EXPECT_TRUE(verifyChains(*openSqliteResults("RESULTS.DB", false)).problems.empty());
}

TEST_F(SqliteResults, ListBySerialNumberAndByDay) {
    // The three differ in the time given to seriesFromBench, one second before midnight and
    // midnight itself among them. Their tests were all measured on 2026-12-22, so a filter on that
    // time would wrongly let the first through.
    store(sampleSeries("A", "12059800", "SN", "2026-12-20T23:59:59Z"));
    store(sampleSeries("A", "12059801", "XY", "2026-12-21T00:00:00Z"));
    store(sampleSeries("B", "12059802", "SN", "2026-12-22T10:00:00Z"));
    auto db = openSqliteResults("RESULTS.DB", false);
    struct Case {
        SeriesFilter filter;
        std::vector<std::string> files;
    };
    // A serial number has to match whole: XY10 begins XY101 but finds nothing. Serial number and
    // day both have to hold: SN101 from 2026-12-21 leaves out the first series by its day and the
    // second by its serial number.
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
    for (const Case& c : cases) {
        std::vector<std::string> files;
        // The files are compared as a list, so the order in which list returns the series counts
        // too.
        for (const SeriesSummary& s : db->list(c.filter)) files.push_back(s.resultFile);
        EXPECT_EQ(files, c.files) << c.filter.serialNumber << " " << c.filter.sinceDate;
    }
    std::vector<SeriesSummary> all = db->list({});
    // The serial numbers are indexed by meter from 1, so 3 is the third meter.
    EXPECT_EQ(all[1].serialNumbers[3], "XY103");
    EXPECT_EQ(all[2].benchId, "B");
}

TEST_F(SqliteResults, FilesThatCannotBeWrittenAreRefusedWholeAndLeftAsTheyWere) {
    struct Case {
        const char* name;
        void (*prepare)();
    };
    const Case cases[] = {
        {"marked read-only", [] { ::chmod("RESULTS.DB", 0444); }},
        {"no database", [] { writeBytes("RESULTS.DB", FileBytes(4096, 0x5A)); }},
        {"full", [] { sqliteTestHooks::maxPageCount = 1; }},
        {"of a newer program",
         [] {
             sqlite3* db = nullptr;
             sqlite3_open("RESULTS.DB", &db);
             sqlite3_exec(db, "PRAGMA user_version = 9", nullptr, nullptr, nullptr);
             sqlite3_close(db);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The -wal and -shm files go with the database; left behind, they would belong to a file
        // that is no longer there when the next case makes its own.
        std::filesystem::remove("RESULTS.DB");
        std::filesystem::remove("RESULTS.DB-wal");
        std::filesystem::remove("RESULTS.DB-shm");
        // A disk full from the first store on: nothing of the database can be made.
        const bool startsWithASeries = std::string(c.name) != "no database" && std::string(c.name) != "full";
        // Before prepare, since the read-only mark needs a file to be put on and the higher
        // version has to be set in a database this program made.
        if (startsWithASeries) store(sampleSeries());
        c.prepare();
        EXPECT_THROW(store(sampleSeries("A", "12059801")), DatabaseError);
        // Lifted before the file is opened again, so that the count below does not run under the
        // page limit.
        sqliteTestHooks::maxPageCount = 0;
        if (std::string(c.name) == "marked read-only" || std::string(c.name) == "full") {
            // For the full disk the count is 0 and not NoDatabase: what the failed store leaves
            // must still open as a database without series.
            EXPECT_EQ(count(), startsWithASeries ? 1u : 0u);  // the first as it was, nothing of the second
            EXPECT_TRUE(verifyChains(*openSqliteResults("RESULTS.DB", false)).problems.empty());
        }
        ::chmod("RESULTS.DB", 0644);
    }
}

TEST_F(SqliteResults, ALockedFileIsRefusedAfterTheWait) {
    store(sampleSeries());
    sqlite3* other = nullptr;
    sqlite3_open("RESULTS.DB", &other);
    // Holds the write lock from another connection until the ROLLBACK, so the append in between
    // cannot get it.
    ASSERT_EQ(sqlite3_exec(other, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);
    // No waiting, so the refusal comes at once and not after the usual 2000 ms.
    sqliteTestHooks::busyTimeoutMs = 0;
    EXPECT_THROW(store(sampleSeries("A", "12059801")), DatabaseError);
    sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(other);
    // The wait is still 0 here; this works only because the other connection has given up its
    // lock.
    store(sampleSeries("A", "12059801"));
    EXPECT_EQ(count(), 2u);
}

TEST_F(SqliteResults, TheOutboxKeepsSeriesInOrderOnceEach) {
    // Unlike the results database opened for reading, an outbox that does not exist is simply
    // empty and throws nothing.
    EXPECT_TRUE(seriesInOutbox("OUTBOX.DB").empty());
    EXPECT_FALSE(std::filesystem::exists("OUTBOX.DB"));  // looking makes nothing
    StoredSeries first = sampleSeries("A", "12059800"), second = sampleSeries("A", "12059801");
    first.uid = std::string(32, 'f');  // uids against the order they were made: the order is F6's, not theirs
    second.uid = std::string(32, '0');
    putInOutbox("OUTBOX.DB", first);
    putInOutbox("OUTBOX.DB", second);
    // Put in a second time, the series is neither doubled nor moved to the end: there are two
    // waiting and it is still the first.
    putInOutbox("OUTBOX.DB", first);
    std::vector<StoredSeries> waiting = seriesInOutbox("OUTBOX.DB");
    ASSERT_EQ(waiting.size(), 2u);
    EXPECT_EQ(waiting[0], first);  // with its calibration contents
    EXPECT_EQ(waiting[1].resultFile, "12059801");
    // Removal goes by uid and takes out that series alone; the other goes on waiting.
    removeFromOutbox("OUTBOX.DB", first.uid);
    ASSERT_EQ(seriesInOutbox("OUTBOX.DB").size(), 1u);
    EXPECT_EQ(seriesInOutbox("OUTBOX.DB")[0].uid, second.uid);
}
