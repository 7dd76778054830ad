#include "certificate/certificate_command.h"

#include "certificate/certificate_content.h"
#include "certificate/certificate_pdf.h"
#include "results/chain_check.h"
#include "results/results_backend.h"
#include "results/stored_values.h"

#include <cstdint>
#include <exception>
#include <optional>

namespace certificate {

namespace {
constexpr int usageError = 64, doesNotVerify = 65, noInput = 66, unavailable = 69, cannotCreate = 73, ioError = 74;

bool seriesIdFrom(const std::string& text, std::int64_t& id) {
    if (text.empty() || text.size() > 18) return false;
    for (char c : text)
        if (c < '0' || c > '9') return false;
    id = std::stoll(text);
    return id > 0;
}
}  // namespace

bool writeSeriesCertificate(const results::StoredSeries& series, const CertificateSettings& settings,
                            const std::string& path, std::string& problem) {
    // the laboratory's texts and the rule as stored with the series, not as set today
    return writeCertificatePdf(certificatePages(series, settings), settingsOfSeries(series, settings), path, problem);
}

bool seriesCertificatePdf(const results::StoredSeries& series, const CertificateSettings& settings, std::string& pdf,
                          std::string& problem) {
    return certificatePdf(certificatePages(series, settings), pdf, problem);
}

int runCertificateCommand(const std::vector<std::string>& args, const std::string& databaseSetting,
                          const std::string& testsFolder, const CertificateSettings& settings, std::FILE* out,
                          std::FILE* err) {
    std::int64_t id = 0;
    std::string output;
    bool idGiven = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        if (args[i] == "--output" && i + 1 < args.size()) {
            output = args[++i];
        } else if (!idGiven && seriesIdFrom(args[i], id)) {
            idGiven = true;
        } else {
            std::fprintf(err, "gasbench certificate: usage: gasbench certificate ID [--output FILE] "
                              "(ID as gasbench results list gives it)\n");
            return usageError;
        }
    }
    if (!idGiven) {
        std::fprintf(err, "gasbench certificate: usage: gasbench certificate ID [--output FILE]\n");
        return usageError;
    }
    std::optional<results::StoredSeries> series;
    std::vector<std::string> problems;
    try {
        auto db = results::openResultsDatabase(databaseSetting, false);
        series = db->load(id);
        if (series) problems = results::seriesProblems(*db, *series);
    } catch (const results::NoDatabase& e) {
        std::fprintf(err, "gasbench certificate: %s\n", e.what());
        return noInput;
    } catch (const results::DatabaseError& e) {
        std::fprintf(err, "gasbench certificate: %s\n", e.what());
        return e.unreachable ? unavailable : ioError;
    } catch (const std::exception& e) {
        std::fprintf(err, "gasbench certificate: %s\n", e.what());
        return ioError;
    }
    if (!series) {
        std::fprintf(err, "gasbench certificate: no stored series %lld\n", static_cast<long long>(id));
        return noInput;
    }
    if (!problems.empty()) {
        std::fprintf(err, "gasbench certificate: series %lld (bench %s, number %lld) does not verify; no certificate:\n",
                     static_cast<long long>(id), series->benchId.c_str(), static_cast<long long>(series->benchSequence));
        for (const std::string& p : problems) std::fprintf(err, "  %s\n", p.c_str());
        return doesNotVerify;
    }
    bool anyResult = false;
    for (const results::TestResult& t : series->tests)
        for (int m = 1; m <= 3; ++m) anyResult = anyResult || t.meters[m].error.has_value();
    if (!anyResult) {
        // A certificate states results: a series without one test done has none.
        std::fprintf(err, "gasbench certificate: series %lld (bench %s, number %lld) holds no test done; no certificate\n",
                     static_cast<long long>(id), series->benchId.c_str(), static_cast<long long>(series->benchSequence));
        return doesNotVerify;
    }
    if (output.empty()) {
        // The name beside the result file, from a name of F6's form only: a
        // stored text is never made into a path of its own choosing.
        if (!results::isResultFileName(series->resultFile)) {
            std::fprintf(err, "gasbench certificate: series %lld holds no result file name of eight digits; "
                              "give --output FILE\n", static_cast<long long>(id));
            return doesNotVerify;
        }
        output = testsFolder + "/" + series->resultFile + ".pdf";
    }
    std::string problem;
    if (!writeSeriesCertificate(*series, settings, output, problem)) {
        std::fprintf(err, "gasbench certificate: %s: %s\n", output.c_str(), problem.c_str());
        return cannotCreate;
    }
    std::fprintf(out, "%s\n", output.c_str());
    return 0;
}

}  // namespace certificate
