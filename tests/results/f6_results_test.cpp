// F6 after an automatic sequence on the simulated bench, as the operator
// runs it: the series goes into the results database with the errors the
// screen shows; a database that cannot be written brings the box, the series
// waits in the outbox and the tests menu goes on.
#include "autotest/auto_bench.h"
#include "certificate/certificate_at_f6.h"
#include "certificate/certificate_command.h"
#include "hardware/counter_board.h"
#include "state/settings_files.h"
#include "results/program_version.h"
#include "results/results_backend.h"
#include "results/results_commands.h"
#include "results/results_store.h"
#include "results/canonical_form.h"
#include "results/sqlite_backend.h"
#include "shell/series_at_f6.h"
#include "sim/virtual_clock.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <functional>
#include <string>

using namespace platform;

namespace {

struct F6Session {
    AutoBench b;
    std::string screenErrors[4][4];  // [test][meter], as the results table shows them
    bool menuLeft = false;

    explicit F6Session(const sim::SimSettings& settings = sim::SimSettings()) : b(settings) {
        loadMetersData(b.bench.metersData);
        b.bench.metersData.testDate = "12/05/98";
        b.bench.metersData.meterSerialNumber[2] = "A-2024-0042";
        for (int t = 1; t <= 3; ++t) b.bench.testData.testVolumeText[t] = "20";
        std::filesystem::create_directory("TESTS");
        results::setResultsSettings({"BENCH-A", "RESULTS.DB", "OUTBOX.DB"});
    }

    std::function<void()> beforeF6;  // what happens between the sequence and F6
    int flowColours[4] = {};          // the mean flow rate's colour in each row at F6

    // F4, then F6 with Y once the sequence is over, then ESC in the tests menu.
    void run() {
        int stage = 0;
        b.sim->keyboard.onIdle([&] {
            if (stage == 0 && b.bench.automaticLog.isOpen()) stage = 1;
            if (stage == 1 && !b.bench.automaticLog.isOpen()) {
                for (int t = 1; t <= 3; ++t)
                    for (int m = 1; m <= 3; ++m) screenErrors[t][m] = textAt(5 + 7 * (m - 1), t + 11, 6);
                for (int t = 1; t <= 3; ++t) flowColours[t] = fgAt(29, t + 11);
                if (beforeF6) beforeF6();
                stage = 2;
                b.sim->type(keys::f(6));
            } else if (stage == 2 && textAt(32, 14, 16) == "FILE STORED WITH") {
                stage = 3;
                b.sim->type("y");
            } else if (stage == 3 && textAt(32, 14, 16) != "FILE STORED WITH") {
                stage = 4;
                b.sim->type(keys::esc);
            }
        });
        b.sim->type(keys::f(4));
        runTestsMenu(b.bench);
        menuLeft = stage == 4;
    }
};

std::string fileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::string command(const std::vector<std::string>& args, int& code) {
    char* text = nullptr;
    std::size_t size = 0;
    std::FILE* out = open_memstream(&text, &size);
    std::FILE* err = std::fopen("/dev/null", "w");
    code = results::runResultsCommand(args, "RESULTS.DB", "OUTBOX.DB", out, err);
    std::fclose(out);
    std::fclose(err);
    std::string s(text, size);
    std::free(text);
    return s;
}

}  // namespace

