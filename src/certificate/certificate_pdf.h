// The certificate as a PDF file: a certificate of two A4 pages per meter,
// drawn with Cairo and the text set with Pango in the DejaVu fonts.
#pragma once
#include "certificate/certificate_content.h"
#include "certificate/page_text.h"

#include <string>
#include <vector>

namespace certificate {

constexpr double certificatePageWidth = 595.28, certificatePageHeight = 841.89;  // A4, points

// The pages of each meter's certificate, counted within it.
int pagesPerCertificate();

// Draws page pageOfCertificate (1..pagesPerCertificate()) of a meter's
// certificate on a page of A4 in points (any surface: the PDF, or an image
// scaled to it).
void drawCertificatePage(Canvas& canvas, const CertificatePage& page, int pageOfCertificate);

// Writes the certificate of each page given (each meter's) to path; false
// with the reason in problem when the file cannot be written. Everything it
// shows is in the pages: the settings are not read.
bool writeCertificatePdf(const std::vector<CertificatePage>& pages, const CertificateSettings& settings,
                         const std::string& path, std::string& problem);
// The same document in memory (the web view sends it without a file).
bool certificatePdf(const std::vector<CertificatePage>& pages, std::string& pdf, std::string& problem);

}  // namespace certificate
