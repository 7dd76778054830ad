// The results database on a real PostgreSQL server: two benches storing at
// once keep two intact chains; a server stopped at F6 sends the series to the
// outbox with the box, and the next start-up sends it, once.
#include "hardware/serial_driver.h"
#include "results/chain_check.h"
#include "results/postgres_backend.h"
#include "results/postgres_server.h"
#include "results/results_commands.h"
#include "results/results_store.h"
#include "results/series_samples.h"
#include "results/sqlite_backend.h"
#include "shell/program.h"
#include "shell/screen_timeline.h"
#include "shell/series_at_f6.h"
#include "support/bench_folder.h"
#include "support/sim_bench.h"

#include <gtest/gtest.h>
#include <libpq-fe.h>

#include <filesystem>
#include <memory>
#include <functional>
#include <thread>

using namespace results;

namespace {

// Stores series on a private PostgreSQL server and reads them back to show that each bench keeps
// its own unbroken chain. The fixture starts a fresh cluster for each test, and its conninfo is
// the link between all the parts. Series go in through append on an open connection, or through
// storeSeries once setResultsSettings has named the server and the outbox. They come back through
// new connections, the list and verify commands, or verifyChains. Two tests go further, one
// stopping and resuming the server, the other storing under a role with few rights.
struct PostgresResults : ::testing::Test {
    BenchFolder folder;
    PostgresServer server;
    // A failed start is fatal here, so gtest skips the test body and no test goes on without a
    // server. An empty path in the message means that no initdb was found; a path there means that
    // a later step failed.
    void SetUp() override { ASSERT_TRUE(server.start()) << "PostgreSQL server programs: " << server.bin; }
    // Gives the result files of one bench in the order of chainOrder, passing over the other
    // benches, so back() is the last link of that bench. Each call opens a new connection and sees
    // only committed series.
    std::vector<std::string> storedFiles(const std::string& bench) {
        std::vector<std::string> files;
        auto db = openPostgresResults(server.conninfo, false);
        for (std::int64_t id : db->chainOrder()) {
            std::optional<StoredSeries> s = db->load(id);
            if (s->benchId == bench) files.push_back(s->resultFile);
        }
        return files;
    }
};

}  // namespace

TEST_F(PostgresResults, ASeriesReadsBackAsItWasStored) {
    StoredSeries s = sampleSeries();
    auto db = openPostgresResults(server.conninfo, true);
    const std::int64_t id = db->append(s);
    // Loading through a second connection compares the sample with what the server committed, not
    // with anything the first object still holds.
    std::optional<StoredSeries> back = openPostgresResults(server.conninfo, false)->load(id);
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ(*back, s);  // every number exactly, the empty error and HIGH flags, the calibration bytes
    StoredSeries again = sampleSeries();
    // The uid is what makes two series the same to the store. With it taken over, append returns
    // the first id and the chain stays at one link.
    again.uid = s.uid;
    EXPECT_EQ(db->append(again), id);  // never stored twice
    EXPECT_EQ(db->chainOrder().size(), 1u);
}

TEST_F(PostgresResults, TwoBenchesStoringAtOnceKeepTwoIntactChains) {
    constexpr int perBench = 12;
    std::string failures[2];
    // Each thread opens its own connection, since one libpq connection must not be used by two
    // threads at once. Exceptions are caught inside because one that leaves a thread's function
    // ends the whole program.
    auto storeMany = [&](const std::string& bench, std::string& failure) {
        try {
            auto db = openPostgresResults(server.conninfo, true);
            for (int n = 0; n < perBench; ++n) {
                StoredSeries s = sampleSeries(bench, std::to_string(12059800 + n));
                db->append(s);
            }
        } catch (const std::exception& e) {
            failure = e.what();
        }
    };
    // std::thread copies its arguments, so std::ref is needed to reach the caller's string. Each
    // thread writes its own element, which needs no lock as long as both joins come before the
    // reads.
    std::thread a(storeMany, "BENCH-A", std::ref(failures[0]));
    std::thread b(storeMany, "BENCH-B", std::ref(failures[1]));
    a.join();
    b.join();
    EXPECT_EQ(failures[0], "");
    EXPECT_EQ(failures[1], "");
    auto db = openPostgresResults(server.conninfo, false);
    ChainCheck check = verifyChains(*db);
    // The streamed message is evaluated only when the check fails, so front() is not called on an
    // empty list.
    EXPECT_TRUE(check.problems.empty()) << check.problems.front().what;
    // Fatal, because the next lines index both benches.
    ASSERT_EQ(check.benches.size(), 2u);
    EXPECT_EQ(check.benches[0].series, perBench);
    EXPECT_EQ(check.benches[1].series, perBench);
    // With 12 series per bench the files run from 12059800 to 12059811, so the last link must be
    // 12059811 if the thread's order was kept.
    EXPECT_EQ(storedFiles("BENCH-B").back(), std::to_string(12059800 + perBench - 1));
    // the calibration contents are kept once for both benches
    std::vector<SeriesSummary> all = db->list({});
    EXPECT_EQ(all.size(), 2u * perBench);
}