TEST(F6Results, TheSeriesOfTheSequenceIsInTheDatabaseWithTheErrorsOnTheScreen) {
    F6Session s;
    s.run();
    ASSERT_TRUE(s.menuLeft);
    EXPECT_TRUE(std::filesystem::exists("TESTS/12059800.DCE"));
    int code = -1;
    const std::string list = command({"list", "--serial", "A-2024-0042"}, code);
    EXPECT_EQ(code, 0);
    EXPECT_NE(list.find("BENCH-A            1  12059800  12/05/98"), std::string::npos) << list;
    const std::string show = command({"show", "1"}, code);
    EXPECT_EQ(code, 0);
    for (int t = 1; t <= 3; ++t) {
        EXPECT_NE(show.find("Test " + std::to_string(t) + " (automatic)"), std::string::npos) << show;
        for (int m = 1; m <= 3; ++m) {
            ASSERT_NE(s.screenErrors[t][m].find('.'), std::string::npos) << "no error on the screen";
            // the row of meter m in the table of test t
            const std::size_t table = show.find("Test " + std::to_string(t) + " (");
            const std::string row = "      " + std::to_string(m) + "   " + s.screenErrors[t][m];
            EXPECT_NE(show.find(row, table), std::string::npos) << row << "\n" << show;
        }
    }
    command({"verify"}, code);
    EXPECT_EQ(code, 0);
    EXPECT_FALSE(std::filesystem::exists("OUTBOX.DB"));
}

TEST(F6Results, AReadOnlyDatabaseBringsTheBoxTheSeriesWaitsAndTheMenuGoesOn) {
    F6Session s;
    results::openSqliteResults("RESULTS.DB", true);  // made earlier, then marked read-only
    ::chmod("RESULTS.DB", 0444);
    std::string boxLines;
    ScreenWatch box(
        s.b.sim->clock, [] { return textAt(23, 14, 29) == "RESULTS DATABASE NOT WRITTEN."; },
        [&] {
            for (int line = 11; line <= 17; ++line) boxLines += textAt(20, line, 41) + "\n";
        });
    s.run();
    ::chmod("RESULTS.DB", 0644);
    ASSERT_TRUE(box.fired);
    EXPECT_NE(boxLines.find("THE SERIES WAITS IN THE OUTBOX"), std::string::npos) << boxLines;
    EXPECT_NE(boxLines.find("WARNING"), std::string::npos) << boxLines;
    EXPECT_TRUE(s.menuLeft);  // the tests menu took ESC after the box
    EXPECT_TRUE(std::filesystem::exists("TESTS/12059800.DCE"));
    EXPECT_TRUE(std::filesystem::exists("TEMP.DCE"));  // the report still follows
    std::vector<results::StoredSeries> waiting = results::seriesInOutbox("OUTBOX.DB");
    ASSERT_EQ(waiting.size(), 1u);
    EXPECT_EQ(waiting[0].resultFile, "12059800");
    EXPECT_EQ(waiting[0].tests.size(), 3u);
    EXPECT_EQ(results::openSqliteResults("RESULTS.DB", false)->chainOrder().size(), 0u);
    // writable again: the next start-up sends it
    EXPECT_EQ(results::forwardWaitingSeries(), 1u);
    EXPECT_EQ(results::openSqliteResults("RESULTS.DB", false)->chainOrder().size(), 1u);
}

namespace {
// The text of a PDF; in layout it leaves out text drawn at an angle.
std::string pdfText(const std::string& pdf, bool layout = true) {
    if (std::system(("pdftotext " + std::string(layout ? "-layout" : "-raw") + " '" + pdf + "' certificate.txt").c_str()) != 0)
        return {};
    std::FILE* f = std::fopen("certificate.txt", "r");
    std::string text;
    char buffer[4096];
    while (std::size_t n = std::fread(buffer, 1, sizeof buffer, f)) text.append(buffer, n);
    std::fclose(f);
    return text;
}
}  // namespace

