// F6 into the results database: a database that cannot take the series sends
// it to the outbox, or, when even that cannot be written, the program holds
// it; the next F6 or start-up sends what waits, in order, once each.
#include "results/chain_check.h"
#include "results/results_store.h"
#include "results/series_samples.h"
#include "results/sqlite_backend.h"
#include "shell/screen_timeline.h"
#include "shell/series_at_f6.h"
#include "support/bench_folder.h"
#include "support/sim_platform.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

using namespace results;

namespace {

struct StoreAndForward : ::testing::Test {
    BenchFolder folder;
    void SetUp() override { setResultsSettings({"BENCH-A", "RESULTS.DB", "OUTBOX.DB"}); }
    void TearDown() override { sqliteTestHooks::maxPageCount = 0; }

    static std::vector<std::string> storedFiles() {
        std::vector<std::string> files;
        auto db = openSqliteResults("RESULTS.DB", false);
        for (std::int64_t id : db->chainOrder()) files.push_back(db->load(id)->resultFile);
        return files;
    }
    static std::size_t waiting() { return seriesInOutbox("OUTBOX.DB").size(); }
    static bool chainsIntact() { return verifyChains(*openSqliteResults("RESULTS.DB", false)).problems.empty(); }
    // A series whose uid sorts before those made earlier: an outbox sent in
    // the order of its uids, not of F6, would send it too soon.
    static StoredSeries madeAfter(const std::string& file, int earlier) {
        StoredSeries s = sampleSeries("BENCH-A", file);
        s.uid = std::string(32, "fedcba9876543210"[earlier]);
        return s;
    }
};

}  // namespace

TEST_F(StoreAndForward, StoredAtOnceWhenTheDatabaseTakesIt) {
    StoreReport r = storeSeries(sampleSeries("BENCH-A", "12059800"));
    EXPECT_EQ(r.outcome, StoreOutcome::stored);
    EXPECT_GT(r.id, 0);
    EXPECT_EQ(storedFiles(), std::vector<std::string>{"12059800"});
    EXPECT_FALSE(std::filesystem::exists("OUTBOX.DB"));
}

TEST_F(StoreAndForward, AReadOnlyDatabaseSendsTheSeriesToTheOutboxUntilItIsWritableAgain) {
    storeSeries(sampleSeries("BENCH-A", "12059800"));
    ::chmod("RESULTS.DB", 0444);
    StoreReport r = storeSeries(sampleSeries("BENCH-A", "12059801"));
    EXPECT_EQ(r.outcome, StoreOutcome::inOutbox);
    EXPECT_FALSE(r.unreachable);
    EXPECT_FALSE(r.problem.empty());
    EXPECT_EQ(waiting(), 1u);
    EXPECT_EQ(forwardWaitingSeries(), 0u);  // still read-only: it waits on
    EXPECT_EQ(waiting(), 1u);

    ::chmod("RESULTS.DB", 0644);
    r = storeSeries(sampleSeries("BENCH-A", "12059802"));
    EXPECT_EQ(r.outcome, StoreOutcome::stored);
    EXPECT_EQ(r.forwarded, 1u);
    EXPECT_EQ(waiting(), 0u);
    EXPECT_EQ(storedFiles(), (std::vector<std::string>{"12059800", "12059801", "12059802"}));  // the order of F6
    EXPECT_TRUE(chainsIntact());
}

TEST_F(StoreAndForward, AtStartUpWhatWaitsIsSentOnce) {
    writeBytes("RESULTS.DB", FileBytes(4096, 0x5A));  // no database at all
    EXPECT_EQ(storeSeries(madeAfter("12059800", 0)).outcome, StoreOutcome::inOutbox);
    EXPECT_EQ(storeSeries(madeAfter("12059801", 1)).outcome, StoreOutcome::inOutbox);
    EXPECT_EQ(storeSeries(madeAfter("12059802", 2)).outcome, StoreOutcome::inOutbox);
    std::filesystem::remove("RESULTS.DB");  // replaced by the laboratory
    EXPECT_EQ(forwardWaitingSeries(), 3u);
    EXPECT_EQ(forwardWaitingSeries(), 0u);
    EXPECT_EQ(storedFiles(), (std::vector<std::string>{"12059800", "12059801", "12059802"}));  // the order of F6
    EXPECT_TRUE(chainsIntact());
}

