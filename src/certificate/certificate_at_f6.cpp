#include "certificate/certificate_at_f6.h"

#include "certificate/certificate_command.h"
#include "platform/platform.h"
#include "results/chain_check.h"
#include "results/results_backend.h"
#include "results/results_store.h"
#include "results/stored_values.h"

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

std::vector<CertificateNotWritten> writeCertificatesOfForwarded(const std::vector<std::int64_t>& ids) {
    std::vector<CertificateNotWritten> notWritten;
    if (!settingsInForce.atF6 || ids.empty()) return notWritten;
    std::vector<results::StoredSeries> stored;
    try {
        auto db = results::openResultsDatabase(results::resultsSettings().database, false);
        for (results::StoredSeries& s : db->loadMany(ids)) {
            // once: a series stored before and left in the outbox may have its certificate already
            if (!db->certificateIssues(s.id).empty()) continue;
            bool anyResult = false;
            for (const results::TestResult& t : s.tests)
                for (int m = 1; m <= 3; ++m) anyResult = anyResult || t.meters[m].error.has_value();
            if (!anyResult || !results::isResultFileName(s.resultFile)) continue;  // no certificate to make
            if (std::vector<std::string> p = results::seriesProblems(*db, s); !p.empty()) {
                notWritten.push_back({s.resultFile + ".pdf", "the series does not verify: " + p.front()});
                continue;
            }
            stored.push_back(std::move(s));
        }
    } catch (const std::exception& e) {
        notWritten.push_back({"", e.what()});
        return notWritten;
    }
    for (const results::StoredSeries& s : stored) {
        std::string path = platform::current().testsFolder + "/" + s.resultFile + ".pdf", problem;
        if (issueCertificate(s, results::resultsSettings().database, platform::current().testsFolder, settingsInForce,
                             {}, path, problem) != 0)
            notWritten.push_back({path, problem});
    }
    return notWritten;
}

}  // namespace certificate
