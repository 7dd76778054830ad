#include "certificate/certificate_at_f6.h"

#include "certificate/certificate_command.h"
#include "platform/platform.h"
#include "results/results_backend.h"
#include "results/results_store.h"
#include "shell/notice_box.h"

#include <optional>

namespace certificate {

namespace {
CertificateSettings settingsInForce;

// The reason cut to the box's width.
std::string boxLine(const std::string& text) { return text.size() > 37 ? text.substr(0, 37) : text; }
}  // namespace

void setCertificateSettings(const CertificateSettings& settings) { settingsInForce = settings; }
const CertificateSettings& certificateSettings() { return settingsInForce; }

void writeCertificateAtF6(const results::StoredSeries& made) {
    if (!settingsInForce.atF6) return;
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
    if (writeSeriesCertificate(*series, settingsInForce, path, problem)) return;
    showNotice("CERTIFICATE NOT WRITTEN", {boxLine(path), boxLine(problem), "THE RESULTS ARE STORED;",
                                          "gasbench certificate MAKES IT LATER."});
}

}  // namespace certificate
