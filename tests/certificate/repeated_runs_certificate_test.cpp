// An automatic sequence of three runs of test 1 on meters of a known noise,
// stored at F6 and certified from the results database: each meter's page
// gives the runs, their standard deviation and the Type A term as the three
// errors of AUTOMATI.TXT have them, and the spread found lies within its own
// uncertainty of the simulated bench's noise.
#include "autotest/auto_bench.h"
#include "certificate/certificate_at_f6.h"
#include "certificate/certificate_command.h"
#include "results/results_store.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

using namespace platform;

namespace {

std::vector<double> logged(const std::vector<std::string>& lines, const std::string& label) {
    std::vector<double> values;
    for (const std::string& line : lines)
        if (line.compare(0, label.size(), label) == 0) values.push_back(std::atof(line.c_str() + label.size()));
    return values;
}

std::vector<std::string> pdfPages(const std::string& pdf) {
    if (std::system(("pdftotext -layout '" + pdf + "' certificate.txt").c_str()) != 0) return {};
    std::ifstream in("certificate.txt");
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<std::string> pages;
    for (std::size_t from = 0; from < text.size();) {
        const std::size_t end = std::min(text.find('\f', from), text.size());
        pages.push_back(text.substr(from, end - from));
        from = end + 1;
    }
    return pages;
}

// The cells of test 1's line in the repeatability table of a page.
std::vector<std::string> repeatabilityCells(const std::string& page) {
    const std::size_t table = page.find("Repeatability (runs of each test)");
    if (table == std::string::npos) return {};
    const std::size_t at = page.find("\n1 ", table);
    if (at == std::string::npos) return {};
    const std::string line = page.substr(at + 1, page.find('\n', at + 1) - at - 1);
    std::vector<std::string> cells;
    for (std::size_t from = 0; from < line.size();) {
        const std::size_t start = line.find_first_not_of(' ', from);
        if (start == std::string::npos) break;
        std::size_t end = line.find("  ", start);
        if (end == std::string::npos) end = line.size();
        cells.push_back(line.substr(start, end - start));
        from = end;
    }
    return cells;
}

bool testsMenuIdle() { return textAt(33, 2, 14) == "AUTOMATIC TEST" && fgAt(25, 25) == black; }

TEST(RepeatedRunsCertificate, ThreeRunsOnNoisyMetersGiveTheirSpreadAndTypeATermFromTheDatabase) {
    sim::SimSettings s;
    s.meters[0].errorPercent = 0.80;
    s.meters[0].errorNoisePercent = 0.30;
    s.meters[1].errorPercent = -0.50;  // no noise
    s.meters[2].errorPercent = 0.25;
    s.meters[2].errorNoisePercent = 1.00;
    const double noise[4] = {0, 0.30, 0, 1.00};
    AutoBench b(s);
    loadMetersData(b.bench.metersData);
    b.bench.metersData.testDate = "12/05/98";
    b.bench.repetitions = 3;
    b.bench.testData.flowRateText[2] = "0";  // tests 2 and 3 are left out
    b.bench.testData.flowRateText[3] = "0";
    std::filesystem::create_directory("TESTS");
    results::setResultsSettings({"BENCH-A", "RESULTS.DB", "OUTBOX.DB"});
    certificate::CertificateSettings notAtF6;
    notAtF6.atF6 = false;
    certificate::setCertificateSettings(notAtF6);

    // F4; once the sequence is over F6 and Y; then ESC.
    int stage = 0;
    b.sim->keyboard.onIdle([&] {
        if (!b.sim->keyboard.empty()) return;
        if (stage == 0 && b.bench.automaticLog.isOpen()) stage = 1;
        if (stage == 1 && !b.bench.automaticLog.isOpen() && testsMenuIdle()) {
            stage = 2;
            b.sim->type(keys::f(6));
        } else if (stage == 2 && textAt(32, 14, 16) == "FILE STORED WITH") {
            stage = 3;
            b.sim->type("y");
        } else if (stage == 3 && testsMenuIdle()) {
            stage = 4;
            b.sim->type(keys::esc);
        }
    });
    b.sim->type(keys::f(4));
    runTestsMenu(b.bench);
    b.sim->keyboard.onIdle({});
    certificate::setCertificateSettings(certificate::CertificateSettings{});
    ASSERT_EQ(stage, 4);

    // The certificate of the stored series, read back from the database.
    std::FILE* quiet = std::fopen("/dev/null", "w");
    const int code = certificate::runCertificateCommand({"1", "--output", "runs.pdf"}, "RESULTS.DB", "TESTS",
                                                        certificate::CertificateSettings{}, quiet, quiet);
    std::fclose(quiet);
    ASSERT_EQ(code, 0);
    const std::vector<std::string> pages = pdfPages("runs.pdf");
    ASSERT_GE(pages.size(), 3u);

    const std::vector<std::string> lines = b.logLines();
    for (int m = 1; m <= 3; ++m) {
        SCOPED_TRACE("meter " + std::to_string(m));
        // The three runs as logged (two decimals), their mean and s by hand.
        const std::vector<double> runs = logged(lines, "ERROR CONTADOR " + std::to_string(m) + ":= ");
        ASSERT_EQ(runs.size(), 3u);
        const double mean = (runs[0] + runs[1] + runs[2]) / 3;
        double squares = 0;
        for (double e : runs) squares += (e - mean) * (e - mean);
        const double sd = std::sqrt(squares / 2);
        const double spread = std::max({runs[0], runs[1], runs[2]}) - std::min({runs[0], runs[1], runs[2]});

        // Test, runs, mean, s, spread, MPE/3, criterion, u repeatability.
        // the page of meter m's certificate that holds the table
        std::string page;
        for (const std::string& p : pages)
            if (p.find("No. BENCH-A/1-" + std::to_string(m)) != std::string::npos &&
                p.find("Repeatability (runs of each test)") != std::string::npos)
                page = p;
        const std::vector<std::string> cells = repeatabilityCells(page);
        ASSERT_EQ(cells.size(), 8u) << page;
        EXPECT_EQ(cells[1], "3");
        EXPECT_NEAR(std::atof(cells[2].c_str()), mean, 0.011);
        EXPECT_NEAR(std::atof(cells[3].c_str()), sd, 0.011);  // the logged errors are rounded to 0.01
        EXPECT_NEAR(std::atof(cells[4].c_str()), spread, 0.011);
        EXPECT_EQ(cells[5], "0.50");  // a third of 1.50
        if (spread <= 0.495) {
            EXPECT_EQ(cells[6], "MET");  // nearer 0.50 the rounding of the log decides
        }
        if (spread >= 0.515) {
            EXPECT_EQ(cells[6], "NOT MET");
        }
        EXPECT_NEAR(std::atof(cells[7].c_str()), sd / std::sqrt(3.0), 0.011);
        EXPECT_NE(cells[7].find("(Type A, 2 d.f.)"), std::string::npos) << cells[7];

        // s of three runs against the bench's noise sigma: 2 s^2 / sigma^2
        // is chi-square of 2 degrees of freedom, whose 0.05 % and 99.95 %
        // points (0.0010 and 15.20) put s within 0.022 and 2.76 sigma. (The
        // bench's seed gives meter 1 0.85, 0.97, 0.32 and meter 3 1.69,
        // -2.63, 0.47: s 0.35 at sigma 0.30 and 2.23 at sigma 1.00.)
        if (noise[m] == 0) {
            EXPECT_LT(sd, 0.02);
        } else {
            EXPECT_GT(sd, 0.022 * noise[m]);
            EXPECT_LT(sd, 2.76 * noise[m]);
        }
    }
}

}  // namespace