TEST_F(PostgresResults, ListAndVerifyThroughTheCommands) {
    // Both series go on one chain but differ in the prefix of their meters' serial numbers, so
    // XY101 picks out the second alone.
    StoredSeries s1 = sampleSeries("BENCH-A", "12059800", "SN"), s2 = sampleSeries("BENCH-A", "12059801", "XY");
    auto db = openPostgresResults(server.conninfo, true);
    db->append(s1);
    db->append(s2);
    std::FILE* out = std::fopen("out.txt", "w+");
    std::FILE* err = std::fopen("err.txt", "w+");
    EXPECT_EQ(runResultsCommand({"list", "--serial", "XY101"}, server.conninfo, "OUTBOX.DB", out, err), 0);
    EXPECT_EQ(runResultsCommand({"verify"}, server.conninfo, "OUTBOX.DB", out, err), 0);
    // Closing flushes the buffered output; the file is read back only after that.
    std::fclose(out);
    std::fclose(err);
    const FileBytes bytes = readBytes("out.txt");
    const std::string text(bytes.begin(), bytes.end());
    EXPECT_NE(text.find("12059801"), std::string::npos) << text;
    EXPECT_EQ(text.find("12059800"), std::string::npos) << text;
    EXPECT_NE(text.find("2 series on 1 bench(es): every chain intact"), std::string::npos) << text;
}

TEST_F(PostgresResults, ServerStoppedAtF6ThenBackAtTheNextStartUp) {
    // storeSeries and forwardWaitingSeries take no server or outbox, so these settings must be in
    // place before either is called.
    setResultsSettings({"BENCH-A", server.conninfo, "OUTBOX.DB"});
    EXPECT_EQ(storeSeries(sampleSeries("BENCH-A", "12059800")).outcome, StoreOutcome::stored);
    // The immediate stop gives no orderly shutdown, but the data folder stays, so resume() can
    // bring back the same cluster under the same conninfo.
    server.stop();
    {
        SimPlatform sim;
        ScreenTimeline timeline(sim.clock);
        std::string firstLine;
        // The message is picked up by a callback on the simulated clock, as it has to be read
        // while F6 is being handled. The last argument, 27, is the length of the expected text.
        timeline.at(1000000, [&] { firstLine = textAt(23, 14, 27); });
        recordSeriesAtF6(*benchAfterTests(), "12059801");
        EXPECT_EQ(firstLine, "RESULTS SERVER NOT REACHED.");
    }
    EXPECT_EQ(seriesInOutbox("OUTBOX.DB").size(), 1u);

    ASSERT_TRUE(server.resume());
    // The next start of the program on the simulated bench, up to the main menu and END OF PROGRAM.
    for (const char* f : {"DATOS.DAT", "ENSAYOS.DAT", "SPAN.DAT", "TABLA.DAT"})
        std::filesystem::copy_file(std::filesystem::path(GASBENCH_SOURCE_DIR) / "data" / f, f);
    {
        SimBench sim;
        auto bench = std::make_unique<BenchState>();
        bool menuSeen = false;
        // The handler types F4 once, when the main menu first shows. The menuSeen flag stops later
        // idle calls from typing it again.
        sim.keyboard.onIdle([&] {
            if (menuSeen || textAt(36, 3, 9) != "MAIN MENU") return;
            menuSeen = true;
            sim.type(platform::keys::f(4));
        });
        Installation installation;
        installation.resultsDb = server.conninfo;
        installation.benchId = "BENCH-A";
        EXPECT_EQ(runBenchProgram(*bench, installation), 0);
        EXPECT_TRUE(menuSeen);
        closePort(bench->modulePort);
        // The table of ports outlives this block while the bench is freed at its end, so the entry
        // is cleared after the port is closed.
        portByIrqLine[4] = nullptr;
    }
    EXPECT_TRUE(seriesInOutbox("OUTBOX.DB").empty());
    // The series stored before the stop comes first, and the one from the outbox joins the chain
    // behind it.
    EXPECT_EQ(storedFiles("BENCH-A"), (std::vector<std::string>{"12059800", "12059801"}));
    EXPECT_EQ(forwardWaitingSeries(), 0u);  // nothing sent twice
    EXPECT_EQ(storedFiles("BENCH-A").size(), 2u);
    EXPECT_TRUE(verifyChains(*openPostgresResults(server.conninfo, false)).problems.empty());
}

