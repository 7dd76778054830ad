// The certificate of a stored series, read back from the PDF with pdftotext:
// the identification and every figure of the results table as the record
// holds them.
#include "certificate/certificate_content.h"
#include "certificate/certificate_pdf.h"
#include "support/bench_folder.h"

#include <gtest/gtest.h>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

using namespace certificate;

namespace {

results::StoredSeries demoSeries() {
    results::StoredSeries s;
    s.id = 7;
    s.benchId = "bench-a";
    s.benchSequence = 3;
    s.storedAtUtc = "2026-12-22T09:30:00Z";
    s.resultFile = "22122600";
    s.operatorName = "J. P\xA5" "EZ";  // the PC's code page: 0xA5 is N with a tilde
    s.testDate = "22-12-2026";
    s.remarks = "periodic verification";
    s.meters[1] = {"G4", "BK-G4", "ACME", "SN-0001", "CITY GAS", "1.2", "0.5"};
    s.meters[2] = {"G4", "BK-G4", "ACME", "SN-0002", "CITY GAS", "1.2", "0.5"};
    const double flows[4] = {0, 6000, 1200, 40};
    const double errors[4][4] = {{}, {0, 0.80, -0.50, 1.60}, {0, 0.75, -0.45, 1.55}, {0, 1.20, 2.20, 14.2}};
    for (int t = 1; t <= 3; ++t) {
        results::TestResult r;
        r.test = t;
        r.kind = t == 2 ? "manual" : "automatic";
        r.meanFlowRate = flows[t];
        r.testVolumeText = t == 3 ? "20" : "100";
        r.bellTemperature = 20.1, r.bellPressure = 6.5, r.inletTemperature = 21.4, r.outletTemperature = 24.2;
        r.atmosphericPressure = 1013.25;
        for (int m = 1; m <= 3; ++m) {
            r.meters[m].error = errors[t][m];
            r.meters[m].pressureLoss = 1.5;
            r.meters[m].lowestError = m == 3 ? -2 : -1.5;
            r.meters[m].highestError = m == 3 ? 2 : 1.5;
            r.meters[m].temperature = 21.4 + m * 2.8 / 3;
            r.meters[m].absolutePressure = 1019.75 - 1.5 * (m - 1);
        }
        s.tests.push_back(r);
    }
    s.tests[1].meters[3].error.reset();  // meter 3 gave no result at test 2
    // TABLA.DAT: 0..500 L against 0..1000000 counts.
    s.bellTable.name = "TABLA.DAT";
    s.bellTable.sha256 = std::string(64, 'a');
    s.bellTable.contents.assign(198, 0);
    for (int k = 0; k < 11; ++k) {
        const std::string litres = std::to_string(50 * k), counts = std::to_string(200000 * k);
        s.bellTable.contents[9 * k] = static_cast<std::uint8_t>(litres.size());
        std::copy(litres.begin(), litres.end(), s.bellTable.contents.begin() + 9 * k + 1);
        s.bellTable.contents[99 + 9 * k] = static_cast<std::uint8_t>(counts.size());
        std::copy(counts.begin(), counts.end(), s.bellTable.contents.begin() + 99 + 9 * k + 1);
    }
    s.spans.sha256 = std::string(64, 'b');
    s.hash = std::string(64, 'c');
    s.signature = std::string(64, 'd') + std::string(64, 'e');
    return s;
}

std::string pdfText(const std::string& pdf) {
    const std::string txt = pdf + ".txt";
    const std::string command = "pdftotext -layout '" + pdf + "' '" + txt + "'";
    if (std::system(command.c_str()) != 0) return "<pdftotext failed>";
    std::ifstream in(txt);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

int pageCount(const std::string& text) {
    int pages = 1;
    for (char c : text) pages += c == '\f';
    return pages - (text.empty() || text.back() == '\f' ? 1 : 0);
}

TEST(CertificatePdf, EveryFigureOfTheResultsTableAsTheRecordHoldsIt) {
    BenchFolder folder;
    CertificateSettings settings;
    settings.laboratoryName = "Metrology Lab North";
    settings.laboratoryAddress = "1 Gauge Street, Springfield";
    const results::StoredSeries series = demoSeries();
    const std::vector<CertificatePage> pages = certificatePages(series, settings);
    ASSERT_EQ(pages.size(), 3u);  // meter 3 has results though no identification
    std::string problem;
    ASSERT_TRUE(writeCertificatePdf(pages, settings, "cert.pdf", problem)) << problem;
    const std::string text = pdfText("cert.pdf");
    EXPECT_EQ(pageCount(text), 3) << text;

    for (const char* expected : {"Metrology Lab North", "1 Gauge Street, Springfield", "CALIBRATION CERTIFICATE",
                                 "No. bench-a/3-1", "No. bench-a/3-2", "SN-0001", "SN-0002", "CITY GAS", "J. P\u00D1EZ",
                                 "22-12-2026", "2026-12-22T09:30:00Z", "bench-a", "aaaaaaaaaaaaaaaa",
                                 "bbbbbbbbbbbbbbbb", "Decision rule: simple acceptance"})
        EXPECT_NE(text.find(expected), std::string::npos) << expected;
    // The calibration files' and the series' hashes in full, the signature,
    // units on the meter data, the scope statement, and each certificate's
    // pages counted within it.
    for (const std::string& expected :
         {"TABLA.DAT sha256 " + series.bellTable.sha256, "SPAN.DAT sha256 " + series.spans.sha256,
          "Series sha256 " + series.hash, "Series signature (Ed25519) " + series.signature.substr(0, 64),
          series.signature.substr(64),
          std::string("1.2 L"), std::string("0.5 bar"), std::string("The results relate only to the item calibrated."),
          std::string("Certificate bench-a/3-2 - page 1 of 1")})
        EXPECT_NE(text.find(expected), std::string::npos) << expected;
    EXPECT_EQ(text.find("of 3"), std::string::npos);
    // One run of each test: the repeatability is not evaluated and the
    // setting stands in for it, saying so.
    for (const char* expected : {"Repeatability (runs of each test)", "NOT EVALUATED (one run)", "0.02 (u_repeatability)"})
        EXPECT_NE(text.find(expected), std::string::npos) << expected;
    EXPECT_EQ(pages[0].rows[0].repeatability.runs, 1);

    // Each results row: flow, error, U and verdict as worked out.
    for (const CertificatePage& page : pages) {
        for (const ResultRow& r : page.rows) {
            char flow[32], error[32], u[32];
            std::snprintf(flow, sizeof flow, "%.1f", r.flowRate);
            std::snprintf(error, sizeof error, "%+.2f", r.error);
            std::snprintf(u, sizeof u, "%.2f", r.expandedU);
            EXPECT_NE(text.find(flow), std::string::npos) << flow;
            if (!r.hasResult) continue;
            const std::string rowStart = std::to_string(r.test) + "  ";
            EXPECT_NE(text.find(error), std::string::npos) << "meter " << page.meter << " test " << r.test;
            EXPECT_NE(text.find(u), std::string::npos) << "meter " << page.meter << " test " << r.test;
        }
    }
    EXPECT_EQ(pages[2].rows[1].decision, "NO RESULT");
    EXPECT_EQ(pages[1].rows[2].decision, "FAIL");  // +2.20 beyond +1.5
    // +14.2 % is no meter's error but a wrong pulse output or cyclic volume.
    EXPECT_TRUE(pages[2].rows[2].implausible);
    EXPECT_NE(text.find("check the meter's pulse output and cyclic volume"), std::string::npos);
}

TEST(CertificatePdf, GuardedRuleGivesConditionalVerdictsWithinUOfALimit) {
    BenchFolder folder;
    CertificateSettings settings;
    settings.rule = DecisionRule::guarded;
    results::StoredSeries series = demoSeries();
    series.tests[0].meters[1].error = 1.45;   // within 1.5, but by less than U
    series.tests[0].meters[2].error = -0.20;  // well inside
    series.tests[0].meters[3].error = 2.05;   // beyond 2, but by less than U
    const std::vector<CertificatePage> pages = certificatePages(series, settings);
    EXPECT_EQ(pages[0].rows[0].decision, "CONDITIONAL PASS");
    EXPECT_EQ(pages[1].rows[0].decision, "PASS");
    EXPECT_EQ(pages[2].rows[0].decision, "CONDITIONAL FAIL");
    settings.rule = DecisionRule::simple;
    const std::vector<CertificatePage> simple = certificatePages(series, settings);
    EXPECT_EQ(simple[0].rows[0].decision, "PASS");
    EXPECT_EQ(simple[2].rows[0].decision, "FAIL");
    std::string problem;
    ASSERT_TRUE(writeCertificatePdf(pages, settings, "guarded.pdf", problem)) << problem;
    const std::string text = pdfText("guarded.pdf");
    EXPECT_NE(text.find("Decision rule: guarded acceptance"), std::string::npos);
    EXPECT_NE(text.find("CONDITIONAL PASS"), std::string::npos);
    EXPECT_NE(text.find("CONDITIONAL FAIL"), std::string::npos);
    EXPECT_NE(text.find("Applied to the figures as printed here."), std::string::npos);
    // the longer statement of the guarded rule still ends above the footer
    EXPECT_NE(text.find("Certificate bench-a/3-1 - page 1 of 1"), std::string::npos);
    EXPECT_NE(text.find("Certificate bench-a/3-3 - page 1 of 1"), std::string::npos);
}

TEST(CertificatePdf, SimpleRuleWarnsWhereUExceedsAThirdOfTheTolerance) {
    BenchFolder folder;
    CertificateSettings settings;
    settings.inputs.readingResolutionL = 20;  // a coarse index: a manual test's U far beyond 0.5 %
    results::StoredSeries series = demoSeries();
    const std::vector<CertificatePage> pages = certificatePages(series, settings);
    bool anyWarned = false;
    for (const CertificatePage& page : pages)
        for (const ResultRow& r : page.rows) {
            if (!r.hasResult) continue;
            EXPECT_EQ(r.capabilityTooLow, 6 * r.expandedU > r.highest - r.lowest + 1e-9)
                << "meter " << page.meter << " test " << r.test << " U " << r.expandedU;
            anyWarned = anyWarned || r.capabilityTooLow;
        }
    ASSERT_TRUE(anyWarned);
    std::string problem;
    ASSERT_TRUE(writeCertificatePdf(pages, settings, "warned.pdf", problem)) << problem;
    EXPECT_NE(pdfText("warned.pdf").find("capability is too low for simple acceptance"), std::string::npos);
    settings.rule = DecisionRule::guarded;  // the guarded rule counts U itself: no warning
    for (const CertificatePage& page : certificatePages(series, settings))
        for (const ResultRow& r : page.rows) EXPECT_FALSE(r.capabilityTooLow);
}

TEST(CertificatePdf, AFileThatCannotBeWrittenIsReportedNotThrown) {
    std::string problem;
    EXPECT_FALSE(writeCertificatePdf(certificatePages(demoSeries(), CertificateSettings{}), CertificateSettings{},
                                     "/nonexistent-folder/cert.pdf", problem));
    EXPECT_FALSE(problem.empty());
}

}  // namespace
