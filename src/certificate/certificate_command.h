// gasbench certificate ID [--output FILE]: the certificate of a stored
// series, read from the results database alone, without the screen and
// without the bench; and the certificate F6 writes beside the result file.
#pragma once
#include "certificate/certificate_issues.h"
#include "certificate/certificate_settings.h"
#include "results/stored_series.h"

#include <cstdio>
#include <string>
#include <vector>

namespace certificate {

// Writes the certificate of the series to path; false with the reason in
// problem.
bool writeSeriesCertificate(const results::StoredSeries& series, const CertificateSettings& settings,
                            const std::string& path, std::string& problem);
// The same certificate in memory.
bool seriesCertificatePdf(const results::StoredSeries& series, const CertificateSettings& settings, std::string& pdf,
                          std::string& problem);

// One making of the certificate of a stored series that verifies, numbered
// and noted from the certificates made of it before (certificate_issues.h),
// written to path and recorded in the results database that databaseSetting
// names; nothing is left written when it cannot be recorded. path empty:
// beside the result file (an amended one as <result file>-<meter>-A<n>.pdf);
// the path written comes back in it. Returns the exit code of the command,
// with the reason in problem.
int issueCertificate(const results::StoredSeries& series, const std::string& databaseSetting,
                     const std::string& testsFolder, const CertificateSettings& settings, const IssueRequest& request,
                     std::string& path, std::string& problem);

// args: the words after "certificate": ID [--output FILE] [--replaces NUMBER
// --reason TEXT]. The PDF goes to --output FILE, or beside the series' result
// file: <testsFolder>/<result file>.pdf. Returns the exit code: 0 written, 64
// a wrong command line (a replacement without its reason), 65 a series that
// does not verify (its hash, its signature or its place in the chain) or
// holds no test done, or a number to replace that is another series' or was
// replaced already, 66 no such series, no database yet or no certificate of
// that number, 69 the results server not reached, 73 the PDF cannot be
// written, 74 the database cannot be read or the certificate not recorded.
int runCertificateCommand(const std::vector<std::string>& args, const std::string& databaseSetting,
                          const std::string& testsFolder, const CertificateSettings& settings,
                          std::FILE* out = stdout, std::FILE* err = stderr);

}  // namespace certificate
