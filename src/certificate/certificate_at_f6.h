// The certificate F6 writes beside the result file it stored, from the
// series as the results database keeps it.
#pragma once
#include "certificate/certificate_settings.h"
#include "results/stored_series.h"

#include <optional>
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

}  // namespace certificate