TEST(F6Results, TheCertificateGoesBesideTheResultFileWithTheErrorsOnTheScreen) {
    F6Session s;
    certificate::setCertificateSettings(certificate::CertificateSettings{});
    s.run();
    ASSERT_TRUE(s.menuLeft);
    const std::string text = pdfText("TESTS/12059800.pdf");
    ASSERT_FALSE(text.empty()) << "no certificate beside the result file";
    EXPECT_NE(text.find("No. BENCH-A/1-2"), std::string::npos) << text;  // bench, its series number, meter
    EXPECT_NE(text.find("A-2024-0042"), std::string::npos);
    EXPECT_NE(text.find("BENCH-A"), std::string::npos);
    for (int t = 1; t <= 3; ++t) {
        for (int m = 1; m <= 3; ++m) {
            std::string shown = s.screenErrors[t][m];
            shown.erase(0, shown.find_first_not_of(' '));
            if (shown[0] != '-') shown = "+" + shown;
            EXPECT_NE(text.find(shown), std::string::npos) << "test " << t << " meter " << m << ": " << shown;
        }
    }
}

TEST(F6Results, NoCertificateAtF6WhenTheInstallationSaysSo) {
    F6Session s;
    certificate::CertificateSettings off;
    off.atF6 = false;
    certificate::setCertificateSettings(off);
    s.run();
    certificate::setCertificateSettings(certificate::CertificateSettings{});
    EXPECT_TRUE(std::filesystem::exists("TESTS/12059800.DCE"));
    EXPECT_FALSE(std::filesystem::exists("TESTS/12059800.pdf"));
}

TEST(F6Results, TheLimitsJudgeByTestOnTheScreenInTheDatabaseAndOnTheCertificate) {
    // Installed limits: tests 1-2 within -1.5 .. 1.5, test 3 within +-3. A
    // meter 3 at +2.00 fails test 1 and a meter 1 at +2.50 passes test 3.
    sim::SimSettings bench;
    bench.meters[0].errorPercent = 2.50;
    bench.meters[1].errorPercent = -0.50;
    bench.meters[2].errorPercent = 2.00;
    F6Session s(bench);
    certificate::setCertificateSettings(certificate::CertificateSettings{});
    int colours[4][4] = {};
    ScreenWatch table(
        s.b.sim->clock, [&] { return textAt(32, 14, 16) == "FILE STORED WITH"; },
        [&] {
            for (int t = 1; t <= 3; ++t)
                for (int m = 1; m <= 3; ++m) colours[t][m] = fgAt(5 + 7 * (m - 1), t + 11);
        });
    s.run();
    ASSERT_TRUE(s.menuLeft);
    ASSERT_TRUE(table.fired);
    const int expected[4][4] = {{}, {0, yellow, white, yellow}, {0, yellow, white, yellow}, {0, white, white, white}};
    for (int t = 1; t <= 3; ++t)
        for (int m = 1; m <= 3; ++m) EXPECT_EQ(colours[t][m], expected[t][m]) << "test " << t << " meter " << m;

    int code = -1;
    const std::string show = command({"show", "1"}, code);
    ASSERT_EQ(code, 0);
    const auto rowOf = [&](int t, int m) {
        const std::size_t ofTest = show.find("Test " + std::to_string(t) + " (");
        const std::size_t at = show.find("\n      " + std::to_string(m) + "   ", ofTest);
        return show.substr(at + 1, show.find('\n', at + 1) - at - 1);
    };
    EXPECT_NE(rowOf(1, 3).find("-1.50 .. 1.50     FAIL"), std::string::npos) << rowOf(1, 3);
    EXPECT_NE(rowOf(1, 1).find("-1.50 .. 1.50     FAIL"), std::string::npos) << rowOf(1, 1);
    EXPECT_NE(rowOf(3, 1).find("-3.00 .. 3.00     PASS"), std::string::npos) << rowOf(3, 1);
    EXPECT_NE(rowOf(3, 3).find("-3.00 .. 3.00     PASS"), std::string::npos) << rowOf(3, 3);

    // The results of meter 3 (on the first page of its certificate, the
    // fifth of the file) and of meter 1 (the first).
    const std::string text = pdfText("TESTS/12059800.pdf");
    ASSERT_FALSE(text.empty());
    std::vector<std::string> pages;
    for (std::size_t from = 0; from < text.size();) {
        const std::size_t end = std::min(text.find('\f', from), text.size());
        pages.push_back(text.substr(from, end - from));
        from = end + 1;
    }
    ASSERT_GE(pages.size(), 6u);
    const auto resultRow = [&](const std::string& page, int t) {
        const std::size_t at = page.find("\n" + std::to_string(t) + "  ", page.find("Flow (l/h)"));
        return at == std::string::npos ? std::string() : page.substr(at + 1, page.find('\n', at + 1) - at - 1);
    };
    const std::string m3t1 = resultRow(pages[4], 1), m1t3 = resultRow(pages[0], 3);
    EXPECT_NE(m3t1.find("-1.50 .. +1.50"), std::string::npos) << m3t1;
    EXPECT_NE(m3t1.find("FAIL"), std::string::npos) << m3t1;
    EXPECT_NE(m1t3.find("-3.00 .. +3.00"), std::string::npos) << m1t3;
    EXPECT_NE(m1t3.find("PASS"), std::string::npos) << m1t3;
}

