#include "results/series_pages.h"

#include <algorithm>
#include <future>

namespace results {

void forEachPageOfSeries(ResultsBackend& db, const std::vector<std::int64_t>& ids,
                         const std::function<void(std::vector<StoredSeries>& page, std::size_t first)>& use) {
    auto read = [&db, &ids](std::size_t first) {
        const auto from = ids.begin() + static_cast<std::ptrdiff_t>(first);
        return db.loadMany(std::vector<std::int64_t>(from, from + static_cast<std::ptrdiff_t>(
                                                                      std::min(seriesPerPage, ids.size() - first))));
    };
    std::future<std::vector<StoredSeries>> next;
    for (std::size_t first = 0; first < ids.size(); first += seriesPerPage) {
        std::vector<StoredSeries> page = first == 0 ? read(0) : next.get();
        // Should use throw, the future's destructor waits for the read:
        // the database is never left to a thread still reading.
        if (first + seriesPerPage < ids.size()) next = std::async(std::launch::async, read, first + seriesPerPage);
        use(page, first);
    }
}

}  // namespace results
