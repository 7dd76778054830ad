// gasbench certificate ID [--output FILE]: the certificate of a stored
// series, read from the results database alone, without the screen and
// without the bench; and the certificate F6 writes beside the result file.
#pragma once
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

// args: the words after "certificate". The PDF goes to --output FILE, or
// beside the series' result file: <testsFolder>/<result file>.pdf. Returns
// the exit code: 0 written, 64 a wrong command line, 65 a series that does not
// verify (its hash, its signature or its place in the chain), 66 no such series or no
// database yet, 69 the results server not reached, 73 the PDF cannot be
// written, 74 the database cannot be read.
int runCertificateCommand(const std::vector<std::string>& args, const std::string& databaseSetting,
                          const std::string& testsFolder, const CertificateSettings& settings,
                          std::FILE* out = stdout, std::FILE* err = stderr);

}  // namespace certificate
