#include "certificate/certificate_at_f6.h"

#include "certificate/certificate_command.h"
#include "platform/platform.h"
#include "results/chain_check.h"
#include "results/results_backend.h"
#include "results/results_store.h"

#include <optional>

namespace certificate {

namespace {
CertificateSettings settingsInForce;
}  // namespace

// What the certificate is made from is stored with each series from now on,
// so that one made later shows the same.
void setCertificateSettings(const CertificateSettings& settings) {
    settingsInForce = settings;
    results::setSettingsStoredWithSeries(settingsToStore(settings));
}
const CertificateSettings& certificateSettings() { return settingsInForce; }

std::optional<CertificateNotWritten> writeCertificateAtF6(const results::StoredSeries& made) {
    if (!settingsInForce.atF6) return std::nullopt;
    const std::string path = platform::current().testsFolder + "/" + made.resultFile + ".pdf";
    // A certificate cites the series' place in its bench's chain: one that
    // waits in the outbox has none yet (the box of F6 has said it waits);
    // gasbench certificate makes it once it is stored.
    if (made.id <= 0) return std::nullopt;
    std::optional<results::StoredSeries> series;
    std::string problem;
    try {
        auto db = results::openResultsDatabase(results::resultsSettings().database, false);
        series = db->load(made.id);
        if (!series) problem = "the series is not in the database";
        else if (std::vector<std::string> p = results::seriesProblems(*db, *series); !p.empty())
            problem = "the series does not verify: " + p.front();
    } catch (const std::exception& e) {
        problem = e.what();
    }
    std::string written = path;
    if (problem.empty() && issueCertificate(*series, results::resultsSettings().database,
                                            platform::current().testsFolder, settingsInForce, {}, written,
                                            problem) == 0)
        return std::nullopt;
    return CertificateNotWritten{path, problem};
}

}  // namespace certificate