TEST(F6Results, ResultsMeasuredBeforeARecalibrationAreStoredWithTheTableTheyWereMeasuredUnder) {
    F6Session s;
    const std::string before = results::sha256Hex(calibrationTableRecord(s.b.bench.positionText, s.b.bench.pulsesText));
    std::string after;
    s.beforeF6 = [&] {
        // a validated ELECTRONIC CALIBRATION: the new table in force and in TABLA.DAT
        s.b.bench.pulsesText[11] = std::to_string(textToInteger(s.b.bench.pulsesText[11].str()) + 40);
        saveCalibrationTable(s.b.bench.positionText, s.b.bench.pulsesText);
        after = results::sha256Hex(calibrationTableRecord(s.b.bench.positionText, s.b.bench.pulsesText));
    };
    s.run();
    ASSERT_TRUE(s.menuLeft);
    ASSERT_NE(before, after);
    int code = -1;
    const std::string show = command({"show", "1"}, code);
    ASSERT_EQ(code, 0);
    EXPECT_NE(show.find("TABLA.DAT sha256 " + before), std::string::npos) << show;
    EXPECT_EQ(show.find(after), std::string::npos) << "the new table lent its hash to the old results";
    command({"verify"}, code);
    EXPECT_EQ(code, 0);
}

TEST(F6Results, ASimulatedSeriesIsMarkedEverywhereWithAWallClockTimeAndAFlowOffItsTestDataIsFlagged) {
    F6Session s;
    // The records' wall clock apart from the bench's virtual one (as the
    // simulated bench runs: at --speed 50 the virtual one runs hours ahead).
    platform::WallClock wall;
    wall.year = 2031, wall.month = 3, wall.day = 4, wall.hour = 5, wall.minute = 6, wall.second = 7;
    platform::VirtualClock records(wall);
    platform::current().recordsClock = &records;
    platform::current().simulatedBench = true;
    const std::string stamp = platform::recordsUtcStamp();
    s.b.bench.testData.flowRateText[2] = "600";  // the line of test 2 flows 1200 l/h
    certificate::setCertificateSettings(certificate::CertificateSettings{});
    s.run();
    platform::current().recordsClock = nullptr;
    platform::current().simulatedBench = false;
    ASSERT_TRUE(s.menuLeft);
    EXPECT_EQ(s.flowColours[1], white);
    EXPECT_EQ(s.flowColours[2], lightRed);
    EXPECT_EQ(s.flowColours[3], white);

    int code = -1;
    const std::string show = command({"show", "1"}, code);
    ASSERT_EQ(code, 0);
    EXPECT_NE(show.find("Bench...........: SIMULATED BENCH \u2014 NOT A CALIBRATION"), std::string::npos) << show;
    EXPECT_NE(show.find("Stored (UTC)....: " + stamp), std::string::npos) << show;
    EXPECT_NE(show.find("  measured (UTC) " + stamp), std::string::npos) << show;
    const std::size_t test2 = show.find("Test 2 ("), test3 = show.find("Test 3 (");
    const std::size_t flagged = show.find("mean flow rate more than the installation's margin", test2);
    EXPECT_LT(flagged, test3) << show;
    EXPECT_EQ(show.find("mean flow rate more than", test3), std::string::npos);
    const std::string list = command({"list"}, code);
    EXPECT_NE(list.find("SIMULATED BENCH"), std::string::npos) << list;
    const std::string csv = command({"csv"}, code);
    EXPECT_NE(csv.find(",1," + stamp + ",1,"), std::string::npos) << csv;  // test 2: simulated, its time, flagged
    EXPECT_NE(csv.find(",1," + stamp + ",0,"), std::string::npos) << csv;  // test 1 or 3

    const std::string text = pdfText("TESTS/12059800.pdf");
    ASSERT_FALSE(text.empty());
    const std::string raw = pdfText("TESTS/12059800.pdf", false);  // the banner lies across the page
    std::size_t pages = 0, banners = 0;
    for (char c : raw) pages += c == '\f';
    for (std::size_t at = 0; (at = raw.find("SIMULATED BENCH \u2014 NOT A CALIBRATION", at)) != std::string::npos; ++at)
        ++banners;
    EXPECT_GE(pages, 3u);
    EXPECT_EQ(banners, pages) << raw;
    EXPECT_NE(text.find("Test 2: the mean flow rate"), std::string::npos) << text;
}

