// The certificate of a stored series, read back from the PDF with pdftotext:
// the identification and every figure of the results table as the record
// holds them.
#include "certificate/certificate_content.h"
#include "certificate/certificate_pdf.h"
#include "certificate/demo_series.h"
#include "support/bench_folder.h"

#include <gtest/gtest.h>
#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

using namespace certificate;

namespace {

// Runs the external pdftotext through the shell, lets it write a text file next to the PDF and
// reads that back. The layout option keeps the cells of a table row on one line, which the lookup
// of a repeatability row relies on. The path is put between single quotes, so it must not contain
// one itself.
std::string pdfText(const std::string& pdf) {
    const std::string txt = pdf + ".txt";
    const std::string command = "pdftotext -layout '" + pdf + "' '" + txt + "'";
    // A missing tool or an unreadable PDF gives a nonzero status. The marker returned then matches
    // none of the expected texts, so the test that asked fails and, where it prints the text,
    // shows why.
    if (std::system(command.c_str()) != 0) return "<pdftotext failed>";
    std::ifstream in(txt);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// pdftotext ends a page with a form feed, so the count starts at one and gives that one back when
// nothing follows the last form feed. "a\fb\f" counts 1 + 2 - 1 = 2, "a\fb" counts 2, and an empty
// text counts 0.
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
    // Fatal on purpose: pages[2] is indexed further down.
    ASSERT_EQ(pages.size(), 3u);  // meter 3 has results though no identification
    std::string problem;
    // Fatal as well, since without the PDF the searches below would run over the failure marker.
    ASSERT_TRUE(writeCertificatePdf(pages, settings, "cert.pdf", problem)) << problem;
    const std::string text = pdfText("cert.pdf");
    EXPECT_EQ(pageCount(text), 6) << text;  // two pages a meter

    // The operator's name is stored as bytes of the PC's code page and must come out as UTF-8, and
    // the test date typed as 22-12-2026 must appear in ISO form. The runs of a and b are the first
    // 16 characters of the two file hashes in demoSeries.
    for (const char* expected : {"Metrology Lab North", "1 Gauge Street, Springfield", "CALIBRATION CERTIFICATE",
                                 "No. bench-a/3-1", "No. bench-a/3-2", "SN-0001", "SN-0002", "CITY GAS", "J. P\u00D1EZ",
                                 "2026-12-22", "2026-12-22T09:30:00Z", "bench-a", "aaaaaaaaaaaaaaaa",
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
          std::string("Certificate bench-a/3-2 - page 1 of 2"), std::string("Certificate bench-a/3-2 - page 2 of 2")})
        EXPECT_NE(text.find(expected), std::string::npos) << expected;
    // The whole text is searched, so no other wording on the certificate may contain this string
    // either.
    EXPECT_EQ(text.find("of 3"), std::string::npos);
    // One run of each test: the repeatability is not evaluated and the
    // setting stands in for it, saying so.
    for (const char* expected : {"Repeatability (runs of each test)", "NOT EVALUATED (one run)", "0.02 (u_repeatability)"})
        EXPECT_NE(text.find(expected), std::string::npos) << expected;
    // demoSeries stores no run records; the test's own error then counts as a single run.
    EXPECT_EQ(pages[0].rows[0].repeatability.runs, 1);

    // Each results row: flow, error, U and verdict as worked out.
    for (const CertificatePage& page : pages) {
        for (const ResultRow& r : page.rows) {
            char flow[32], error[32], u[32];
            // The formats must match those of the printed table: flow to one decimal, error with
            // its sign and U to two. Meter 1 at test 1 is looked for as "6000.0" and "+0.80".
            std::snprintf(flow, sizeof flow, "%.1f", r.flowRate);
            std::snprintf(error, sizeof error, "%+.2f", r.error);
            std::snprintf(u, sizeof u, "%.2f", r.expandedU);
            // Checked before the result is asked for, because a test without a result still has
            // its flow printed.
            EXPECT_NE(text.find(flow), std::string::npos) << flow;
            // Skips meter 3 at test 2, whose error demoSeries resets, so there is no error or U to
            // look for.
            if (!r.hasResult) continue;
            const std::string rowStart = std::to_string(r.test) + "  ";
            EXPECT_NE(text.find(error), std::string::npos) << "meter " << page.meter << " test " << r.test;
            EXPECT_NE(text.find(u), std::string::npos) << "meter " << page.meter << " test " << r.test;
        }
    }
    // Pages and rows count from zero while meters and tests count from one: this is meter 3 at
    // test 2.
    EXPECT_EQ(pages[2].rows[1].decision, "NO RESULT");
    EXPECT_EQ(pages[1].rows[2].decision, "FAIL");  // +2.20 beyond +1.5
    // +14.2 % is no meter's error but a wrong pulse output or cyclic volume.
    EXPECT_TRUE(pages[2].rows[2].implausible);
    // The flag on the row must also reach the reader as a printed hint.
    EXPECT_NE(text.find("check the meter's pulse output and cyclic volume"), std::string::npos);
}

// Under the guarded rule the distance from the error to the limit is weighed against U, which
// gives four verdicts where the simple rule gives two. The three errors set here cover both
// conditional verdicts and a plain pass.
TEST(CertificatePdf, GuardedRuleGivesConditionalVerdictsWithinUOfALimit) {
    BenchFolder folder;
    CertificateSettings settings;
    settings.rule = DecisionRule::guarded;
    results::StoredSeries series = demoSeries();
    // The meters of a stored test are indexed from one, so meters[1] ends up on pages[0]. Meters 1
    // and 2 have limits of 1.5 either way, meter 3 of 2.
    series.tests[0].meters[1].error = 1.45;   // within 1.5, but by less than U
    series.tests[0].meters[2].error = -0.20;  // well inside
    series.tests[0].meters[3].error = 2.05;   // beyond 2, but by less than U
    const std::vector<CertificatePage> pages = certificatePages(series, settings);
    // The margin to the limit is 1.50 - 1.45 = 0.05, less than U, so the pass is conditional.
    // Meter 3 exceeds its limit by the same 0.05 and fails conditionally, while meter 2 has 1.30
    // to spare.
    EXPECT_EQ(pages[0].rows[0].decision, "CONDITIONAL PASS");
    EXPECT_EQ(pages[1].rows[0].decision, "PASS");
    EXPECT_EQ(pages[2].rows[0].decision, "CONDITIONAL FAIL");
    // The same errors judged without U: 1.45 lies within 1.5 and passes, 2.05 lies beyond 2 and
    // fails.
    settings.rule = DecisionRule::simple;
    const std::vector<CertificatePage> simple = certificatePages(series, settings);
    EXPECT_EQ(simple[0].rows[0].decision, "PASS");
    EXPECT_EQ(simple[2].rows[0].decision, "FAIL");
    std::string problem;
    // The settings carry the simple rule by now, while these pages were worked out under the
    // guarded one. The PDF must state the rule its verdicts were made with, so the writer has to
    // take it from the pages.
    ASSERT_TRUE(writeCertificatePdf(pages, settings, "guarded.pdf", problem)) << problem;
    const std::string text = pdfText("guarded.pdf");
    EXPECT_NE(text.find("Decision rule: guarded acceptance"), std::string::npos);
    EXPECT_NE(text.find("CONDITIONAL PASS"), std::string::npos);
    EXPECT_NE(text.find("CONDITIONAL FAIL"), std::string::npos);
    EXPECT_NE(text.find("Applied to the figures as printed here."), std::string::npos);
    // The first and the last certificate must still end at their second page with the conditional
    // verdicts on them.
    EXPECT_NE(text.find("Certificate bench-a/3-1 - page 2 of 2"), std::string::npos);
    EXPECT_NE(text.find("Certificate bench-a/3-3 - page 2 of 2"), std::string::npos);
}

// The warning is due when U exceeds a third of half the width between the limits, that is when 6 U
// exceeds the full width. With limits of -1.5 and +1.5 the width is 3 and the warning starts above
// U = 0.5; with 2 either way it starts above 0.667.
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
            // The small allowance keeps rounding in the last digits from turning a U exactly on
            // the boundary into a warning.
            EXPECT_EQ(r.capabilityTooLow, 6 * r.expandedU > r.highest - r.lowest + 1e-9)
                << "meter " << page.meter << " test " << r.test << " U " << r.expandedU;
            anyWarned = anyWarned || r.capabilityTooLow;
        }
    // Without this the comparison above could hold with the flag false in each row, and the
    // warning's text would not be put to the test.
    ASSERT_TRUE(anyWarned);
    std::string problem;
    ASSERT_TRUE(writeCertificatePdf(pages, settings, "warned.pdf", problem)) << problem;
    EXPECT_NE(pdfText("warned.pdf").find("capability is too low for simple acceptance"), std::string::npos);
    settings.rule = DecisionRule::guarded;  // the guarded rule counts U itself: no warning
    // The coarse resolution is still set, so rows that were warned about above are among those
    // checked here.
    for (const CertificatePage& page : certificatePages(series, settings))
        for (const ResultRow& r : page.rows) EXPECT_FALSE(r.capabilityTooLow);
}

