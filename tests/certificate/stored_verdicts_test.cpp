// The verdict each result's certificate prints is stored with the series
// with its rule, and results show and the CSV give it beside the simple
// verdict of the screen: the cases at the limits under both rules.
#include "certificate/certificate_content.h"
#include "certificate/decision_rule.h"
#include "results/canonical_form.h"
#include "results/results_commands.h"
#include "results/sqlite_backend.h"
#include "support/bench_folder.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Two tests of three meters at the limits of +-1.50 %; the bench's own
// verdict compares the unrounded error, as the screen colours it.
results::StoredSeries seriesAtTheLimits(certificate::DecisionRule rule) {
    // The first row lies on a limit once rounded to two decimals: 1.504 prints 1.50. The second
    // lies on a limit moved by U: 1.50 - 0.13 = 1.37 and 1.50 + 0.13 = 1.63.
    const double errors[2][3] = {{1.5, 1.504, -1.5049}, {1.37, 1.3668, 1.6332}};
    results::StoredSeries s;
    // Both series go into one database in the test below, so uid and result file differ by rule.
    s.uid = rule == certificate::DecisionRule::guarded ? std::string(32, 'a') : std::string(32, 'b');
    s.benchId = "BENCH-A";
    s.storedAtUtc = "2026-12-22T10:00:00Z";
    s.resultFile = rule == certificate::DecisionRule::guarded ? "22122601" : "22122602";
    for (int m = 1; m <= 3; ++m) s.meters[m].serialNumber = "SN-" + std::to_string(m);
    for (int test = 1; test <= 2; ++test) {
        results::TestResult t;
        t.test = test;
        t.kind = "automatic";
        t.meanFlowRate = test == 1 ? 6000 : 1200;
        t.testVolumeText = "100";
        t.atmosphericPressure = 1013.25;
        // Equal inlet and outlet temperatures leave no term for the gas temperature inside the
        // meter, which would carry U well above 0.13.
        t.bellTemperature = t.inletTemperature = t.outletTemperature = 20;
        t.bellPressure = 20;
        for (int m = 1; m <= 3; ++m) {
            results::MeterResult& r = t.meters[m];
            r.error = errors[test - 1][m - 1];
            r.lowestError = -1.5;
            r.highestError = 1.5;
            // 1.504 fails here but passes on the certificate under the simple rule, so the two
            // verdicts can be told apart in the output.
            r.verdict = *r.error >= -1.5 && *r.error <= 1.5 ? results::Verdict::pass : results::Verdict::fail;
            r.temperature = 20;
            // 1013.25 outside plus 20 in the bell.
            r.absolutePressure = 1033.25;
        }
        s.tests.push_back(t);
    }
    s.bellTable.name = "TABLA.DAT";
    s.bellTable.contents.assign(198, 0);
    s.spans.name = "SPAN.DAT";
    s.spans.contents.assign(56, 0);
    // Hashed after the contents are filled, so each digest belongs to the bytes stored beside it.
    s.bellTable.sha256 = results::sha256Hex(s.bellTable.contents);
    s.spans.sha256 = results::sha256Hex(s.spans.contents);
    certificate::CertificateSettings settings;
    settings.rule = rule;
    settings.inputs.bellVolumePercent = 0.04;  // U 0.13 at every point
    settings.inputs.temperatureK = 0.0978;
    s.settings = certificate::settingsToStore(settings);
    // Comes last, since it needs the errors, limits and settings already in place. The default
    // settings passed here are the same for both series, so only the stored settings can make
    // their rules differ.
    certificate::addPrintedVerdicts(s, certificate::CertificateSettings{});
    return s;
}

std::string command(const std::vector<std::string>& args) {
    char* text = nullptr;
    std::size_t size = 0;
    std::FILE* out = open_memstream(&text, &size);
    // Output and error text share one stream. A non-zero result is recorded as a failure, yet the
    // text is still returned for the caller's messages.
    EXPECT_EQ(results::runResultsCommand(args, "RESULTS.DB", "OUTBOX.DB", out, out), 0);
    // text and size are only settled once the stream is closed. The buffer is then the caller's to
    // free, after it has been copied.
    std::fclose(out);
    std::string s(text, size);
    std::free(text);
    return s;
}