// A series that waited in the outbox gets its certificate when it is stored
// (at the next start-up or F6), under its bench's number, and only once.
TEST(F6Results, ASeriesFromTheOutboxGetsItsCertificateOnceItIsStored) {
    F6Session s;
    results::openSqliteResults("RESULTS.DB", true);
    ::chmod("RESULTS.DB", 0444);
    s.run();
    ::chmod("RESULTS.DB", 0644);
    ASSERT_TRUE(s.menuLeft);
    const std::vector<results::StoredSeries> waiting = results::seriesInOutbox("OUTBOX.DB");
    ASSERT_EQ(waiting.size(), 1u);
    EXPECT_FALSE(std::filesystem::exists("TESTS/12059800.pdf"));  // none while it waits

    forwardWaitingSeriesAtStart();
    ASSERT_TRUE(std::filesystem::exists("TESTS/12059800.pdf"));
    const std::string text = pdfText("TESTS/12059800.pdf", false);
    for (const char* number : {"No. BENCH-A/1-1", "No. BENCH-A/1-2", "No. BENCH-A/1-3"})
        EXPECT_NE(text.find(number), std::string::npos) << number << "\n" << text;
    EXPECT_EQ(text.find("/0-"), std::string::npos) << text;
    EXPECT_EQ(text.find("Made again"), std::string::npos);
    auto issues = [] { return results::openSqliteResults("RESULTS.DB", false)->certificateIssues(1).size(); };
    EXPECT_EQ(issues(), 3u);

    // Sent again (left in the outbox after it was stored): no second certificate.
    const std::string first = fileBytes("TESTS/12059800.pdf");
    results::putInOutbox("OUTBOX.DB", waiting[0]);
    forwardWaitingSeriesAtStart();
    EXPECT_TRUE(results::seriesInOutbox("OUTBOX.DB").empty());
    EXPECT_EQ(issues(), 3u);
    EXPECT_TRUE(fileBytes("TESTS/12059800.pdf") == first);
}

