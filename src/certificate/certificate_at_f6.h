// The certificate F6 writes beside the result file it stored, from the
// series as the results database keeps it.
#pragma once
#include "certificate/certificate_settings.h"
#include "results/stored_series.h"

#include <cstdint>
#include <optional>
#include <vector>
#include <string>

namespace certificate {

void setCertificateSettings(const CertificateSettings& settings);
const CertificateSettings& certificateSettings();

// <tests folder>/<result file>.pdf when certificate = 1, from the series as
// the database keeps it, once it verifies; a series waiting in the outbox
// gets none yet (gasbench certificate makes it once it is stored). A PDF that cannot be written gives the file and
// the reason, for the box of F6; F6 goes on.
struct CertificateNotWritten {
    std::string path, problem;
};
std::optional<CertificateNotWritten> writeCertificateAtF6(const results::StoredSeries& series);

// The certificates of series that waited in the outbox and are stored now
// (at start-up or at an F6), as F6 would have written them, each once: a
// series that has one already, holds no test done or has no result file name
// gets none here. Those that could not be written (a series that does not
// verify among them) come back.
std::vector<CertificateNotWritten> writeCertificatesOfForwarded(const std::vector<std::int64_t>& ids);

}  // namespace certificate
