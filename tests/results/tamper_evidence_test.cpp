// What someone who can write the results database or the outbox, but does
// not hold the bench's key, can no longer do unseen: rewrite a series and
// rechain the rest, cut the chain short or empty it (found against an
// anchor), hide a second break behind a first, edit a waiting series; and a
// certificate is refused for a series that does not verify.
#include "certificate/certificate_command.h"
#include "results/bench_key.h"
#include "results/canonical_form.h"
#include "results/chain_check.h"
#include "results/results_commands.h"
#include "results/results_store.h"
#include "results/series_samples.h"
#include "results/sqlite_backend.h"
#include "support/bench_folder.h"

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/stat.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

using namespace results;

namespace {

// Alters stored and waiting series with plain SQL and checks the exit codes and messages of the
// commands run afterwards. The fixture stores four series through the backend, the SQL helpers
// change them behind its back, and capture gathers what a command writes to its two streams. Code
// 65 is expected where a stored series or the anchor does not match, and 75 where the database is
// whole but a waiting series is refused. Helpers, fixture and commands meet only through files
// with fixed relative names.
struct CommandRun {
    int code = 0;
    std::string out, err;
};

// Takes any callable that accepts the two streams and returns an exit code, so the results and the
// certificate commands share it.
template <class Run>
CommandRun capture(Run run) {
    CommandRun r;
    char *outText = nullptr, *errText = nullptr;
    std::size_t outSize = 0, errSize = 0;
    std::FILE* out = open_memstream(&outText, &outSize);
    std::FILE* err = open_memstream(&errText, &errSize);
    r.code = run(out, err);
    // The buffer pointers and sizes are only sure to be set once the streams are flushed or
    // closed, so both are closed before the text is copied. The buffers belong to the caller and
    // are freed after that.
    std::fclose(out);
    std::fclose(err);
    r.out.assign(outText, outSize);
    r.err.assign(errText, errSize);
    std::free(outText);
    std::free(errText);
    return r;
}

CommandRun gasbenchResults(const std::vector<std::string>& args) {
    return capture([&](std::FILE* o, std::FILE* e) { return runResultsCommand(args, "RESULTS.DB", "OUTBOX.DB", o, e); });
}

// SQL past the program, as the owner of the file could run it.
void raw(const std::string& sql) {
    sqlite3* db = nullptr;
    sqlite3_open("RESULTS.DB", &db);
    char* message = nullptr;
    const int rc = sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &message);
    EXPECT_EQ(rc, SQLITE_OK) << sql << ": " << (message ? message : "");
    // The message stays null when the statement succeeds, and sqlite3_free accepts null.
    sqlite3_free(message);
    sqlite3_close(db);
}

// Dropped triggers stay dropped in the file, so IF EXISTS lets this prefix run again. The foreign
// key setting lasts only as long as its connection, so the prefix has to go into the same raw call
// as the statements that need it.
const char* const dropTriggers =
    "DROP TRIGGER IF EXISTS series_kept; DROP TRIGGER IF EXISTS series_not_deleted; DROP TRIGGER IF EXISTS test_result_kept; "
    "DROP TRIGGER IF EXISTS test_result_not_deleted; DROP TRIGGER IF EXISTS series_meter_not_deleted; "
    "DROP TRIGGER IF EXISTS series_test_not_deleted; PRAGMA foreign_keys = OFF; ";

// The rows that refer to the series go first and its own row last, all on one connection with
// foreign key checks off.
void deleteSeries(std::int64_t id) {
    const std::string n = std::to_string(id);
    raw(std::string(dropTriggers) + "DELETE FROM test_result WHERE series_id = " + n +
        "; DELETE FROM series_test WHERE series_id = " + n + "; DELETE FROM series_meter WHERE series_id = " + n +
        "; DELETE FROM series WHERE id = " + n);
}

// Stores result files 12059800 to 12059803. The tests rely on ids and bench numbers both running
// from 1 to 4 in that order, so id 3 is result file 12059802.
struct TamperEvidence : ::testing::Test {
    BenchFolder folder;
    void SetUp() override {
        setResultsSettings({"BENCH-A", "RESULTS.DB", "OUTBOX.DB"});
        auto db = openSqliteResults("RESULTS.DB", true);
        for (int n = 0; n < 4; ++n) {
            StoredSeries s = sampleSeries("BENCH-A", std::to_string(12059800 + n));
            db->append(s);
        }
    }
    // Has to run before anything is deleted, as the anchor records how far the chain reaches at
    // that moment. The temporary stream closes at the end of its statement, so the file is
    // complete when the method returns.
    static std::string anchor() {
        CommandRun a = gasbenchResults({"anchor"});
        EXPECT_EQ(a.code, 0) << a.err;
        std::ofstream("ANCHOR.TXT") << a.out;
        return a.out;
    }
};

}  // namespace

