// Many stored series read a page of a few hundred at a time, the next page
// read on a thread of its own while the caller works on the one before
// (a check, a CSV): the reading and the work overlap.
#pragma once
#include "results/results_backend.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

namespace results {

constexpr std::size_t seriesPerPage = 500;

// use(page, first): the series of ids[first ...] in the order asked (one
// gone between the reads left out). use must not touch the database, which
// is reading the next page meanwhile. An error of a read is thrown here.
void forEachPageOfSeries(ResultsBackend& db, const std::vector<std::int64_t>& ids,
                         const std::function<void(std::vector<StoredSeries>& page, std::size_t first)>& use);

}  // namespace results
