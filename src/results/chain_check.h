// The check of every bench's chain: each series must give its own hash from
// its stored content, follow the series before it on its bench (sequence and
// previous hash), and find its calibration files with the contents their
// SHA-256 names.
#pragma once
#include "results/results_backend.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace results {

struct ChainProblem {
    std::int64_t id = 0;
    std::string benchId;
    std::int64_t benchSequence = 0;
    std::string resultFile, storedAtUtc;
    std::string what;
};

struct BenchHead {
    std::string benchId;
    std::int64_t series = 0;  // how many series the bench's chain holds
    std::string hash;         // the hash of its last series
};

struct ChainCheck {
    std::size_t series = 0;
    std::vector<BenchHead> benches;
    std::vector<ChainProblem> problems;  // the first series that does not match, per bench
};

ChainCheck verifyChains(ResultsBackend& db);

}  // namespace results