namespace {
// Runs the SQL as the user named in conninfo and tells whether the server accepted it. Several
// statements in one PQexec form one transaction, so a refusal leaves none of them applied. A
// failed connection also gives false.
bool asRole(const std::string& conninfo, const std::string& sql) {
    PGconn* c = PQconnectdb(conninfo.c_str());
    PQsetNoticeProcessor(c, [](void*, const char*) {}, nullptr);
    PGresult* r = PQexec(c, sql.c_str());
    const bool done = PQresultStatus(r) == PGRES_COMMAND_OK || PQresultStatus(r) == PGRES_TUPLES_OK;
    PQclear(r);
    PQfinish(c);
    return done;
}
}  // namespace

TEST_F(PostgresResults, BenchesStoreWithARoleThatMayOnlyInsertAndSelect) {
    std::FILE* out = std::fopen("out.txt", "w+");
    // The owner makes the tables first: the grants below name them, and the bench role has no
    // right to create them.
    ASSERT_EQ(runResultsCommand({"migrate"}, server.conninfo, "OUTBOX.DB", out, out), 0);
    // the grants of the README, by the owner
    ASSERT_TRUE(asRole(server.conninfo,
                       "CREATE ROLE gasbench_bench LOGIN; "
                       "GRANT CONNECT ON DATABASE postgres TO gasbench_bench; "
                       "GRANT USAGE ON SCHEMA public TO gasbench_bench; "
                       "GRANT SELECT, INSERT ON calibration_file, series, series_meter, series_test, test_result, "
                       "bench_key, series_setting, test_run, run_meter, result_decision, certificate_issue TO "
                       "gasbench_bench; "
                       "GRANT SELECT ON schema_version TO gasbench_bench"));
    std::string bench = server.conninfo;
    // Swaps the 10 characters of "user=bench" for the new role. The cluster was made with trust
    // authentication, so the role needs no password.
    bench.replace(bench.find("user=bench"), 10, "user=gasbench_bench");
    setResultsSettings({"BENCH-A", bench, "OUTBOX.DB"});
    EXPECT_EQ(storeSeries(sampleSeries("BENCH-A", "12059800")).outcome, StoreOutcome::stored);
    EXPECT_EQ(storeSeries(sampleSeries("BENCH-A", "12059801")).outcome, StoreOutcome::stored);
    EXPECT_EQ(runResultsCommand({"verify"}, bench, "OUTBOX.DB", out, out), 0);
    // Each statement needs more than SELECT and INSERT, or needs ownership. The two stores above
    // have already shown that the role can log in, so false here means refused.
    for (const char* sql : {"UPDATE test_result SET error = 0", "DELETE FROM series_meter", "TRUNCATE test_result",
                            "TRUNCATE series CASCADE", "DROP TRIGGER series_kept ON series", "DROP TABLE bench_key",
                            "ALTER TABLE series DISABLE TRIGGER ALL", "CREATE TABLE series_copy (id bigint)",
                            "UPDATE schema_version SET version = 1"})
        EXPECT_FALSE(asRole(bench, sql)) << sql;
    // the owner, who may drop a trigger, still meets the others
    EXPECT_FALSE(asRole(server.conninfo, "TRUNCATE series_test CASCADE"));
    // Missing privileges do not hold back an owner, so this refusal has to come from the schema
    // itself.
    EXPECT_FALSE(asRole(server.conninfo, "DELETE FROM bench_key"));
    std::fclose(out);
    EXPECT_TRUE(verifyChains(*openPostgresResults(bench, false)).problems.empty());
}