// Test 1 run three times: meter 1 at +0.50, +0.80, +1.10 (mean +0.80, s 0.30,
// spread 0.60 beyond a third of 1.50), meter 2 at +0.74, +0.75, +0.76 (s
// 0.01, spread 0.02), meter 3 without a result in the second run.
TEST(CertificatePdf, RepeatedRunsGiveTheirNumberSpreadAndTypeATerm) {
    BenchFolder folder;
    results::StoredSeries series = demoSeries();
    // Indexed by run and then by meter. Column 0 is unused because meters count from one, and the
    // 0 for meter 3 in the second run is a filler that the loop leaves out.
    const double errors[3][4] = {{0, 0.50, 0.74, 1.10}, {0, 0.80, 0.75, 0}, {0, 1.10, 0.76, 1.30}};
    // r counts from zero, so r == 1 is the second run. Meter 3's error stays unset there, which is
    // how a run without a result is told from an error of 0.
    for (int r = 0; r < 3; ++r) {
        results::RunRecord run;
        run.run = r + 1;
        for (int m = 1; m <= 3; ++m)
            if (!(m == 3 && r == 1)) run.meters[m].error = errors[r][m];
        series.tests[0].runs.push_back(run);
    }
    // The test's error is kept in step with the mean of its runs: 0.75 for meter 2, and (1.10 +
    // 1.30) / 2 = 1.20 for meter 3. Meter 1 already has its mean of 0.80 from demoSeries.
    series.tests[0].meters[2].error = 0.75;
    series.tests[0].meters[3].error = 1.20;
    const std::vector<CertificatePage> pages = certificatePages(series, CertificateSettings{});
    const ResultRow& m1 = pages[0].rows[0];
    EXPECT_EQ(m1.repeatability.runs, 3);
    // The deviations from the mean are -0.30, 0 and +0.30, so s = sqrt(0.18 / 2) = 0.30, with runs
    // less one as the divisor.
    EXPECT_NEAR(m1.repeatability.standardDeviation, 0.30, 1e-9);
    EXPECT_NEAR(m1.repeatability.spread, 0.60, 1e-9);
    EXPECT_EQ(m1.repeatability.criterion, RepeatabilityCriterion::notMet);
    // The standard deviation of the mean: 0.30 / sqrt(3) = 0.173205.
    EXPECT_NEAR(m1.budget.repeatability, 0.173205, 1e-6);
    EXPECT_GT(m1.budget.coverageFactor, 2.0);  // the Type A term's 2 degrees of freedom
    EXPECT_EQ(pages[1].rows[0].repeatability.criterion, RepeatabilityCriterion::met);
    EXPECT_EQ(pages[2].rows[0].repeatability.runs, 2);  // the runs that gave meter 3 a result
    EXPECT_EQ(pages[0].rows[1].repeatability.runs, 1);  // test 2 stored with no runs: its one error

    std::string problem;
    ASSERT_TRUE(writeCertificatePdf(pages, CertificateSettings{}, "runs.pdf", problem)) << problem;
    const std::string text = pdfText("runs.pdf");
    // The heading is found first because the results table may also have lines that begin with the
    // test number. Searching from here on gives the first such line of the repeatability table,
    // that of meter 1, whose certificate comes first.
    const std::size_t table = text.find("Repeatability (runs of each test)");
    ASSERT_NE(table, std::string::npos);
    const std::size_t row = text.find("\n1 ", table);
    ASSERT_NE(row, std::string::npos);
    // Cuts out the one line, from after its newline up to the next, so that the figures are proved
    // to stand in this row and not elsewhere on the certificate.
    const std::string line = text.substr(row + 1, text.find('\n', row + 1) - row - 1);
    // The spaces round the 3 keep it from matching a digit inside another figure. 0.50 is the
    // limit, a third of 1.50, and 0.17 is the 0.173205 from above as printed.
    for (const char* expected : {" 3 ", "+0.80", "0.30", "0.60", "0.50", "NOT MET", "0.17 (Type A, 2 d.f.)"})
        EXPECT_NE(line.find(expected), std::string::npos) << expected << " in: " << line;
    EXPECT_NE(text.find("MET "), std::string::npos);
    EXPECT_NE(text.find("NOT EVALUATED (one run)"), std::string::npos);  // test 2
}

