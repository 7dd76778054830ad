// The certificate as a PDF file: one A4 page per meter, drawn with Cairo and
// the text set with Pango in the DejaVu fonts.
#pragma once
#include "certificate/certificate_content.h"

#include <string>
#include <vector>

namespace certificate {

// Writes the pages to path; false with the reason in problem when the file
// cannot be written.
bool writeCertificatePdf(const std::vector<CertificatePage>& pages, const CertificateSettings& settings,
                         const std::string& path, std::string& problem);

}  // namespace certificate
