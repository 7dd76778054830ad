// The canonical form of a stored series: every field in one fixed order, as
// "name=length:value" lines, numbers in their shortest exact decimal form.
// The chain hash is taken over it, and the outbox keeps a waiting series in
// it; one walk of the fields serves both the writing and the reading.
#pragma once
#include "results/stored_series.h"

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

namespace results {

// The form holds everything but the id, the hash and the calibration
// contents (their SHA-256 stands for them).
std::string canonicalForm(const StoredSeries& series);
// Reads a canonical form back; throws std::runtime_error on a damaged one.
StoredSeries seriesFromCanonicalForm(const std::string& form);

std::string sha256Hex(const std::string& bytes);
std::string sha256Hex(const std::vector<std::uint8_t>& bytes);
// SHA-256 of the canonical form: with previousHash in it, each series seals
// the one before it on the same bench.
std::string chainHash(const StoredSeries& series);
// 32 hex digits from the system's random source.
std::string newSeriesUid();

extern const std::string firstPreviousHash;  // 64 zeros: the first series of a bench

// Shortest decimal text that reads back as exactly the same double.
std::string exactNumber(double v);
bool readExactNumber(const std::string& text, double& v);

}  // namespace results
