// Every page of a certificate as a person sees it: each page rendered to a
// PNG (in the test output, certificate/), and every text on it within the
// cell it was given and clear of every other text, by Pango's own extents
// of what it set; the same on the page as the PDF sets it.
#include "certificate/certificate_content.h"
#include "certificate/certificate_pdf.h"
#include "certificate/demo_series.h"

#include <gtest/gtest.h>
#include <cairo-pdf.h>
#include <cairo.h>
#include <filesystem>
#include <sstream>
#include <string>

using namespace certificate;

namespace {

constexpr double slack = 0.5;  // points: one pixel of the image, where a glyph's edge is rounded to

std::string outputFile(const std::string& name) {
    const std::filesystem::path folder = std::filesystem::path(GASBENCH_TEST_OUTPUT) / "certificate";
    std::filesystem::create_directories(folder);
    return (folder / name).string();
}

bool inside(const Box& inner, const Box& outer) {
    return inner.left >= outer.left - slack && inner.right <= outer.right + slack && inner.top >= outer.top - slack &&
           inner.bottom <= outer.bottom + slack;
}

bool overlap(const Box& a, const Box& b) {
    return a.left < b.right - slack && b.left < a.right - slack && a.top < b.bottom - slack && b.top < a.bottom - slack;
}

std::string describe(const PlacedText& t) {
    std::ostringstream out;
    out << '"' << t.text.substr(0, 60) << "\" ink " << t.ink.left << ',' << t.ink.top << ".." << t.ink.right << ','
        << t.ink.bottom << " cell " << t.cell.left << ',' << t.cell.top << ".." << t.cell.right << ','
        << t.cell.bottom;
    return out.str();
}

// What is wrong with the texts of one page; empty when nothing.
std::vector<std::string> layoutFaults(const std::vector<PlacedText>& texts) {
    std::vector<std::string> faults;
    const Box page{0, 0, certificatePageWidth, certificatePageHeight};
    for (std::size_t i = 0; i < texts.size(); ++i) {
        const PlacedText& t = texts[i];
        if (!inside(t.ink, page)) faults.push_back("off the page: " + describe(t));
        if (!inside(t.ink, t.cell)) faults.push_back("out of its cell: " + describe(t));
        if (t.overlay) continue;
        for (std::size_t j = i + 1; j < texts.size(); ++j)
            if (!texts[j].overlay && overlap(t.ink, texts[j].ink))
                faults.push_back("overlaps: " + describe(t) + " and " + describe(texts[j]));
    }
    return faults;
}

// Renders the page at twice its size to a PNG; returns the texts set on it.
std::vector<PlacedText> renderPage(const CertificatePage& page, int n, const std::string& png) {
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, 2 * static_cast<int>(certificatePageWidth + 1),
                                                          2 * static_cast<int>(certificatePageHeight + 1));
    cairo_t* cr = cairo_create(surface);
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_paint(cr);
    cairo_scale(cr, 2, 2);
    std::vector<PlacedText> placed;
    Canvas canvas = pageCanvas(cr, &placed);
    drawCertificatePage(canvas, page, n);
    cairo_destroy(cr);
    EXPECT_EQ(cairo_surface_write_to_png(surface, png.c_str()), CAIRO_STATUS_SUCCESS) << png;
    cairo_surface_destroy(surface);
    return placed;
}

// The same page as the PDF sets it (no hinting: the glyphs' own metrics).
std::vector<PlacedText> pdfPage(const CertificatePage& page, int n) {
    auto discard = [](void*, const unsigned char*, unsigned int) { return CAIRO_STATUS_SUCCESS; };
    cairo_surface_t* surface =
        cairo_pdf_surface_create_for_stream(discard, nullptr, certificatePageWidth, certificatePageHeight);
    cairo_t* cr = cairo_create(surface);
    std::vector<PlacedText> placed;
    Canvas canvas = pageCanvas(cr, &placed);
    drawCertificatePage(canvas, page, n);
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
    return placed;
}

CertificateSettings withEveryText(std::size_t repeat) {
    CertificateSettings s;
    auto text = [repeat](const std::string& t) {
        std::string out = t;
        for (std::size_t i = 1; i < repeat; ++i) out += " " + t;
        return out;
    };
    s.laboratoryName = text("Metrology Laboratory North");
    s.laboratoryAddress = text("1 Gauge Street, Springfield");
    s.customerName = text("Springfield Gas Works");
    s.customerAddress = text("7 Main Road, Springfield");
    s.method = text("PT-07 rev. 3, after EN 1359");
    s.limitsFrom = text("class 1.5, EN 1359:1998 table 2");
    s.bell = {text("bell calibrated by gravimetry, certificate NMI-2231"), "2026-03-14"};
    s.temperatureSensors = {text("Pt100 sensors against reference thermometer RT-4"), "2026-05-02"};
    s.pressureSensors = {text("pressure sensors against deadweight tester DW-1"), "2026-06-30"};
    s.authorisedBy = text("A. Ferrer");
    s.authorisedFunction = text("Head of the flow laboratory");
    return s;
}

