#include "certificate/certificate_pdf.h"

#include "certificate/error_curve.h"
#include "certificate/page_text.h"
#include "platform/whole_file.h"

#include <cairo-pdf.h>
#include <algorithm>
#include <cstdio>
#include <utility>
#include <string>

namespace certificate {

namespace {

constexpr double pageWidth = certificatePageWidth, pageHeight = certificatePageHeight;
constexpr double margin = 48;

std::string fixed(double v, int decimals) {
    char text[32];
    std::snprintf(text, sizeof text, "%.*f", decimals, v);
    std::string s = text;
    if (s[0] == '-' && s.find_first_not_of("-0.") == std::string::npos) s.erase(0, 1);
    return s;
}

constexpr double bodyBottom = pageHeight - margin;  // the footer lies below
constexpr double fullWidth = pageWidth - 2 * margin;

TextStyle styled(double size, bool bold = false, Align align = Align::left) {
    TextStyle t;
    t.size = size;
    t.bold = bold;
    t.align = align;
    return t;
}

// A text that may wrap at the width given, and may run down to the foot of
// the page; returns the height it took.
double paragraph(Canvas& c, double x, double y, double width, const std::string& text, const TextStyle& style) {
    return drawText(c, {x, y, x + width, bodyBottom}, text, style, true);
}

struct Table {
    Canvas& canvas;
    std::vector<double> columns;  // left edge of each column
    double y;
    double rowHeight = 13;