TEST_F(TamperEvidence, AFailedMeterTurnedIntoAPassAndTheChainRecomputedIsFound) {
    // The whole chain recomputed from series 2 on, as a script can: the hashes
    // are right again, the signatures are not the bench's.
    raw(std::string(dropTriggers) +
        "UPDATE test_result SET error = 0.5, verdict = 'PASS' WHERE series_id = 2 AND test = 1 AND meter = 2");
    auto db = openSqliteResults("RESULTS.DB", false);
    std::string previous;
    for (std::int64_t id : db->chainOrder()) {
        StoredSeries s = *db->load(id);
        // The new link is set before chainHash runs, so that the hash is computed on the series as
        // it will stand. Series 1 is left alone and only hands its hash on; the walk must follow
        // the chain's order for that.
        if (id >= 2) {
            s.previousHash = previous;
            s.hash = chainHash(s);
            raw("UPDATE series SET previous_hash = '" + s.previousHash + "', hash = '" + s.hash +
                "' WHERE id = " + std::to_string(id));
        }
        previous = s.hash;
    }
    CommandRun r = gasbenchResults({"verify"});
    EXPECT_EQ(r.code, 65);
    // The result file ends in id - 1: series 2 is 12059801. Series 3 and 4 were not edited, but
    // their hashes were replaced, and their signatures were made for the old ones.
    for (int id : {2, 3, 4})
        EXPECT_NE(r.out.find("series " + std::to_string(id) + " (bench BENCH-A, number " + std::to_string(id) +
                             ", result file 1205980" + std::to_string(id - 1) +
                             ", stored 2026-12-22T08:19:12Z) does not match: its signature is not its bench's"),
                  std::string::npos)
            << r.out;
    EXPECT_EQ(r.out.find("series 1 "), std::string::npos);
    EXPECT_NE(r.out.find("3 break(s) found"), std::string::npos);
}