// The certificate's settings are stored with the series at F6: one made
// later, after the laboratory changed them, is the one F6 wrote, byte for byte.
TEST(F6Results, ACertificateMadeAfterAChangeOfSettingsIsTheOneOfF6ByteForByte) {
    certificate::CertificateSettings atF6;
    atF6.laboratoryName = "LABORATORY OF F6";
    atF6.laboratoryAddress = "1 BELL STREET";
    atF6.rule = certificate::DecisionRule::guarded;
    atF6.inputs.bellVolumePercent = 0.07;
    atF6.inputs.temperatureK = 0.15;
    F6Session s;
    certificate::setCertificateSettings(atF6);
    s.run();
    ASSERT_TRUE(s.menuLeft);
    const std::string first = fileBytes("TESTS/12059800.pdf");
    ASSERT_FALSE(first.empty());

    certificate::CertificateSettings later;
    later.laboratoryName = "ANOTHER LABORATORY";
    later.rule = certificate::DecisionRule::simple;
    later.inputs.bellVolumePercent = 0.9;
    later.inputs.atmosphericMbar = 3;
    certificate::setCertificateSettings(later);
    std::FILE* out = std::fopen("/dev/null", "w");
    const int code = certificate::runCertificateCommand({"1", "--output", "later.pdf"}, "RESULTS.DB", "TESTS", later,
                                                        out, out);
    const int again = certificate::runCertificateCommand({"1", "--output", "again.pdf"}, "RESULTS.DB", "TESTS", later,
                                                         out, out);
    std::fclose(out);
    certificate::setCertificateSettings(certificate::CertificateSettings{});
    EXPECT_EQ(code, 0);
    EXPECT_EQ(again, 0);
    // Made again, it is F6's but for the line that says so, and each copy
    // is the same bytes.
    const std::string issued =
        results::openResultsDatabase("RESULTS.DB", false)->certificateIssues(1).at(0).issuedAtUtc;
    const std::string madeAgain = "Made again; first issued on " + issued.substr(0, 10) + ".\n";
    std::string laterText = pdfText("later.pdf", false);
    std::size_t notes = 0;
    for (std::size_t at; (at = laterText.find(madeAgain)) != std::string::npos; ++notes) laterText.erase(at, madeAgain.size());
    EXPECT_EQ(notes, 3u);  // on each meter's certificate
    EXPECT_EQ(laterText, pdfText("TESTS/12059800.pdf", false))
        << "the certificate made later differs from the one of F6";
    EXPECT_TRUE(fileBytes("later.pdf") == fileBytes("again.pdf")) << "two copies differ";

    std::optional<results::StoredSeries> stored = results::openResultsDatabase("RESULTS.DB", false)->load(1);
    ASSERT_TRUE(stored.has_value());
    EXPECT_EQ(stored->programVersion, results::programVersion());
    EXPECT_EQ(stored->settings, certificate::settingsToStore(atF6));
    EXPECT_EQ(stored->settings.at("u_bell_volume"), "0.07");
    EXPECT_EQ(stored->settings.at("decision_rule"), "guarded");
    // the verdict its certificate prints, stored at F6 with the rule
    for (const results::TestResult& t : stored->tests)
        for (int m = 1; m <= 3; ++m) {
            EXPECT_EQ(t.meters[m].decisionRule, "guarded");
            EXPECT_EQ(t.meters[m].decision, "PASS") << t.test << " " << m;
        }
    const std::string text = pdfText("later.pdf");
    EXPECT_NE(text.find("LABORATORY OF F6"), std::string::npos) << text;
    EXPECT_EQ(text.find("ANOTHER LABORATORY"), std::string::npos);
}