struct Variant {
    const char* name;
    DecisionRule rule;
    std::size_t textRepeat;  // each setting's text this many times over
    bool simulated;
    double readingResolution;  // litres: a coarse one gives the capability warnings
    bool leakTested;           // a leakage test stored with the series (its longer statement)
};

class CertificateLayout : public testing::TestWithParam<Variant> {};

TEST_P(CertificateLayout, EveryTextWithinItsCellAndClearOfTheOthersOnEveryPage) {
    const Variant& v = GetParam();
    CertificateSettings settings = withEveryText(v.textRepeat);
    settings.rule = v.rule;
    settings.inputs.readingResolutionL = v.readingResolution;
    results::StoredSeries series = demoSeries();
    series.simulated = v.simulated;
    series.meters[2].customer = "";
    series.tests[0].meters[1].error = 1.45;  // within +-1.5 by less than U
    series.tests[2].meters[1].error = -1.52;  // beyond by less than U
    series.tests[1].flowOffTestData = true;
    series.tests[1].flowRateText = "1000";
    series.settings = settingsToStore(settings);
    if (v.leakTested) series.leakage = {"2026-12-22T07:30:00Z", 600, 0.30};
    const std::vector<CertificatePage> pages = certificatePages(series, CertificateSettings{});
    ASSERT_EQ(pages.size(), 3u);
    for (const CertificatePage& page : pages)
        for (int n = 1; n <= pagesPerCertificate(); ++n) {
            const std::string png = std::string(v.name) + "-meter" + std::to_string(page.meter) + "-page" +
                                    std::to_string(n) + ".png";
            const std::vector<PlacedText> texts = renderPage(page, n, outputFile(png));
            EXPECT_GT(texts.size(), 20u) << png;
            for (const std::string& fault : layoutFaults(texts)) ADD_FAILURE() << png << ": " << fault;
            const std::vector<PlacedText> inPdf = pdfPage(page, n);
            EXPECT_EQ(inPdf.size(), texts.size()) << png;
            for (const std::string& fault : layoutFaults(inPdf)) ADD_FAILURE() << png << " (PDF): " << fault;
            bool footer = false;
            for (const PlacedText& t : texts)
                footer = footer || t.text == "Certificate " + page.number + " - page " + std::to_string(n) + " of 2";
            EXPECT_TRUE(footer) << png;
        }
}

INSTANTIATE_TEST_SUITE_P(
    Certificates, CertificateLayout,
    testing::Values(Variant{"guarded", DecisionRule::guarded, 1, false, 0.2, false},
                    Variant{"simple-warned", DecisionRule::simple, 1, false, 20, false},
                    Variant{"simulated", DecisionRule::simple, 1, true, 0.2, true},
                    Variant{"long-texts", DecisionRule::guarded, 3, false, 20, true}),
    [](const testing::TestParamInfo<Variant>& i) {
        std::string name = i.param.name;
        for (char& c : name)
            if (c == '-') c = '_';
        return name;
    });

// The check itself: a text set in a cell too small for it, and two texts
// set over each other, are found.
TEST(CertificateLayoutCheck, FindsATextOutOfItsCellAndTwoTextsOverEachOther) {
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, 596, 842);
    cairo_t* cr = cairo_create(surface);
    std::vector<PlacedText> placed;
    Canvas canvas = pageCanvas(cr, &placed);
    TextStyle style;
    style.size = 8;
    drawText(canvas, {48, 100, 90, 112}, "a text far wider than its cell", style);
    EXPECT_EQ(layoutFaults(placed).size(), 1u);
    placed.clear();
    drawText(canvas, {48, 200, 300, 212}, "one text", style);
    drawText(canvas, {60, 204, 300, 216}, "another text", style);
    ASSERT_EQ(layoutFaults(placed).size(), 1u);
    EXPECT_EQ(layoutFaults(placed)[0].rfind("overlaps", 0), 0u);
    placed.clear();
    drawText(canvas, {48, 300, 120, 400}, "a text that wraps within its cell and ends inside it", style, true);
    EXPECT_TRUE(layoutFaults(placed).empty());
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
}

}  // namespace