TEST_F(TamperEvidence, EveryBreakIsReportedNotOnlyTheFirst) {
    raw(std::string(dropTriggers) + "UPDATE test_result SET error = 0.5 WHERE series_id = 2 AND test = 1 AND meter = 1");
    // No prefix is needed here, since the call before has already dropped the triggers for good.
    raw("UPDATE series SET operator = 'X' WHERE id = 4");
    CommandRun r = gasbenchResults({"verify"});
    EXPECT_EQ(r.code, 65);
    EXPECT_NE(r.out.find("series 2 (bench BENCH-A, number 2,"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("series 4 (bench BENCH-A, number 4,"), std::string::npos) << r.out;
    // Two and not three: the hash stored with series 2 was left as it was, so the link from series
    // 3 still fits.
    EXPECT_NE(r.out.find("2 break(s) found"), std::string::npos) << r.out;
}

TEST_F(TamperEvidence, ADeletedTailOrAnEmptiedDatabaseIsFoundAgainstTheAnchor) {
    const std::string kept = anchor();
    EXPECT_NE(kept.find("bench BENCH-A 4 "), std::string::npos) << kept;
    EXPECT_NE(kept.find(benchKey().publicHex), std::string::npos) << kept;
    EXPECT_EQ(gasbenchResults({"verify", "--anchor", "ANCHOR.TXT"}).code, 0);

    deleteSeries(4);
    // Series 1 to 3 still link to each other, and nothing in them tells that a fourth followed.
    CommandRun tail = gasbenchResults({"verify"});
    EXPECT_EQ(tail.code, 0) << "without the anchor a cut tail looks whole";
    tail = gasbenchResults({"verify", "--anchor", "ANCHOR.TXT"});
    EXPECT_EQ(tail.code, 65);
    EXPECT_NE(tail.out.find("bench BENCH-A, number 4: the chain no longer reaches the anchor at number 4 (its last "
                            "number is 3)"),
              std::string::npos)
        << tail.out;

    // With every series of the bench gone there is no last number to compare, hence a message of
    // its own.
    for (int id : {1, 2, 3}) deleteSeries(id);
    CommandRun none = gasbenchResults({"verify", "--anchor", "ANCHOR.TXT"});
    EXPECT_EQ(none.code, 65);
    EXPECT_NE(none.out.find("the anchor's bench has no series any more (anchored at number 4)"), std::string::npos)
        << none.out;
}

TEST_F(TamperEvidence, ASeriesChangedInTheOutboxIsRefusedAndTheOthersGoThrough) {
    ::chmod("RESULTS.DB", 0444);
    StoredSeries first = sampleSeries("BENCH-A", "12059810"), second = sampleSeries("BENCH-A", "12059811");
    EXPECT_EQ(storeSeries(first).outcome, StoreOutcome::inOutbox);
    EXPECT_EQ(storeSeries(second).outcome, StoreOutcome::inOutbox);
    ::chmod("RESULTS.DB", 0644);
    // error 0.804 made 0.5 in the waiting canonical form
    sqlite3* box = nullptr;
    sqlite3_open("OUTBOX.DB", &box);
    // The canonical form writes a value's length before it, so both change: 0.804 has 5
    // characters, 0.5 has 3. With a fitting length the refusal comes from the hash and not from a
    // malformed text.
    ASSERT_EQ(sqlite3_exec(box, "UPDATE outbox SET series = replace(series, 'error=5:0.804', 'error=3:0.5') "
                                "WHERE position = 1",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    sqlite3_close(box);
    CommandRun waiting = gasbenchResults({"verify"});
    EXPECT_EQ(waiting.code, 75);
    EXPECT_NE(waiting.err.find("series 12059810 of bench BENCH-A (uid " + first.uid +
                               ", queued 2026-12-22T08:19:12Z) is refused: changed in the outbox: its content does "
                               "not give its hash"),
              std::string::npos)
        << waiting.err;

    EXPECT_EQ(forwardWaitingSeries(), 1u);  // the second goes through, the changed one stays
    std::vector<OutboxEntry> left = outboxEntries("OUTBOX.DB");
    ASSERT_EQ(left.size(), 1u);
    EXPECT_EQ(left[0].uid, first.uid);
    EXPECT_NE(left[0].refusal.find("changed in the outbox"), std::string::npos);
    CommandRun listed = gasbenchResults({"outbox"});
    // Listing a refused series is not a failure of the command, so the code is 0.
    EXPECT_EQ(listed.code, 0);
    EXPECT_NE(listed.out.find("outbox: series 12059810 of bench BENCH-A"), std::string::npos) << listed.out;
    std::ifstream log("RESULTS.LOG");
    const std::string logText((std::istreambuf_iterator<char>(log)), std::istreambuf_iterator<char>());
    EXPECT_NE(logText.find("series 12059810 (uid " + first.uid + ") stays in the outbox: changed in the outbox"),
              std::string::npos)
        << logText;
    // Four from the fixture and 12059811 make five.
    EXPECT_EQ(openSqliteResults("RESULTS.DB", false)->chainOrder().size(), 5u);
}

TEST_F(TamperEvidence, NoCertificateOfASeriesThatDoesNotVerify) {
    raw(std::string(dropTriggers) + "UPDATE test_result SET error = 0.5 WHERE series_id = 2 AND test = 1 AND meter = 2");
    auto certificate = [](const std::string& id) {
        return capture([&](std::FILE* o, std::FILE* e) {
            return certificate::runCertificateCommand({id, "--output", "C.pdf"}, "RESULTS.DB", ".",
                                                      certificate::CertificateSettings{}, o, e);
        });
    };
    CommandRun refused = certificate("2");
    EXPECT_EQ(refused.code, 65);
    EXPECT_NE(refused.err.find("series 2 (bench BENCH-A, number 2) does not verify; no certificate:\n"
                               "  its stored content does not give its hash"),
              std::string::npos)
        << refused.err;
    // Has to come before the call for series 1, which names the same output file.
    EXPECT_FALSE(std::filesystem::exists("C.pdf"));
    CommandRun behind = certificate("3");  // intact itself, behind a broken one
    EXPECT_EQ(behind.code, 65);
    EXPECT_NE(behind.err.find("number 2 before it on its bench"), std::string::npos) << behind.err;
    // Series 1 lies before the altered one, so the break behind it does not cost it its
    // certificate.
    EXPECT_EQ(certificate("1").code, 0);
}

TEST_F(TamperEvidence, TheKeyFileIsTheOwnersAloneAndTheDatabaseKeepsItsPublicHalf) {
    struct stat st {};
    ASSERT_EQ(::stat("BENCH.KEY", &st), 0);
    // The mask leaves the permission bits: read and write for the owner, nothing for group and
    // others.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    CommandRun keys = gasbenchResults({"keys"});
    EXPECT_EQ(keys.code, 0);
    EXPECT_NE(keys.out.find("bench BENCH-A from number 1: ed25519 " + benchKey().publicHex), std::string::npos)
        << keys.out;
}
