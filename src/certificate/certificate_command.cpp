/*
 * Makes certificate PDFs from stored series and records each issued one in the results database.
 * runCertificateCommand parses the command line, loads and checks the series, then hands it to
 * issueCertificate, which opens the database itself, plans the numbering from earlier issues,
 * writes the PDF and records it last. Checking the series is the caller's part: issueCertificate
 * takes it as already verified. The two functions that only render a series skip the numbering and
 * the record. Failures travel as an exit code together with a text in problem.
 */
#include "certificate/certificate_command.h"

#include "certificate/certificate_content.h"
#include "certificate/certificate_pdf.h"
#include "results/chain_check.h"
#include "results/results_backend.h"
#include "results/stored_values.h"

#include "platform/linux/real_clock.h"
#include "platform/platform.h"

#include <cstdint>
#include <cstdio>
#include <memory>
#include <exception>
#include <optional>

namespace certificate {

namespace {
// The values are those of the sysexits.h convention, so a calling script can tell the causes apart
// without reading the message.
constexpr int usageError = 64, doesNotVerify = 65, noInput = 66, unavailable = 69, cannotCreate = 73, ioError = 74;

// Eighteen digits at most, since 999999999999999999 still fits a signed 64-bit number and
// std::stoll then cannot throw. Signs and spaces are refused and leading zeros pass, so 007 gives
// 7. For 0 the result is false although id has been written, so id counts only after true.
bool seriesIdFrom(const std::string& text, std::int64_t& id) {
    if (text.empty() || text.size() > 18) return false;
    for (char c : text)
        if (c < '0' || c > '9') return false;
    id = std::stoll(text);
    return id > 0;
}

// The time a certificate is made: the records' clock of the bench, or the
// wall clock for a command run without the bench.
std::string nowUtc() {
    if (std::string stamp = platform::recordsUtcStamp(); !stamp.empty()) return stamp;
    platform::RealClock clock;
    return platform::utcStampOf(clock.wallClock());
}
}  // namespace

bool writeSeriesCertificate(const results::StoredSeries& series, const CertificateSettings& settings,
                            const std::string& path, std::string& problem) {
    // the laboratory's texts and the rule as stored with the series, not as set today
    return writeCertificatePdf(certificatePages(series, settings), settingsOfSeries(series, settings), path, problem);
}

// Today's settings may be passed straight through, because certificatePages itself replaces them
// with those stored with the series.
bool seriesCertificatePdf(const results::StoredSeries& series, const CertificateSettings& settings, std::string& pdf,
                          std::string& problem) {
    return certificatePdf(certificatePages(series, settings), pdf, problem);
}

// Nothing touches the disk until planMaking has accepted the request, and nothing is recorded
// until the PDF exists. Only DatabaseError is turned into an exit code here; other exceptions pass
// on to the caller.
int issueCertificate(const results::StoredSeries& series, const std::string& databaseSetting,
                     const std::string& testsFolder, const CertificateSettings& settings, const IssueRequest& request,
                     std::string& path, std::string& problem) {
    // Needed apart from the pages, which resolve the settings for themselves: the rule text for
    // planMaking and the settings for the PDF writer must come from the same stored values.
    const CertificateSettings ofSeries = settingsOfSeries(series, settings);
    std::unique_ptr<results::ResultsBackend> db;
    Making making;
    try {
        db = results::openResultsDatabase(databaseSetting, true);
        const std::vector<results::CertificateIssue> made = db->certificateIssues(series.id);
        const std::vector<results::CertificateIssue> numbered =
            request.replaces.empty() ? std::vector<results::CertificateIssue>{}
                                     : db->certificateIssuesNumbered(request.replaces);
        // The plan takes the issues already made of this series and those carrying the number to
        // be replaced; without such a number the second list is empty and no lookup is made.
        making = planMaking(series, certificatePages(series, settings), made, numbered, request, nowUtc(),
                            decisionRuleText(ofSeries.rule));
    } catch (const results::DatabaseError& e) {
        problem = e.what();
        return e.unreachable ? unavailable : ioError;
    }
    // Each refusal returns before the PDF is written, so a refused request leaves neither a file
    // nor a record.
    switch (making.refusal) {
    case IssueRefusal::none: break;
    case IssueRefusal::noReason: problem = making.problem; return usageError;
    case IssueRefusal::unknownNumber: problem = making.problem; return noInput;
    case IssueRefusal::otherSeries:
    case IssueRefusal::replacedAlready: problem = making.problem; return doesNotVerify;
    }
    // For result file 12345678, a making that amends no meter gives 12345678.pdf; amendment 1 of
    // meter 2 gives 12345678-2-A1.pdf, so the amended certificate does not overwrite the first. A
    // path given by the caller is used unchanged.
    if (path.empty())
        path = testsFolder + "/" + series.resultFile +
               (making.amendedMeter == 0 ? std::string()
                                         : "-" + std::to_string(making.amendedMeter) + "-A" +
                                               std::to_string(making.amendment)) +
               ".pdf";
    if (!writeCertificatePdf(making.pages, ofSeries, path, problem)) {
        problem = path + ": " + problem;
        return cannotCreate;
    }
    // Recording comes after the writing, so that the database never lists a certificate whose PDF
    // could not be written. The opposite failure is undone below by removing the file.
    try {
        db->recordCertificateIssues(making.issues);
    } catch (const results::DatabaseError& e) {
        // A certificate the database does not know of is not issued.
        std::remove(path.c_str());
        problem = std::string("the certificate could not be recorded, none is written: ") + e.what();
        // A refusal of the series is tested first and ends with 65; only then is an unreachable
        // server (69) told from other database errors (74).
        return e.refusesSeries ? doesNotVerify : e.unreachable ? unavailable : ioError;
    }
    return 0;
}

int runCertificateCommand(const std::vector<std::string>& args, const std::string& databaseSetting,
                          const std::string& testsFolder, const CertificateSettings& settings, std::FILE* out,
                          std::FILE* err) {
    static const char* const usage =
        "gasbench certificate: usage: gasbench certificate ID [--output FILE] [--replaces NUMBER --reason TEXT] "
        "(ID as gasbench results list gives it)\n";
    std::int64_t id = 0;
    std::string output;
    IssueRequest request;
    bool idGiven = false;
    // An option takes the next word as its value. As the last word it finds none, falls through to
    // the ID test, fails there and gives the usage text, as does a second ID. A repeated option
    // keeps its last value.
    for (std::size_t i = 0; i < args.size(); ++i) {
        if (args[i] == "--output" && i + 1 < args.size()) {
            output = args[++i];
        } else if (args[i] == "--replaces" && i + 1 < args.size() && !args[i + 1].empty()) {
            // An empty number is refused above because an empty replaces means that nothing is
            // replaced.
            request.replaces = args[++i];
        } else if (args[i] == "--reason" && i + 1 < args.size()) {
            request.reason = args[++i];
        } else if (!idGiven && seriesIdFrom(args[i], id)) {
            idGiven = true;
        } else {
            std::fputs(usage, err);
            return usageError;
        }
    }
    if (!idGiven) {
        std::fputs(usage, err);
        return usageError;
    }
    // Filled inside the try block and judged after it, so this database handle is closed before
    // issueCertificate opens its own.
    std::optional<results::StoredSeries> series;
    std::vector<std::string> problems;
    try {
        auto db = results::openResultsDatabase(databaseSetting, false);
        series = db->load(id);
        if (series) problems = results::seriesProblems(*db, *series);
    } catch (const results::NoDatabase& e) {
        // This handler stands ahead of the one for DatabaseError so that a database that does not
        // exist yet ends with 66 and not as a read error.
        std::fprintf(err, "gasbench certificate: %s\n", e.what());
        return noInput;
    } catch (const results::DatabaseError& e) {
        std::fprintf(err, "gasbench certificate: %s\n", e.what());
        return e.unreachable ? unavailable : ioError;
    } catch (const std::exception& e) {
        std::fprintf(err, "gasbench certificate: %s\n", e.what());
        return ioError;
    }
    // From here on series holds a value and may be dereferenced.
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
    // One error value, in any test and on any of the meters 1 to 3, is enough for a certificate.
    bool anyResult = false;
    for (const results::TestResult& t : series->tests)
        for (int m = 1; m <= 3; ++m) anyResult = anyResult || t.meters[m].error.has_value();
    if (!anyResult) {
        // A certificate states results: a series without one test done has none.
        std::fprintf(err, "gasbench certificate: series %lld (bench %s, number %lld) holds no test done; no certificate\n",
                     static_cast<long long>(id), series->benchId.c_str(), static_cast<long long>(series->benchSequence));
        return doesNotVerify;
    }
    // The name beside the result file (made by issueCertificate), from a name
    // of F6's form only: a stored text is never made into a path of its own
    // choosing.
    if (output.empty() && !results::isResultFileName(series->resultFile)) {
        std::fprintf(err, "gasbench certificate: series %lld holds no result file name of eight digits; "
                          "give --output FILE\n", static_cast<long long>(id));
        return doesNotVerify;
    }
    // output serves both ways: empty on entry it asks for the default name, and afterwards it
    // holds the path written, which is the only thing printed to out.
    std::string problem;
    if (const int code = issueCertificate(*series, databaseSetting, testsFolder, settings, request, output, problem);
        code != 0) {
        std::fprintf(err, "gasbench certificate: %s\n", problem.c_str());
        return code;
    }
    std::fprintf(out, "%s\n", output.c_str());
    return 0;
}

}  // namespace certificate