// An exception leaving the writer would fail the test too, so the outcome must be a false return
// together with a message.
TEST(CertificatePdf, AFileThatCannotBeWrittenIsReportedNotThrown) {
    std::string problem;
    EXPECT_FALSE(writeCertificatePdf(certificatePages(demoSeries(), CertificateSettings{}), CertificateSettings{},
                                     "/nonexistent-folder/cert.pdf", problem));
    EXPECT_FALSE(problem.empty());
}

}  // namespace

namespace {

// Splits the text at the form feeds. A last piece without one still counts as a page, and a
// closing form feed adds no empty page: "a\fb\f" and "a\fb" both give two. A blank page in between
// is kept, so the positions stay those of the PDF, and an empty text gives no pages.
std::vector<std::string> pagesOf(const std::string& text) {
    std::vector<std::string> pages;
    for (std::size_t from = 0; from < text.size();) {
        const std::size_t end = std::min(text.find('\f', from), text.size());
        pages.push_back(text.substr(from, end - from));
        from = end + 1;
    }
    return pages;
}

// The texts a laboratory's certificate must state, as GASBENCH.CFG gives
// them.
CertificateSettings laboratorySettings() {
    CertificateSettings s;
    std::string problem;
    for (const auto& [key, value] : std::vector<std::pair<std::string, std::string>>{
             {"laboratory_name", "Metrology Lab North"},
             {"laboratory_address", "1 Gauge Street, Springfield"},
             {"customer_name", "Springfield Gas Works"},
             {"customer_address", "7 Main Road, Springfield"},
             {"method", "PT-07 rev. 3, after EN 1359"},
             {"limits_from", "class 1.5, EN 1359:1998 table 2"},
             {"traceability_bell", "bell calibrated by gravimetry, certificate NMI-2231"},
             {"traceability_bell_date", "2026-03-14"},
             {"traceability_temperature", "Pt100 sensors against reference thermometer RT-4"},
             {"traceability_temperature_date", "2026-05-02"},
             {"traceability_pressure", "pressure sensors against deadweight tester DW-1"},
             {"traceability_pressure_date", "2026-06-30"},
             {"authorised_by", "A. Ferrer"},
             {"authorised_function", "Head of the flow laboratory"}}) {
        // The return value and the problem are separate answers: a known key with a refused value
        // returns true and fills in the problem, so both are checked. Fatal assertions cannot be
        // used in a function that returns a value.
        EXPECT_TRUE(applyCertificateSetting(s, key, value, problem)) << key;
        EXPECT_EQ(problem, "") << key;
    }
    return s;
}

}  // namespace

