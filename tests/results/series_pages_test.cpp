// Many series read a page at a time while the caller works on the page
// before: the pages in order, the next read under way during the work, an
// error of either side thrown to the caller with no read left running; and
// the chain check over pages: a break on the second page and a series gone
// between the two reads found where they are.
#include "results/bench_key.h"
#include "results/canonical_form.h"
#include "results/chain_check.h"
#include "results/series_pages.h"
#include "results/series_samples.h"
#include "support/bench_folder.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <numeric>
#include <stdexcept>

using namespace results;

namespace {

// The series of a chain held in memory; reads may be made to fail or to
// leave one series out, and they are counted.
class PagedSeries : public ResultsBackend {
public:
    std::map<std::int64_t, StoredSeries> series;
    std::int64_t goneBetweenReads = 0;  // listed in the chain order, not found when read
    std::size_t failingRead = 0;        // 1, 2, ...: that read throws; 0: none
    std::mutex lock;
    std::condition_variable changed;
    std::vector<std::vector<std::int64_t>> reads;
    bool reading = false;

    std::vector<StoredSeries> loadMany(const std::vector<std::int64_t>& ids) override {
        {
            std::lock_guard<std::mutex> hold(lock);
            reads.push_back(ids);
            reading = true;
        }
        changed.notify_all();
        std::vector<StoredSeries> out;
        for (std::int64_t id : ids)
            if (id != goneBetweenReads && series.count(id)) out.push_back(series.at(id));
        std::lock_guard<std::mutex> hold(lock);
        reading = false;
        if (reads.size() == failingRead) throw DatabaseError("results server: the connection was lost");
        return out;
    }
    std::vector<std::int64_t> chainOrder() override {
        std::vector<std::int64_t> ids;
        for (const auto& [id, s] : series) ids.push_back(id);
        return ids;
    }
    std::vector<BenchPublicKey> benchKeys() override { return {{"BENCH-P", 1, benchKey().publicHex}}; }
    // Waits until that many reads have begun; false when they do not come
    // (the next page not read during the work would otherwise hang the test).
    bool readsBegun(std::size_t n) {
        std::unique_lock<std::mutex> hold(lock);
        return changed.wait_for(hold, std::chrono::seconds(60), [&] { return reads.size() >= n; });
    }

    std::int64_t append(StoredSeries&) override { return 0; }
    std::vector<SeriesSummary> list(const SeriesFilter&) override { return {}; }
    std::optional<StoredSeries> load(std::int64_t) override { return std::nullopt; }
    std::vector<CertificateIssue> certificateIssues(std::int64_t) override { return {}; }
    std::vector<CertificateIssue> certificateIssuesNumbered(const std::string&) override { return {}; }
    void recordCertificateIssues(std::vector<CertificateIssue>&) override {}
};

// A chain of n series of one bench, hashed and signed as appended.
void fillChain(PagedSeries& db, int n) {
    std::string previous = firstPreviousHash;
    for (int number = 1; number <= n; ++number) {
        StoredSeries s = sampleSeries("BENCH-P", std::to_string(12000000 + number));
        s.id = 100 + number;
        s.benchSequence = number;
        s.previousHash = previous;
        s.hash = chainHash(s);
        s.signature = signatureHex(benchKey(), s.hash);
        previous = s.hash;
        db.series[s.id] = s;
    }
}

std::vector<std::int64_t> idsFrom(std::int64_t first, std::size_t n) {
    std::vector<std::int64_t> ids(n);
    std::iota(ids.begin(), ids.end(), first);
    return ids;
}

}  // namespace

TEST(SeriesPages, PagesComeInOrderAndTheNextIsReadDuringTheWork) {
    BenchFolder folder;
    PagedSeries db;
    for (std::int64_t id = 1; id <= 1201; ++id) db.series[id].id = id;
    const std::vector<std::int64_t> ids = idsFrom(1, 1201);
    std::vector<std::size_t> firsts;
    std::vector<std::int64_t> seen;
    forEachPageOfSeries(db, ids, [&](std::vector<StoredSeries>& page, std::size_t first) {
        firsts.push_back(first);
        for (const StoredSeries& s : page) seen.push_back(s.id);
        // the next page's read has begun before this work ends
        if (first + seriesPerPage < ids.size()) EXPECT_TRUE(db.readsBegun(firsts.size() + 1));
    });
    EXPECT_EQ(firsts, (std::vector<std::size_t>{0, 500, 1000}));
    EXPECT_EQ(seen, ids);
    ASSERT_EQ(db.reads.size(), 3u);
    EXPECT_EQ(db.reads[0], idsFrom(1, 500));
    EXPECT_EQ(db.reads[1], idsFrom(501, 500));
    EXPECT_EQ(db.reads[2], idsFrom(1001, 201));
    std::size_t calls = 0;
    forEachPageOfSeries(db, {}, [&](std::vector<StoredSeries>&, std::size_t) { ++calls; });
    EXPECT_EQ(calls, 0u);
}

TEST(SeriesPages, AnErrorOfEitherSideReachesTheCallerWithNoReadLeftRunning) {
    BenchFolder folder;
    const std::vector<std::int64_t> ids = idsFrom(1, 1600);
    struct Case {
        std::size_t failingRead, failingUse;  // 1, 2, ...; 0 none
        std::size_t pagesUsed;
        bool databaseError;
    };
    for (const Case& c : {Case{3, 0, 2, true}, Case{1, 0, 0, true}, Case{0, 2, 2, false}}) {
        PagedSeries db;
        for (std::int64_t id : ids) db.series[id].id = id;
        db.failingRead = c.failingRead;
        std::size_t used = 0;
        auto work = [&](std::vector<StoredSeries>&, std::size_t) {
            if (++used == c.failingUse) throw std::runtime_error("the output could not be written");
        };
        if (c.databaseError) EXPECT_THROW(forEachPageOfSeries(db, ids, work), DatabaseError);
        else EXPECT_THROW(forEachPageOfSeries(db, ids, work), std::runtime_error);
        EXPECT_EQ(used, c.pagesUsed) << "read " << c.failingRead << ", use " << c.failingUse;
        EXPECT_FALSE(db.reading);  // the read under way when the work failed was waited for
    }
}

TEST(SeriesPages, TheChainCheckFindsEachBreakOnThePageItIsOn) {
    BenchFolder folder;
    PagedSeries db;
    fillChain(db, 1201);
    ChainCheck check = verifyChains(db);
    EXPECT_TRUE(check.problems.empty());
    EXPECT_EQ(check.series, 1201u);
    ASSERT_EQ(check.benches.size(), 1u);
    EXPECT_EQ(check.benches[0].number, 1201);
    EXPECT_EQ(check.benches[0].hash, db.series.at(1301).hash);

    db.series.at(800).tests[0].meters[1].error = 0.5;  // number 700, on the second page
    db.goneBetweenReads = 1201;                         // number 1101, on the third
    db.reads.clear();
    check = verifyChains(db);
    EXPECT_EQ(db.reads.size(), 3u);
    EXPECT_EQ(check.series, 1200u);
    ASSERT_EQ(check.problems.size(), 2u);
    EXPECT_EQ(check.problems[0].benchSequence, 700);
    EXPECT_EQ(check.problems[0].what, "its stored content does not give its hash (changed after it was stored)");
    EXPECT_EQ(check.problems[1].benchSequence, 1102);
    EXPECT_EQ(check.problems[1].what, "number 1102 follows number 1100: a series is missing");
}
