// The certificates made of stored series, as the database keeps them: every
// making is a row of its own, never changed. A certificate made again keeps
// the number of the one it copies; an amended one has a number of its own
// and names the one it replaces, with the reason.
#pragma once
#include <cstdint>
#include <string>

namespace results {

struct CertificateIssue {
    std::int64_t id = 0;        // given by the database, in the order made
    std::string number;         // "BENCH-A/17-2"; amended "BENCH-A/17-2-A1"
    std::int64_t seriesId = 0;  // the series it states
    int meter = 0;              // 1..3: the meter of the series it is the certificate of
    std::string issuedAtUtc;    // "2026-12-25T11:20:00Z"
    std::string replaces;       // the number of the certificate it replaces; empty: none
    std::string reason;         // why it replaces that one
    std::string rule;           // the decision rule it was made with, "simple" or "guarded"
    bool operator==(const CertificateIssue&) const = default;
};

}  // namespace results
