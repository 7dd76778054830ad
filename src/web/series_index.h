// What the series list of the web view filters and pages: every stored
// series' summary with its verdict, kept in the server's memory. A stored
// series never changes, so each is loaded once; a new one is found by the
// next listing. The chains are checked again, off the request, whenever the
// number of series has changed.
#pragma once
#include "results/chain_check.h"
#include "results/results_backend.h"

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace web {

// Of a whole series: FAIL when a meter failed a test, PASS when none failed
// and one passed, NO RESULT otherwise.
std::string seriesVerdict(const results::StoredSeries& s);

struct IndexedSeries {
    results::SeriesSummary summary;
    std::string verdict;
};

struct ListFilter {
    std::string bench, serial, from, to, verdict;  // empty: any; dates "YYYY-MM-DD" of the UTC day stored
};

struct ListPage {
    std::vector<IndexedSeries> rows;  // newest first
    std::size_t matching = 0, total = 0;
    std::vector<std::string> benches;
};

struct ChainState {
    bool checked = false;
    std::size_t seriesChecked = 0;
    results::ChainCheck check;
    std::string problem;  // the check could not be made
};

class SeriesIndex {
public:
    using OpenDatabase = std::function<std::unique_ptr<results::ResultsBackend>()>;
    explicit SeriesIndex(OpenDatabase open);
    ~SeriesIndex();

    // Brings the index up to the database (db: a connection of the caller).
    void refresh(results::ResultsBackend& db);
    ListPage page(const ListFilter& filter, std::size_t first, std::size_t count);
    std::vector<IndexedSeries> ofSerial(const std::string& serial);  // oldest first
    ChainState chains();

private:
    void checkChains();
    OpenDatabase open_;
    std::mutex mutex_;
    std::map<std::int64_t, IndexedSeries> series_;
    std::vector<const IndexedSeries*> newestFirst_;
    ChainState chains_;
    bool checkWanted_ = false, stop_ = false;
    std::condition_variable wake_;
    std::thread checker_;
};

std::string trimmed(const std::string& text);

}  // namespace web