    void row(const std::vector<std::string>& cells, bool bold = false) {
        const TextStyle style = styled(8, bold);
        for (std::size_t i = 0; i < cells.size() && i < columns.size(); ++i) {
            const double right = i + 1 < columns.size() ? columns[i + 1] - 3 : pageWidth - margin;
            drawText(canvas, {columns[i], y, right, y + rowHeight}, cells[i], style);
        }
        y += rowHeight;
    }
    void rule() {
        cairo_t* cr = canvas.cr;
        cairo_set_source_rgb(cr, 0.5, 0.5, 0.5);
        cairo_set_line_width(cr, 0.5);
        cairo_move_to(cr, columns.front(), y - 2);
        cairo_line_to(cr, pageWidth - margin, y - 2);
        cairo_stroke(cr);
    }
};

// A name and its value beside it, the value wrapping within its width;
// returns where the next one goes.
double field(Canvas& c, double x, double y, const std::string& name, const std::string& value,
             double valueWidth = 150) {
    TextStyle nameStyle = styled(8);
    nameStyle.red = nameStyle.green = nameStyle.blue = 0.35;
    drawText(c, {x, y, x + 90, y + 12}, name, nameStyle);
    const double h = drawText(c, {x + 92, y, x + 92 + valueWidth, bodyBottom}, value.empty() ? "-" : value, styled(8), true);
    return y + std::max(12.0, h + 2);
}

void rule(cairo_t* cr, double y, double width) {
    cairo_set_source_rgb(cr, 0, 0, 0);
    cairo_set_line_width(cr, width);
    cairo_move_to(cr, margin, y);
    cairo_line_to(cr, pageWidth - margin, y);
    cairo_stroke(cr);
}

// The head of each page: the laboratory on the left, the certificate and
// its number on the right. Returns where the page's body starts.
double drawHead(Canvas& c, const CertificatePage& page) {
    const double split = pageWidth - margin - 200;
    double y = margin;
    y += paragraph(c, margin, y, split - 12 - margin, page.laboratoryName, styled(15, true));
    if (!page.laboratoryAddress.empty()) y += paragraph(c, margin, y, split - 12 - margin, page.laboratoryAddress, styled(8));
    drawText(c, {split, margin, pageWidth - margin, margin + 17}, "CALIBRATION CERTIFICATE", styled(12, true, Align::right));
    drawText(c, {split, margin + 18, pageWidth - margin, margin + 31}, "No. " + page.number, styled(9, false, Align::right));
    y = std::max(y, margin + 36) + 6;
    rule(c.cr, y, 1);
    return y + 8;
}

void drawFirstPage(Canvas& c, const CertificatePage& page, double y) {
    const TextStyle section = styled(9, true), small = styled(8);
    // The customer and the meter on the left, the calibration on the right.
    const double right = pageWidth / 2 + 10;
    double yl = y, yr = y;
    drawText(c, {margin, yl, right - 12, yl + 12}, "Customer", section);
    yl += 14;
    yl = field(c, margin, yl, "Name", page.customerName);
    yl = field(c, margin, yl, "Address", page.customerAddress);
    yl += 6;
    drawText(c, {margin, yl, right - 12, yl + 12}, "Meter " + std::to_string(page.meter) + " of the series", section);
    yl += 14;
    yl = field(c, margin, yl, "Type", page.identity.type);
    yl = field(c, margin, yl, "Model", page.identity.model);
    yl = field(c, margin, yl, "Manufacturer", page.identity.manufacturer);
    yl = field(c, margin, yl, "Serial number", page.identity.serialNumber);
    yl = field(c, margin, yl, "Cyclic volume", page.identity.cyclicVolume.empty() ? "" : page.identity.cyclicVolume + " L");
    yl = field(c, margin, yl, "Max. pressure",
               page.identity.maxPressure.empty() ? "" : page.identity.maxPressure + " bar");
    drawText(c, {right, yr, pageWidth - margin, yr + 12}, "Calibration", section);
    yr += 14;
    const double rightWidth = pageWidth - margin - right - 92;
    yr = field(c, right, yr, "Calibration date", page.calibrationDate, rightWidth);
    yr = field(c, right, yr, "Date of issue", page.issueDate, rightWidth);
    yr = field(c, right, yr, "Operator", page.operatorName, rightWidth);
    yr = field(c, right, yr, "Bench", page.benchId, rightWidth);
    yr = field(c, right, yr, "Series", std::to_string(page.seriesNumber), rightWidth);
    yr = field(c, right, yr, "Stored (UTC)", page.storedAtUtc, rightWidth);
    y = std::max(yl, yr) + 6;
    y = field(c, margin, y, "Method", page.method, fullWidth - 92);
    y = field(c, margin, y, "Limits from", page.limitsFrom, fullWidth - 92);
    y += 2;
    y += paragraph(c, margin, y, fullWidth, "The results relate only to the item calibrated.", small) + 8;
    // A certificate made again or amended says so under it (the error curve
    // below takes what height is left).
    for (const std::string& note : page.issueNotes) y += paragraph(c, margin, y, fullWidth, note, styled(8, true)) + 1;
    if (!page.issueNotes.empty()) y += 5;

    drawText(c, {margin, y, pageWidth - margin, y + 12}, "Results", section);
    y += 15;
    Table results{c, {margin, margin + 30, margin + 78, margin + 126, margin + 172, margin + 280, margin + 362}, y};
    results.row({"Test", "Kind", "Flow (l/h)", "Error (%)", "U (%) (k, coverage)", "Limits (%)", "Verdict"}, true);
    results.rule();
    std::vector<std::string> notes;
    for (const ResultRow& r : page.rows) {
        std::string verdict = r.decision;
        if (r.implausible) {
            verdict += " *";
            notes.push_back("* test " + std::to_string(r.test) + ": an error beyond 10 %: " + implausibleErrorNote);
        }
        if (r.flowOffTestData)
            notes.push_back("Test " + std::to_string(r.test) + ": the mean flow rate " + fixed(r.flowRate, 1) +
                            " l/h lay beyond the installation's margin from the test data's " + r.flowRateSetting +
                            " l/h; the result stands at the flow measured.");
        if (r.capabilityTooLow) {
            verdict += " !";
            notes.push_back("! test " + std::to_string(r.test) + ": " + capabilityWarning);
        }
        if (r.hasResult && !r.budget.normal)
            notes.push_back("Test " + std::to_string(r.test) + ": not normal (one bounded term dominates); +-U covers " +
                            fixed(r.budget.coverageProbability * 100, 1) + " %.");
        const std::string uCell = r.hasResult ? printedPercent(r.expandedU) + " (k " + fixed(r.budget.coverageFactor, 2) +
                                                    ", " + fixed(r.budget.coverageProbability * 100, 1) + " %)"
                                              : "-";
        results.row({std::to_string(r.test), r.kind, fixed(r.flowRate, 1),
                     r.hasResult ? signedPrintedPercent(r.error) : "-", uCell,
                     signedPrintedPercent(r.lowest) + " .. " + signedPrintedPercent(r.highest), verdict});
    }
    y = results.y + 4;
    for (const std::string& n : notes) y += paragraph(c, margin, y, fullWidth, n, small) + 2;
    y += 8;

    // The runs behind each error: their number, spread and the Type A term
    // of their mean; a single run is not evaluated and the setting stands in.
    drawText(c, {margin, y, pageWidth - margin, y + 12}, "Repeatability (runs of each test)", section);
    y += 15;
    Table repeats{c,
                  {margin, margin + 26, margin + 56, margin + 104, margin + 140, margin + 196, margin + 250,
                   margin + 368},
                  y};
    repeats.row({"Test", "Runs", "Mean (%)", "s (%)", "Spread (%)", "MPE/3 (%)", "Criterion",
                 "u repeatability (%)"},
                true);
    repeats.rule();
    for (const ResultRow& r : page.rows) {
        if (!r.hasResult) continue;
        const Repeatability& q = r.repeatability;
        const bool evaluated = q.runs >= 2;
        const std::string uCell =
            printedPercent(r.budget.repeatability) +
            (evaluated ? " (Type A, " + std::to_string(q.runs - 1) + " d.f.)" : " (u_repeatability)");
        repeats.row({std::to_string(r.test), std::to_string(q.runs), signedPrintedPercent(r.error),
                     evaluated ? printedPercent(q.standardDeviation) : "-", evaluated ? printedPercent(q.spread) : "-",
                     printedPercent(q.limit), evaluated ? criterionText(q.criterion) : "NOT EVALUATED (one run)",
                     uCell});
    }
    y = repeats.y + 10;

    drawText(c, {margin, y, pageWidth - margin, y + 12}, "Error curve", section);
    y += 16;
    // The curve takes the room the texts above it leave, up to 190 points
    // (below it: its axis labels, 30 points, and the legend, 12).
    const double plotHeight = std::clamp(bodyBottom - y - 30 - 12, 100.0, 190.0);
    CurveScale scale = curveScale(page.rows, margin + 40, y, fullWidth - 50, plotHeight);
    drawErrorCurve(c, page.rows, scale);
    y += plotHeight + 30;
    TextStyle legend = styled(7);
    legend.red = legend.green = legend.blue = 0.3;
    paragraph(c, margin, y, fullWidth,
              "Shaded: the error limits in force for this meter at each test. Points: the error; bars: the "
              "expanded uncertainty U.",
              legend);
}

std::string lastCalibrated(const Traceability& t) {
    return t.calibrated.empty() ? "-" : t.calibrated;
}

void drawSecondPage(Canvas& c, const CertificatePage& page, double y) {
    const TextStyle section = styled(9, true), small = styled(8), body = styled(8);
    drawText(c, {margin, y, pageWidth - margin, y + 12}, "Conditions of each test (means of the run)", section);
    y += 15;
    Table conditions{c,
                     {margin, margin + 30, margin + 80, margin + 138, margin + 188, margin + 242, margin + 302,
                      margin + 356, margin + 436},
                     y};
    conditions.row({"Test", "Bell (C)", "Bell (mbar)", "Inlet (C)", "Outlet (C)", "Atm. (mbar)", "Meter (C)",
                    "Abs. p (mbar)", "Loss (mbar)"},
                   true);
    conditions.rule();
    for (const ConditionsRow& r : page.conditions)
        conditions.row({std::to_string(r.test), fixed(r.bellTemperature, 2), fixed(r.bellPressure, 2),
                        fixed(r.inletTemperature, 2), fixed(r.outletTemperature, 2), fixed(r.atmosphericPressure, 2),
                        fixed(r.meterTemperature, 2), fixed(r.meterAbsolutePressure, 2), fixed(r.pressureLoss, 2)});
    y = conditions.y + 10;

    drawText(c, {margin, y, pageWidth - margin, y + 12}, "Uncertainty and decision", section);
    y += 15;
    y += paragraph(c, margin, y, fullWidth,
                   "U is the combined standard uncertainty times k for about 95 % (95.45 %) at the effective "
                   "degrees of freedom (Welch-Satterthwaite), k and coverage beside U; by the GUM from the bell's "
                   "scale and count, the sensors, the atmospheric pressure, the pressure and gas temperature inside "
                   "the meter, " + page.leakStatement + ", the repeatability (Type A of the runs; with "
                   "one run the setting u_repeatability) and the manual test's readings.",
                   body) + 6;
    y += paragraph(c, margin, y, fullWidth, page.ruleStatement, body) + 6;
    if (!page.remarks.empty()) y += paragraph(c, margin, y, fullWidth, "Remarks: " + page.remarks, body) + 6;
    y += 4;

    drawText(c, {margin, y, pageWidth - margin, y + 12}, "Traceability of the bench's standards", section);
    y += 15;
    Table trace{c, {margin, margin + 110, margin + 400}, y};
    trace.row({"Standard", "Traceability", "Last calibrated"}, true);
    trace.rule();
    y = trace.y;
    const std::pair<const char*, const Traceability*> standards[] = {
        {"Bell (volume)", &page.bell},
        {"Temperature sensors", &page.temperatureSensors},
        {"Pressure sensors", &page.pressureSensors},
    };
    for (const auto& [name, t] : standards) {
        drawText(c, {margin, y, margin + 107, y + 13}, name, small);
        const double h = paragraph(c, margin + 110, y, 287, t->text.empty() ? "-" : t->text, small);
        drawText(c, {margin + 400, y, pageWidth - margin, y + 13}, lastCalibrated(*t), small);
        y += std::max(13.0, h + 3);
    }
    y += 10;

    // In full, so that the page can be checked against the database and the
    // calibration files (verify, and sha256sum of TABLA.DAT and SPAN.DAT).
    drawText(c, {margin, y, pageWidth - margin, y + 12}, "To check this certificate against the results database",
             section);
    y += 15;
    const TextStyle hashes = styled(6);
    y += paragraph(c, margin, y, fullWidth, "TABLA.DAT sha256 " + page.bellTableSha256, hashes) + 1;
    y += paragraph(c, margin, y, fullWidth, "SPAN.DAT sha256 " + page.spansSha256, hashes) + 1;
    y += paragraph(c, margin, y, fullWidth, "Series sha256 " + page.seriesHash, hashes) + 1;
    // 128 hex digits: two lines of 64, beside the hashes
    y += paragraph(c, margin, y, fullWidth, "Series signature (Ed25519) " + page.seriesSignature.substr(0, 64), hashes) + 1;
    if (page.seriesSignature.size() > 64)
        y += paragraph(c, margin, y, fullWidth, "                                        " + page.seriesSignature.substr(64),
                       hashes) + 1;
    y += 18;

    drawText(c, {margin, y, pageWidth - margin, y + 12}, "Authorised by", section);
    y += 15;
    const double signatureLeft = pageWidth / 2 + 10;
    double yl = field(c, margin, y, "Name", page.authorisedBy, signatureLeft - margin - 104);
    yl = field(c, margin, yl, "Function", page.authorisedFunction, signatureLeft - margin - 104);
    yl = field(c, margin, yl, "Date of issue", page.issueDate, signatureLeft - margin - 104);
    // A line to sign on, with its caption below.
    const double lineY = y + 30;
    cairo_set_source_rgb(c.cr, 0, 0, 0);
    cairo_set_line_width(c.cr, 0.6);
    cairo_move_to(c.cr, signatureLeft, lineY);
    cairo_line_to(c.cr, pageWidth - margin, lineY);
    cairo_stroke(c.cr);
    drawText(c, {signatureLeft, lineY + 2, pageWidth - margin, lineY + 14}, "Signature", styled(7));
}

}  // namespace

int pagesPerCertificate() { return 2; }

void drawCertificatePage(Canvas& c, const CertificatePage& page, int pageOfCertificate) {
    const double y = drawHead(c, page);
    if (pageOfCertificate == 1) drawFirstPage(c, page, y);
    else drawSecondPage(c, page, y);

    if (page.simulated) {
        // Across the page, at its middle, so that no copy of any part of it
        // can pass for a calibration (level, so that a text reader finds it);
        // within the margins (at 24 points it ran to 14 points from the
        // paper's edge, where a printer cuts).
        TextStyle banner = styled(20, true, Align::centre);
        banner.red = 0.85;
        banner.green = 0.1;
        banner.blue = 0.1;
        drawText(c, {margin, pageHeight / 2 - 14, pageWidth - margin, pageHeight / 2 + 18},
                 "SIMULATED BENCH \u2014 NOT A CALIBRATION", banner, false, true);
    }

    drawText(c, {margin, pageHeight - margin + 10, pageWidth - margin, pageHeight - margin + 20},
             "Certificate " + page.number + " - page " + std::to_string(pageOfCertificate) + " of " +
                 std::to_string(pagesPerCertificate()),
             styled(7, false, Align::right));
}

namespace {

// Every page of every meter's certificate into the stream write gives;
// false with the reason when Cairo could not.
bool renderCertificate(const std::vector<CertificatePage>& pages, cairo_write_func_t write, void* closure,
                       std::string& problem) {
    cairo_surface_t* surface = cairo_pdf_surface_create_for_stream(write, closure, pageWidth, pageHeight);
    if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
        problem = cairo_status_to_string(cairo_surface_status(surface));
        cairo_surface_destroy(surface);
        return false;
    }
    // The document's dates are the series' own (the time it was stored), not
    // the time of writing: the same series gives the same PDF, byte for byte.
    if (!pages.empty() && !pages.front().storedAtUtc.empty()) {
        cairo_pdf_surface_set_metadata(surface, CAIRO_PDF_METADATA_CREATE_DATE, pages.front().storedAtUtc.c_str());
        cairo_pdf_surface_set_metadata(surface, CAIRO_PDF_METADATA_MOD_DATE, pages.front().storedAtUtc.c_str());
    }
    cairo_t* cr = cairo_create(surface);
    Canvas canvas = pageCanvas(cr);
    for (const CertificatePage& page : pages) {
        // Each meter's pages are a certificate of their own (its own
        // number): they are counted within it, not across the file.
        for (int n = 1; n <= pagesPerCertificate(); ++n) {
            drawCertificatePage(canvas, page, n);
            cairo_show_page(cr);
        }
    }
    cairo_destroy(cr);
    cairo_surface_finish(surface);
    const cairo_status_t status = cairo_surface_status(surface);
    cairo_surface_destroy(surface);
    if (status != CAIRO_STATUS_SUCCESS) {
        problem = cairo_status_to_string(status);
        return false;
    }
    return true;
}

}  // namespace