// The laboratory's texts are stored with the series, and both the page builder and the writer get
// default settings. Whatever is found in the PDF therefore came from the series.
TEST(CertificatePdf, EachMetersCertificateStatesWhatALaboratoryMust) {
    BenchFolder folder;
    results::StoredSeries series = demoSeries();
    series.meters[2].customer = "";  // the setting's customer
    series.settings = settingsToStore(laboratorySettings());
    const std::vector<CertificatePage> certificates = certificatePages(series, CertificateSettings{});
    ASSERT_EQ(certificates.size(), 3u);
    std::string problem;
    ASSERT_TRUE(writeCertificatePdf(certificates, CertificateSettings{}, "cert.pdf", problem)) << problem;
    const std::vector<std::string> pages = pagesOf(pdfText("cert.pdf"));
    // Fatal, because the loop indexes up to pages[5].
    ASSERT_EQ(pages.size(), 6u);
    for (int m = 1; m <= 3; ++m) {
        const std::string number = "bench-a/3-" + std::to_string(m);
        // Meter m has the pages 2m - 2 and 2m - 1, so meter 3 has 4 and 5. They are joined because
        // a statement may stand on either of the two.
        const std::string both = pages[2 * m - 2] + pages[2 * m - 1];
        for (const std::string& expected :
             {std::string("Metrology Lab North"), std::string("1 Gauge Street, Springfield"),
              std::string("PT-07 rev. 3, after EN 1359"), std::string("class 1.5, EN 1359:1998 table 2"),
              std::string("Calibration date"), std::string("Date of issue"), std::string("2026-12-22"),
              std::string("The results relate only to the item calibrated."),
              std::string("bell calibrated by gravimetry, certificate NMI-2231"), std::string("2026-03-14"),
              std::string("Pt100 sensors against reference thermometer RT-4"), std::string("2026-05-02"),
              std::string("pressure sensors against deadweight tester DW-1"), std::string("2026-06-30"),
              std::string("A. Ferrer"), std::string("Head of the flow laboratory"), std::string("Signature"),
              "Certificate " + number + " - page 1 of 2", "Certificate " + number + " - page 2 of 2"})
            EXPECT_NE(both.find(expected), std::string::npos) << "meter " << m << ": " << expected;
        // the laboratory and the number at the head of both pages
        for (int p : {0, 1}) {
            EXPECT_NE(pages[2 * m - 2 + p].find("Metrology Lab North"), std::string::npos);
            EXPECT_NE(pages[2 * m - 2 + p].find("No. " + number), std::string::npos);
        }
    }
    // A meter's own customer wins, and the setting's address, which belongs
    // to the setting's customer, is not put beside it; a meter without one
    // is the setting's customer, address and all.
    EXPECT_NE(pages[0].find("CITY GAS"), std::string::npos);
    // The absence counts for something because the same address is found on meter 2's first page,
    // pages[2], below.
    EXPECT_EQ(pages[0].find("7 Main Road, Springfield"), std::string::npos);
    EXPECT_NE(pages[2].find("Springfield Gas Works"), std::string::npos);
    EXPECT_NE(pages[2].find("7 Main Road, Springfield"), std::string::npos);
    EXPECT_EQ(certificates[0].customerName, "CITY GAS");
    EXPECT_EQ(certificates[1].customerAddress, "7 Main Road, Springfield");

    // Everything comes from the series: today's settings say otherwise.
    CertificateSettings today = laboratorySettings();
    // Two fields differ from the stored ones, so a value taken from the settings passed in would
    // show.
    today.authorisedBy = "Somebody Else";
    today.method = "another procedure";
    for (const CertificatePage& c : certificatePages(series, today)) {
        EXPECT_EQ(c.authorisedBy, "A. Ferrer");
        EXPECT_EQ(c.method, "PT-07 rev. 3, after EN 1359");
    }
}

