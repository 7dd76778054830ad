// The check of every bench's chain: each series must give its own hash from
// its stored content, carry the signature of that hash by its bench's key,
// follow the series before it on its bench (number and previous hash), and
// find its calibration files with the contents their SHA-256 names. Every
// break is reported, not only the first of a bench. An anchor (the heads
// printed earlier by `results anchor` and kept elsewhere) finds a chain cut
// short or replaced.
#pragma once
#include "results/results_backend.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace results {

struct ChainProblem {
    std::int64_t id = 0;  // 0: no stored series (a missing one, or an anchor not reached)
    std::string benchId;
    std::int64_t benchSequence = 0;
    std::string resultFile, storedAtUtc;
    std::string what;
};

struct BenchHead {
    std::string benchId;
    std::int64_t series = 0;    // how many series the bench's chain holds
    std::int64_t number = 0;    // the number of its last series
    std::string hash;           // the hash of its last series
    std::string publicKey;      // the key in force at its last series
};

struct ChainCheck {
    std::size_t series = 0;
    std::vector<BenchHead> benches;
    std::vector<ChainProblem> problems;
};

// One line of an anchor file: "bench ID NUMBER HASH PUBLICKEY".
struct Anchor {
    std::string benchId;
    std::int64_t number = 0;
    std::string hash, publicKey;
};
std::string anchorLine(const BenchHead& head);
// Throws std::runtime_error naming the line that is not an anchor.
std::vector<Anchor> readAnchors(const std::string& text);

ChainCheck verifyChains(ResultsBackend& db, const std::vector<Anchor>& anchors = {});

// The problems of one series and of the chain up to it on its bench: what
// must be empty before a certificate is made from it.
std::vector<std::string> seriesProblems(ResultsBackend& db, const StoredSeries& series);

}  // namespace results
