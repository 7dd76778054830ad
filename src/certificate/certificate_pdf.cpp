#include "certificate/certificate_pdf.h"

#include "certificate/error_curve.h"
#include "certificate/page_text.h"
#include "platform/whole_file.h"

#include <cairo-pdf.h>
#include <cstdio>
#include <string>

namespace certificate {

namespace {

constexpr double pageWidth = 595.28, pageHeight = 841.89;  // A4 in points
constexpr double margin = 48;

std::string fixed(double v, int decimals) {
    char text[32];
    std::snprintf(text, sizeof text, "%.*f", decimals, v);
    std::string s = text;
    if (s[0] == '-' && s.find_first_not_of("-0.") == std::string::npos) s.erase(0, 1);
    return s;
}

struct Table {
    cairo_t* cr;
    std::vector<double> columns;  // left edge of each column
    double y;
    double rowHeight = 13;

    void row(const std::vector<std::string>& cells, bool bold = false) {
        TextStyle style;
        style.size = 8;
        style.bold = bold;
        for (std::size_t i = 0; i < cells.size() && i < columns.size(); ++i)
            drawText(cr, columns[i], y, cells[i], style);
        y += rowHeight;
    }
    void rule(double width) {
        cairo_set_source_rgb(cr, 0.5, 0.5, 0.5);
        cairo_set_line_width(cr, 0.5);
        cairo_move_to(cr, columns.front(), y - 2);
        cairo_line_to(cr, columns.front() + width, y - 2);
        cairo_stroke(cr);
    }
};

double field(cairo_t* cr, double x, double y, const std::string& name, const std::string& value) {
    TextStyle nameStyle;
    nameStyle.size = 8;
    nameStyle.red = nameStyle.green = nameStyle.blue = 0.35;
    TextStyle valueStyle;
    valueStyle.size = 8;
    drawText(cr, x, y, name, nameStyle);
    drawText(cr, x + 92, y, value.empty() ? "-" : value, valueStyle, 150);
    return y + 12;
}

void drawPage(cairo_t* cr, const CertificatePage& page, const CertificateSettings& settings, int pageNumber,
              int pages) {
    TextStyle title;
    title.size = 15;
    title.bold = true;
    double y = margin;
    y += drawText(cr, margin, y, settings.laboratoryName, title);
    TextStyle small;
    small.size = 8;
    if (!settings.laboratoryAddress.empty()) y += drawText(cr, margin, y, settings.laboratoryAddress, small);
    TextStyle heading;
    heading.size = 12;
    heading.bold = true;
    heading.align = Align::right;
    drawText(cr, pageWidth - margin, margin, "CALIBRATION CERTIFICATE", heading);
    TextStyle number;
    number.size = 9;
    number.align = Align::right;
    drawText(cr, pageWidth - margin, margin + 18, "No. " + page.number, number);
    y = margin + 44;
    cairo_set_source_rgb(cr, 0, 0, 0);
    cairo_set_line_width(cr, 1);
    cairo_move_to(cr, margin, y);
    cairo_line_to(cr, pageWidth - margin, y);
    cairo_stroke(cr);
    y += 8;

    // The meter on the left, the series and the bench on the right.
    const double right = pageWidth / 2 + 10;
    double yl = y, yr = y;
    TextStyle section;
    section.size = 9;
    section.bold = true;
    drawText(cr, margin, yl, "Meter " + std::to_string(page.meter) + " of the series", section);
    yl += 14;
    yl = field(cr, margin, yl, "Type", page.identity.type);
    yl = field(cr, margin, yl, "Model", page.identity.model);
    yl = field(cr, margin, yl, "Manufacturer", page.identity.manufacturer);
    yl = field(cr, margin, yl, "Serial number", page.identity.serialNumber);
    yl = field(cr, margin, yl, "Customer", page.identity.customer);
    yl = field(cr, margin, yl, "Cyclic volume",
               page.identity.cyclicVolume.empty() ? "" : page.identity.cyclicVolume + " L");
    yl = field(cr, margin, yl, "Max. pressure",
               page.identity.maxPressure.empty() ? "" : page.identity.maxPressure + " bar");
    drawText(cr, right, yr, "Test series", section);
    yr += 14;
    yr = field(cr, right, yr, "Operator", page.operatorName);
    yr = field(cr, right, yr, "Test date", page.testDate);
    yr = field(cr, right, yr, "Stored (UTC)", page.storedAtUtc);
    yr = field(cr, right, yr, "Bench", page.benchId);
    yr = field(cr, right, yr, "Series", std::to_string(page.seriesNumber));
    y = std::max(yl, yr) + 10;
    // In full, so that the page can be checked against the database and the
    // calibration files (verify, and sha256sum of TABLA.DAT and SPAN.DAT).
    TextStyle hashes;
    hashes.size = 6;
    y += drawText(cr, margin, y, "TABLA.DAT sha256 " + page.bellTableSha256, hashes, pageWidth - 2 * margin) + 1;
    y += drawText(cr, margin, y, "SPAN.DAT sha256 " + page.spansSha256, hashes, pageWidth - 2 * margin) + 1;
    y += drawText(cr, margin, y, "Series sha256 " + page.seriesHash, hashes, pageWidth - 2 * margin) + 1;
    // 128 hex digits: two lines of 64, beside the hashes
    y += drawText(cr, margin, y, "Series signature (Ed25519) " + page.seriesSignature.substr(0, 64), hashes,
                  pageWidth - 2 * margin) + 1;
    if (page.seriesSignature.size() > 64)
        y += drawText(cr, margin, y, "                                        " + page.seriesSignature.substr(64),
                      hashes, pageWidth - 2 * margin) + 1;
    y += drawText(cr, margin, y, "The results relate only to the item calibrated.", small, pageWidth - 2 * margin) + 6;

    drawText(cr, margin, y, "Results", section);
    y += 15;
    Table results{cr, {margin, margin + 34, margin + 84, margin + 136, margin + 186, margin + 284, margin + 372}, y};
    results.row({"Test", "Kind", "Flow (l/h)", "Error (%)", "U (%) (k, coverage)", "Limits (%)", "Verdict"}, true);
    results.rule(pageWidth - 2 * margin);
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
    for (const std::string& n : notes) y += drawText(cr, margin, y, n, small, pageWidth - 2 * margin) + 2;
    y += 6;

    // The runs behind each error: their number, spread and the Type A term
    // of their mean; a single run is not evaluated and the setting stands in.
    drawText(cr, margin, y, "Repeatability (runs of each test)", section);
    y += 15;
    Table repeats{cr,
                  {margin, margin + 26, margin + 56, margin + 104, margin + 140, margin + 196, margin + 250,
                   margin + 368},
                  y};
    repeats.row({"Test", "Runs", "Mean (%)", "s (%)", "Spread (%)", "MPE/3 (%)", "Criterion",
                 "u repeatability (%)"},
                true);
    repeats.rule(pageWidth - 2 * margin);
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

    drawText(cr, margin, y, "Conditions of each test (means of the run)", section);
    y += 15;
    Table conditions{cr,
                     {margin, margin + 30, margin + 80, margin + 138, margin + 188, margin + 242, margin + 302,
                      margin + 356, margin + 436},
                     y};
    conditions.row({"Test", "Bell (C)", "Bell (mbar)", "Inlet (C)", "Outlet (C)", "Atm. (mbar)", "Meter (C)",
                    "Abs. p (mbar)", "Loss (mbar)"},
                   true);
    conditions.rule(pageWidth - 2 * margin);
    for (const ConditionsRow& c : page.conditions)
        conditions.row({std::to_string(c.test), fixed(c.bellTemperature, 2), fixed(c.bellPressure, 2),
                        fixed(c.inletTemperature, 2), fixed(c.outletTemperature, 2), fixed(c.atmosphericPressure, 2),
                        fixed(c.meterTemperature, 2), fixed(c.meterAbsolutePressure, 2), fixed(c.pressureLoss, 2)});
    y = conditions.y + 10;

    drawText(cr, margin, y, "Error curve", section);
    y += 16;
    const double plotHeight = 120;
    CurveScale scale = curveScale(page.rows, margin + 40, y, pageWidth - 2 * margin - 50, plotHeight);
    drawErrorCurve(cr, page.rows, scale);
    y += plotHeight + 30;
    TextStyle legend;
    legend.size = 7;
    legend.red = legend.green = legend.blue = 0.3;
    y += drawText(cr, margin, y,
                  "Shaded: the error limits in force for this meter at each test. Points: the error; bars: the "
                  "expanded uncertainty U.",
                  legend, pageWidth - 2 * margin) + 6;

    TextStyle body;
    body.size = 8;
    y += drawText(cr, margin, y,
                  "U is the combined standard uncertainty times k for about 95 % (95.45 %) at the effective "
                  "degrees of freedom (Welch-Satterthwaite), k and coverage beside U; by the GUM from the bell's "
                  "scale and count, the sensors, the atmospheric pressure, the pressure and gas temperature inside "
                  "the meter, the leak (setting: no leakage test stored), the repeatability (Type A of the runs; with "
                  "one run the setting u_repeatability) and the manual test's readings.",
                  body, pageWidth - 2 * margin) + 6;
    y += drawText(cr, margin, y, page.ruleStatement, body, pageWidth - 2 * margin) + 6;
    if (!page.remarks.empty())
        y += drawText(cr, margin, y, "Remarks: " + page.remarks, body, pageWidth - 2 * margin) + 6;

    if (page.simulated) {
        // Across the page, at its middle, so that no copy of any part of it
        // can pass for a calibration (level, so that a text reader finds it).
        TextStyle banner;
        banner.size = 24;
        banner.bold = true;
        banner.align = Align::centre;
        banner.red = 0.85;
        banner.green = 0.1;
        banner.blue = 0.1;
        drawText(cr, pageWidth / 2, pageHeight / 2 - 14, "SIMULATED BENCH \u2014 NOT A CALIBRATION", banner);
    }

    TextStyle footer;
    footer.size = 7;
    footer.align = Align::right;
    drawText(cr, pageWidth - margin, pageHeight - margin + 10,
             "Certificate " + page.number + " - page " + std::to_string(pageNumber) + " of " + std::to_string(pages),
             footer);
}

}  // namespace

bool writeCertificatePdf(const std::vector<CertificatePage>& pages, const CertificateSettings& settings,
                         const std::string& path, std::string& problem) {
    // The document is made in memory and written in one go, so that a full
    // disk or a folder that cannot be written leaves no PDF of 0 bytes or cut
    // short beside the result file.
    std::string document;
    auto collect = [](void* closure, const unsigned char* data, unsigned int length) {
        static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
        return CAIRO_STATUS_SUCCESS;
    };
    cairo_surface_t* surface = cairo_pdf_surface_create_for_stream(collect, &document, pageWidth, pageHeight);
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
    for (const CertificatePage& page : pages) {
        // Each meter's page is a certificate of its own (its own number):
        // its pages are counted within it, not across the file.
        drawPage(cr, page, settings, 1, 1);
        cairo_show_page(cr);
    }
    cairo_destroy(cr);
    cairo_surface_finish(surface);
    const cairo_status_t status = cairo_surface_status(surface);
    cairo_surface_destroy(surface);
    if (status != CAIRO_STATUS_SUCCESS) {
        problem = cairo_status_to_string(status);
        return false;
    }
    if (const int error = platform::writeWholeFile(path, document, platform::FileCreation::replace); error != 0) {
        problem = platform::systemReason(error);
        return false;
    }
    return true;
}

}  // namespace certificate