// Each run of each test goes with the series with what it observed. From
// the stored figures alone, with the bell table stored with the series, each
// run's corrected volume and error come out again as stored (the gas law and
// the error worked here by hand), and the test's error is the mean of its runs.
TEST(F6Results, EachRunIsStoredWithWhatItObservedAndItsErrorsComeBackFromThem) {
    sim::SimSettings settings;
    settings.meters[0].errorNoisePercent = 0.3;
    F6Session s(settings);
    s.b.bench.repetitions = 2;
    s.run();
    ASSERT_TRUE(s.menuLeft);
    std::optional<results::StoredSeries> series = results::loadSeries(1, "RESULTS.DB");
    ASSERT_TRUE(series.has_value());
    ASSERT_EQ(series->tests.size(), 3u);

    std::ofstream("TABLA.DAT", std::ios::binary)
        .write(reinterpret_cast<const char*>(series->bellTable.contents.data()),
               static_cast<std::streamsize>(series->bellTable.contents.size()));
    BenchState table;
    loadCalibrationTable(table.positionText, table.pulsesText);
    auto litres = [&](std::int64_t count) {
        return bellCountToLitres(table, static_cast<std::int32_t>(count & 0xFFFFFF) - counterZero);
    };
    for (const results::TestResult& t : series->tests) {
        SCOPED_TRACE("test " + std::to_string(t.test));
        ASSERT_EQ(t.runs.size(), 2u);
        EXPECT_EQ(t.bellTableSha256, series->bellTable.sha256);
        Array1<double, 3> sum{};
        for (const results::RunRecord& r : t.runs) {
            EXPECT_GT(r.runSeconds, 0);
            EXPECT_GT(r.bellCountAtEnd, r.bellCountAtStart);
            const double bellAbsolute = r.atmosphericPressure + r.bellPressure;
            double meterAbsolute = bellAbsolute;
            for (int m = 1; m <= 3; ++m) {
                const results::MeterRunRecord& mr = r.meters[m];
                ASSERT_TRUE(mr.error.has_value());
                EXPECT_GE(mr.firstChannelValue, r.bellCountAtStart);
                EXPECT_LE(mr.lastChannelValue, r.bellCountAtEnd);
                const double meterKelvin = r.inletTemperature + m * (r.outletTemperature - r.inletTemperature) / 3 + 273.15;
                const double corrected = (litres(mr.lastChannelValue) - litres(mr.firstChannelValue)) *
                                         (bellAbsolute / meterAbsolute) * (meterKelvin / (r.bellTemperature + 273.15));
                meterAbsolute -= mr.pressureLoss;
                EXPECT_NEAR(corrected, mr.correctedVolume, 1e-9);
                const double registered =
                    r.realTestVolume + static_cast<double>(mr.pulses - r.testPulses) * r.meterConstant;
                EXPECT_NEAR((registered - corrected) / corrected * 100, *mr.error, 1e-9);
                sum[m] += *mr.error;
            }
        }
        for (int m = 1; m <= 3; ++m) EXPECT_NEAR(*t.meters[m].error, sum[m] / 2, 1e-12);
        // the noisy meter's runs differ, the quiet ones' agree within a count
        EXPECT_NE(*t.runs[0].meters[1].error, *t.runs[1].meters[1].error);
    }
    int code = -1;
    const std::string show = command({"show", "1"}, code);
    EXPECT_EQ(code, 0);
    const results::RunRecord& first = series->tests[0].runs[0];
    EXPECT_NE(show.find("  Run 2 of 2, measured (UTC) "), std::string::npos) << show;
    EXPECT_NE(show.find(" test pulses for " + results::exactNumber(first.realTestVolume) + " l, bell counter " +
                        std::to_string(first.bellCountAtStart) + " .. " + std::to_string(first.bellCountAtEnd)),
              std::string::npos)
        << show;
    char row[120];
    std::snprintf(row, sizeof row, "        1   %s  %11lld  %10lld  %6lld  ",
                  platform::formatReal(*first.meters[1].error, 6, 2).c_str(),
                  static_cast<long long>(first.meters[1].firstChannelValue),
                  static_cast<long long>(first.meters[1].lastChannelValue),
                  static_cast<long long>(first.meters[1].pulses));
    EXPECT_NE(show.find(row), std::string::npos) << row << "\n" << show;
    EXPECT_NE(show.find("Leakage test....: none since the program started"), std::string::npos);
    command({"verify"}, code);
    EXPECT_EQ(code, 0);
}