// The CSV's cells of a column for each row, split at the commas (no cell
// of these rows is quoted).
std::vector<std::string> column(const std::string& csv, const std::string& name) {
    std::vector<std::vector<std::string>> rows;
    std::istringstream lines(csv);
    for (std::string line; std::getline(lines, line);) {
        // getline stops at the line feed, so a carriage return would stick to the last cell.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        std::vector<std::string>& row = rows.emplace_back();
        std::istringstream cells(line);
        for (std::string cell; std::getline(cells, cell, ',');) row.push_back(cell);
        // getline yields nothing after a closing comma: "a,b," gives two cells, and the empty
        // third is added here.
        if (!line.empty() && line.back() == ',') row.emplace_back();
    }
    // The whole header cell must match, so "verdict" does not find "certificate_verdict". At least
    // a header line is required.
    std::size_t at = 0;
    while (at < rows[0].size() && rows[0][at] != name) ++at;
    std::vector<std::string> out;
    // An unknown column or a short row gives "?", which fails the comparison instead of reading
    // past the row.
    for (std::size_t i = 1; i < rows.size(); ++i) out.push_back(at < rows[i].size() ? rows[i][at] : "?");
    return out;
}

TEST(StoredVerdicts, TheCasesAtTheLimitsUnderBothRulesInShowAndCsv) {
    BenchFolder folder;
    auto db = results::openSqliteResults("RESULTS.DB", true);
    // Guarded is appended first and so is read back as series 1, simple as series 2.
    for (auto rule : {certificate::DecisionRule::guarded, certificate::DecisionRule::simple}) {
        results::StoredSeries s = seriesAtTheLimits(rule);
        for (const certificate::CertificatePage& page : certificate::certificatePages(s, {}))
            for (const certificate::ResultRow& row : page.rows)
                ASSERT_EQ(certificate::printedPercent(row.expandedU), "0.13") << page.meter << " " << row.test;
        db->append(s);
    }
    // error, screen, guarded, simple: tests 1 and 2, meters 1 to 3
    struct Case {
        const char *printed, *screen, *guarded, *simple;
    };
    const Case cases[] = {
        {"1.50", "PASS", "CONDITIONAL PASS", "PASS"},    // 1.5
        {"1.50", "FAIL", "CONDITIONAL PASS", "PASS"},    // 1.504 prints 1.50: a limit itself is inside
        {"-1.50", "FAIL", "CONDITIONAL PASS", "PASS"},   // -1.5049
        {"1.37", "PASS", "PASS", "PASS"},                // 1.37 + U reaches the limit
        {"1.37", "PASS", "PASS", "PASS"},                // 1.3668
        {"1.63", "FAIL", "CONDITIONAL FAIL", "FAIL"},    // 1.6332
    };
    for (const char* id : {"1", "2"}) {
        const bool guarded = id[0] == '1';
        const std::string show = command({"show", id});
        EXPECT_NE(show.find(guarded ? "VERDICT    CERTIFICATE (guarded)  P.LOSS" : "VERDICT    CERTIFICATE (simple)   P.LOSS"),
                  std::string::npos)
            << show;
        // Each search starts at the previous match, so the rows must appear in this order.
        // Neighbouring rows differ in meter number and cannot match the same text twice.
        std::size_t at = 0;
        for (std::size_t i = 0; i < 6; ++i) {
            const Case& c = cases[i];
            char row[120];
            std::snprintf(row, sizeof row, "  %5zu   %6s  -1.50 .. 1.50     %-9s  %-21s  ", i % 3 + 1, c.printed,
                          c.screen, guarded ? c.guarded : c.simple);
            at = show.find(row, at);
            EXPECT_NE(at, std::string::npos) << "row " << i << " of series " << id << ": " << row << "\n" << show;
        }
    }
    const std::string csv = command({"csv"});
    // Twelve rows in the order stored, six for each rule. The screen's verdicts repeat unchanged,
    // as they do not depend on the rule.
    std::vector<std::string> expected, rules, screen;
    for (const char* rule : {"guarded", "simple"})
        for (const Case& c : cases) {
            expected.push_back(rule[0] == 'g' ? c.guarded : c.simple);
            rules.push_back(rule);
            screen.push_back(c.screen);
        }
    EXPECT_EQ(column(csv, "certificate_verdict"), expected) << csv;
    EXPECT_EQ(column(csv, "decision_rule"), rules);
    EXPECT_EQ(column(csv, "verdict"), screen);
}

// A stored verdict is sealed with the series like every other field.
TEST(StoredVerdicts, AChangedStoredVerdictChangesTheHash) {
    results::StoredSeries s = seriesAtTheLimits(certificate::DecisionRule::guarded);
    const std::string hash = results::chainHash(s);
    // tests counts from 0 and meters from 1: this is test 2, meter 3, whose 1.63 was stored as
    // CONDITIONAL FAIL.
    s.tests[1].meters[3].decision = "CONDITIONAL PASS";
    EXPECT_NE(results::chainHash(s), hash);
    const results::StoredSeries back = results::seriesFromCanonicalForm(results::canonicalForm(s));
    // Working the verdict out again would give CONDITIONAL FAIL, so this shows that the stored
    // text itself is read back.
    EXPECT_EQ(back.tests[1].meters[3].decision, "CONDITIONAL PASS");
    EXPECT_EQ(back.tests[1].meters[3].decisionRule, "guarded");
}

}  // namespace
