#include "certificate/certificate_at_f6.h"

#include "certificate/certificate_command.h"
#include "platform/platform.h"
#include "results/results_backend.h"
#include "results/results_store.h"

#include <optional>

namespace certificate {

namespace {
CertificateSettings settingsInForce;
}  // namespace

void setCertificateSettings(const CertificateSettings& settings) { settingsInForce = settings; }
const CertificateSettings& certificateSettings() { return settingsInForce; }

std::optional<CertificateNotWritten> writeCertificateAtF6(const results::StoredSeries& made) {
    if (!settingsInForce.atF6) return std::nullopt;
    std::optional<results::StoredSeries> series;
    if (made.id > 0) {
        try {
            series = results::loadSeries(made.id, results::resultsSettings().database);
        } catch (const std::exception&) {
            // read back failed: the series as it was made is the same record
        }
    }
    if (!series) series = made;
    const std::string path = platform::current().testsFolder + "/" + made.resultFile + ".pdf";
    std::string problem;
    if (writeSeriesCertificate(*series, settingsInForce, path, problem)) return std::nullopt;
    return CertificateNotWritten{path, problem};
}

}  // namespace certificate