// The typed date is read day first, with slash, dash or dot between its parts, and gives an empty
// string when it is no real day. A year of two digits is placed by the time of storing: 26 stored
// in 2026 is 2026, but 98 would be 2098, later than the storing, and becomes 1998.
TEST(CertificatePdf, TheTestDateInIsoFormAndTheDayOfIssueFromTheStoredSeries) {
    struct Case {
        const char* typed;
        const char* stored;
        const char* iso;
    } cases[] = {
        {"22/12/26", "2026-12-22T09:30:00Z", "2026-12-22"},  // METERS DATA's own form
        {"12/05/98", "2026-12-22T09:30:00Z", "1998-05-12"},  // a year after the storing is the century before
        {"31/12/26", "2027-01-01T00:10:00Z", "2026-12-31"},
        {"22-12-2026", "2026-12-22T09:30:00Z", "2026-12-22"},
        {"1.2.2027", "2027-02-01T09:30:00Z", "2027-02-01"},
        {"29/02/24", "2026-12-22T09:30:00Z", "2024-02-29"},
        {"29/02/25", "2026-12-22T09:30:00Z", ""},  // no such day
        {"31/04/26", "2026-12-22T09:30:00Z", ""},
        {"", "2026-12-22T09:30:00Z", ""},
        {"TODAY", "2026-12-22T09:30:00Z", ""},
        {"22/12/2026/1", "2026-12-22T09:30:00Z", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(isoTestDate(c.typed, c.stored), c.iso) << c.typed;

    results::StoredSeries series = demoSeries();
    series.testDate = "no date";  // the day the first test was measured, then
    // Ten minutes before midnight on the day before the series was stored, so the calibration date
    // and the date of issue differ and cannot be confused.
    series.tests[0].measuredAtUtc = "2026-12-21T23:50:00Z";
    // Copied out, because the vector it comes from is a temporary.
    const CertificatePage page = certificatePages(series, CertificateSettings{}).front();
    EXPECT_EQ(page.calibrationDate, "2026-12-21");
    EXPECT_EQ(page.issueDate, "2026-12-22");
}

TEST(CertificatePdf, ACalibrationDateMustBeADay) {
    CertificateSettings s;
    std::string problem;
    // 2024 is a leap year. The empty string comes last, when the field still holds the date before
    // it, and so shows that an empty value clears the field.
    for (const char* good : {"2026-03-14", "2024-02-29", ""}) {
        EXPECT_TRUE(applyCertificateSetting(s, "traceability_bell_date", good, problem));
        EXPECT_EQ(problem, "") << good;
        EXPECT_EQ(s.bell.calibrated, good);
    }
    // In turn: day first, a month without its leading zero, 29 February outside a leap year, a
    // month 13, a 31 April and a word.
    for (const char* bad : {"14/03/2026", "2026-3-14", "2025-02-29", "2026-13-01", "2026-04-31", "yesterday"}) {
        EXPECT_TRUE(applyCertificateSetting(s, "traceability_pressure_date", bad, problem));
        EXPECT_NE(problem, "") << bad;
        // A refused value must leave the field as it was, and here it has been empty since the
        // settings were made.
        EXPECT_EQ(s.pressureSensors.calibrated, "") << bad;
    }
}

TEST(CertificatePdf, TheLeakFromTheLeakageTestStoredWithTheSeriesElseTheSettingSayingWhich) {
    BenchFolder folder;
    results::StoredSeries series = demoSeries();
    std::string problem;
    ASSERT_TRUE(writeCertificatePdf(certificatePages(series, CertificateSettings{}), CertificateSettings{},
                                    "untested.pdf", problem));
    EXPECT_NE(pdfText("untested.pdf").find("the leak (setting u_leak: no leakage test stored)"), std::string::npos);

    // Measured at this time, over 600 s, with a loss of 0.30 L: 0.30 x 3600 / 600 = 1.8 L/h.
    series.leakage = {"2026-12-22T07:30:00Z", 600, 0.30};
    const std::vector<CertificatePage> pages = certificatePages(series, CertificateSettings{});
    ASSERT_TRUE(writeCertificatePdf(pages, CertificateSettings{}, "tested.pdf", problem));
    // A run of spaces, line breaks or form feeds becomes one space, so a sentence can be found
    // wherever it wraps. The cast is needed because isspace is undefined for negative values,
    // which the bytes of accented letters can be.
    std::string text;  // its lines joined: the statement wraps
    for (char ch : pdfText("tested.pdf"))
        if (!(std::isspace(static_cast<unsigned char>(ch)) && !text.empty() && text.back() == ' '))
            text.push_back(std::isspace(static_cast<unsigned char>(ch)) ? ' ' : ch);
    EXPECT_NE(text.find("the leak (the leakage test stored with the series, 2026-12-22T07:30:00Z: 0.300 L in 600 s)"),
              std::string::npos)
        << text;
    EXPECT_EQ(text.find("no leakage test stored"), std::string::npos);
    // each test's leak against its own flow: 1.8 L/h of 6000, 1200 and 40 l/h
    const double expected[] = {0.03, 0.15, 4.5};
    for (const ResultRow& r : pages[0].rows) {
        const auto line = std::find_if(r.budget.lines.begin(), r.budget.lines.end(),
                                       [](const BudgetLine& l) { return l.input == "leak (leakage test of the series)"; });
        ASSERT_NE(line, r.budget.lines.end()) << "test " << r.test;
        // The leak enters as the half width of a rectangular distribution, hence the division by
        // sqrt(3): 4.5 % at test 3 gives about 2.598 %.
        EXPECT_NEAR(line->standardUncertainty, expected[r.test - 1] / std::sqrt(3.0), 1e-9) << "test " << r.test;
    }
}