// The outbox carries the whole series: every run with what it observed and
// the leakage test arrive as they were made at F6.
TEST_F(StoreAndForward, AForwardedSeriesArrivesWithItsRunsAndLeakageTest) {
    StoredSeries made = sampleSeries("BENCH-A", "12059800");
    putInOutbox("OUTBOX.DB", made);
    EXPECT_EQ(seriesInOutbox("OUTBOX.DB").at(0).tests.at(0).runs, made.tests.at(0).runs);
    EXPECT_EQ(forwardWaitingSeries(), 1u);
    auto db = openSqliteResults("RESULTS.DB", false);
    std::optional<StoredSeries> back = db->load(db->chainOrder().at(0));
    ASSERT_TRUE(back.has_value());
    ASSERT_EQ(back->tests.size(), made.tests.size());
    for (std::size_t t = 0; t < made.tests.size(); ++t) EXPECT_EQ(back->tests[t].runs, made.tests[t].runs);
    EXPECT_EQ(back->tests[0].runs.size(), 2u);
    EXPECT_EQ(back->leakage, made.leakage);
    EXPECT_TRUE(chainsIntact());
}

TEST_F(StoreAndForward, ASeriesLeftInTheOutboxAfterItWasStoredIsNotStoredAgain) {
    StoredSeries s = sampleSeries("BENCH-A", "12059800");
    putInOutbox("OUTBOX.DB", s);
    StoredSeries copy = s;
    openSqliteResults("RESULTS.DB", true)->append(copy);  // committed, then the removal did not happen
    EXPECT_EQ(forwardWaitingSeries(), 1u);
    EXPECT_EQ(waiting(), 0u);
    EXPECT_EQ(storedFiles(), std::vector<std::string>{"12059800"});
}

TEST_F(StoreAndForward, WithTheDiskFullTheProgramHoldsTheSeriesUntilTheNextF6) {
    sqliteTestHooks::maxPageCount = 1;  // every file full: the database and the outbox
    StoreReport r = storeSeries(sampleSeries("BENCH-A", "12059800"));
    EXPECT_EQ(r.outcome, StoreOutcome::heldInMemory);
    EXPECT_EQ(storeSeries(sampleSeries("BENCH-A", "12059801")).outcome, StoreOutcome::heldInMemory);
    EXPECT_EQ(seriesHeldInMemory(), 2u);
    EXPECT_EQ(forwardWaitingSeries(), 0u);
    EXPECT_EQ(seriesHeldInMemory(), 2u);

    sqliteTestHooks::maxPageCount = 0;  // room again
    r = storeSeries(sampleSeries("BENCH-A", "12059802"));
    EXPECT_EQ(r.outcome, StoreOutcome::stored);
    EXPECT_EQ(seriesHeldInMemory(), 0u);
    EXPECT_EQ(waiting(), 0u);
    EXPECT_EQ(storedFiles(), (std::vector<std::string>{"12059800", "12059801", "12059802"}));
    EXPECT_TRUE(chainsIntact());
}

TEST_F(StoreAndForward, TheOperatorIsToldInABoxAndTheScreenComesBack) {
    SimPlatform sim;
    platform::textBackground(platform::blue);
    platform::clrScr();
    const auto before = platform::video().bytes;
    writeBytes("RESULTS.DB", FileBytes(4096, 0x5A));  // no database at all
    ScreenTimeline timeline(sim.clock);
    std::vector<std::string> lines;
    int warningColour = 0;
    timeline.at(1000000, [&] {
        for (int line = 14; line <= 17; ++line) lines.push_back(textAt(23, line, 30));
        warningColour = platform::screenAttr(37, 11);
    });
    recordSeriesAtF6(*benchAfterTests(), "12059800");
    EXPECT_EQ(lines, (std::vector<std::string>{"RESULTS DATABASE NOT WRITTEN. ", "THE SERIES WAITS IN THE OUTBOX",
                                               "AND IS SENT AT THE NEXT F6    ", "OR AT THE NEXT START.         "}));
    EXPECT_EQ(warningColour & 0x8F, platform::red | platform::blinkBit);
    ASSERT_FALSE(sim.speaker.tones.empty());
    EXPECT_EQ(sim.speaker.tones[0].hz, 700);
    EXPECT_EQ(sim.speaker.tones[0].durationUs, 500000);
    EXPECT_NEAR(sim.seconds(), 5.5, 0.01);
    EXPECT_EQ(platform::video().bytes, before);
    EXPECT_EQ(waiting(), 1u);
}