bool certificatePdf(const std::vector<CertificatePage>& pages, std::string& pdf, std::string& problem) {
    pdf.clear();
    auto toText = [](void* closure, const unsigned char* data, unsigned int length) {
        static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
        return CAIRO_STATUS_SUCCESS;
    };
    return renderCertificate(pages, toText, &pdf, problem);
}

bool writeCertificatePdf(const std::vector<CertificatePage>& pages, const CertificateSettings&,
                         const std::string& path, std::string& problem) {
    // The document goes from Cairo's stream onto a new file beside the name,
    // renamed into place only once complete, so that a full disk or a folder
    // that cannot be written leaves no PDF of 0 bytes or cut short beside the
    // result file, and a link planted at the name is replaced, never followed.
    platform::FileInTheMaking document(path);
    if (document.error() != 0) {
        problem = platform::systemReason(document.error());
        return false;
    }
    auto toFile = [](void* closure, const unsigned char* data, unsigned int length) {
        return static_cast<platform::FileInTheMaking*>(closure)->write(data, length) ? CAIRO_STATUS_SUCCESS
                                                                                    : CAIRO_STATUS_WRITE_ERROR;
    };
    const bool rendered = renderCertificate(pages, toFile, &document, problem);
    if (document.error() != 0) {
        problem = platform::systemReason(document.error());
        return false;
    }
    if (!rendered) return false;
    if (const int error = document.finish(platform::FileCreation::replace); error != 0) {
        problem = platform::systemReason(error);
        return false;
    }
    return true;
}

}  // namespace certificate
