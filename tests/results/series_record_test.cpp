// The stored series made from the bench state, and its canonical form.
#include "results/canonical_form.h"
#include "results/series_from_bench.h"
#include "state/settings_files.h"
#include "results/series_samples.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace results;

// Checks the record a finished bench turns into and the text its hash is taken from. The sample
// bench of series_samples.h goes through seriesFromBench into a StoredSeries, canonicalForm writes
// that as text and seriesFromCanonicalForm reads it back, while chainHash shows whether a change
// of content is noticed. The expected figures are the literals of fillBenchAfterTests, so a change
// of the sample has to be followed here. Tests in a series are packed from index 0, but meters
// keep their numbers 1 to 3.
TEST(SeriesFromBench, TakesTheTestsDoneWithTheirLimitsVerdictsAndConditions) {
    StoredSeries s = sampleSeries();
    EXPECT_EQ(s.benchId, "BENCH-A");
    EXPECT_EQ(s.resultFile, "12059800");
    EXPECT_EQ(s.operatorName, "J. PEREZ");
    EXPECT_EQ(s.testDate, "12/05/98");
    EXPECT_EQ(s.meters[2].serialNumber, "SN102");
    EXPECT_EQ(s.meters[3].maxPressure, "0.5");
    EXPECT_EQ(s.uid.size(), 32u);
    ASSERT_EQ(s.tests.size(), 2u);  // test 2 was not done

    // Index 0 holds test 1 and index 1 holds test 3, because the list closes up over the test not
    // done. Look at the field test for the number, not at the index.
    const TestResult& t1 = s.tests[0];
    EXPECT_EQ(t1.test, 1);
    EXPECT_EQ(t1.kind, "automatic");
    EXPECT_EQ(t1.meanFlowRate, 5980.123);
    EXPECT_EQ(t1.flowRateText, "6000");
    EXPECT_EQ(t1.bellTemperature, 20.5);
    EXPECT_EQ(t1.bellPressure, 15.2);
    EXPECT_EQ(t1.atmosphericPressure, 1013);
    EXPECT_EQ(t1.meters[1].error, 0.804);
    EXPECT_EQ(t1.meters[1].verdict, Verdict::pass);
    EXPECT_EQ(t1.meters[1].lowestError, -2);
    EXPECT_EQ(t1.meters[1].highestError, 2);
    EXPECT_EQ(t1.meters[2].verdict, Verdict::fail);  // -2.01 below -2
    EXPECT_FALSE(t1.meters[3].error.has_value());   // 99.9: no result
    EXPECT_EQ(t1.meters[3].verdict, Verdict::noResult);
    EXPECT_FALSE(t1.meters[1].high.has_value());    // the HIGH flag belongs to test 3
    // The sample gives meter m 1028.2 - 1.25 * (m - 1), so meter 3 has 1028.2 - 2.5.
    EXPECT_EQ(t1.meters[3].absolutePressure, 1028.2 - 2.5);
    EXPECT_EQ(t1.meters[2].temperature, 22.0);

    const TestResult& t3 = s.tests[1];
    EXPECT_EQ(t3.test, 3);
    EXPECT_EQ(t3.kind, "manual");
    for (int m = 1; m <= 3; ++m) {  // the tolerance judges test 3, every meter
        EXPECT_EQ(t3.meters[m].lowestError, -3) << m;
        EXPECT_EQ(t3.meters[m].highestError, 3) << m;
    }
    // Meter 3 read -3.01, just under -3. It would fail under test 1's limit of -2 as well, so the
    // limits checked in the loop above are what show that the tolerance was used.
    EXPECT_EQ(t3.meters[3].verdict, Verdict::fail);
    EXPECT_EQ(t3.meters[1].verdict, Verdict::pass);
    // A flag of false and no flag are different: test 3 stores true or false for these meters,
    // test 1 stores nothing.
    EXPECT_EQ(t3.meters[2].high, std::optional<bool>(true));
    EXPECT_EQ(t3.meters[1].high, std::optional<bool>(false));
}

TEST(SeriesFromBench, EachTestKeepsItsTimeFlowFlagAndTheCalibrationItWasMeasuredUnder) {
    auto owned = benchAfterTests();
    BenchState& bench = *owned;
    StoredSeries s = seriesFromBench(bench, "12059800", "B", "2026-12-22T08:19:12Z");
    ASSERT_EQ(s.tests.size(), 2u);
    EXPECT_EQ(s.formVersion, currentFormVersion);
    EXPECT_FALSE(s.simulated);
    // Each test has the time of its own conditions, not the 08:19:12 handed to seriesFromBench for
    // the whole series.
    EXPECT_EQ(s.tests[0].measuredAtUtc, "2026-12-22T07:50:04Z");
    EXPECT_EQ(s.tests[1].measuredAtUtc, "2026-12-22T08:10:31Z");
    EXPECT_FALSE(s.tests[0].flowOffTestData);
    EXPECT_TRUE(s.tests[1].flowOffTestData);
    // test 1 under the table before the recalibration, test 3 under the one in force
    EXPECT_EQ(s.tests[0].bellTableSha256, sha256Hex(bench.testConditions[1].bellTableFile));
    EXPECT_EQ(s.tests[1].bellTableSha256, sha256Hex(calibrationTableRecord(bench.positionText, bench.pulsesText)));
    // Keeps the sample honest: if both tables were the same, the checks above could not tell which
    // one a test was given.
    EXPECT_NE(s.tests[0].bellTableSha256, s.tests[1].bellTableSha256);
    EXPECT_EQ(s.bellTable.sha256, s.tests[1].bellTableSha256);
    EXPECT_EQ(s.tests[0].spansSha256, s.spans.sha256);
    // Read back from its canonical form, every new field as it was.
    StoredSeries back = seriesFromCanonicalForm(canonicalForm(s));
    // Only these fields are compared, since the calibration contents are not in the form and come
    // back without their text.
    EXPECT_EQ(back.tests, s.tests);
    EXPECT_EQ(back.simulated, s.simulated);
}

TEST(SeriesFromBench, ASeriesOfTheFirstFormKeepsItsHash) {
    // Written before the tests kept their time, flow flag and calibration:
    // its canonical form and so its hash are those it was stored with.
    StoredSeries s = sampleSeries();
    s.formVersion = 1;
    const std::string form = canonicalForm(s);
    // Each value follows its name and its length, so version 1 is written 1:1 and the uid
    // announces 32 characters. rfind from position 0 makes this a check of the beginning only.
    EXPECT_EQ(form.rfind("form=1:1\nuid=32:", 0), 0u) << form.substr(0, 40);
    EXPECT_EQ(form.find("measured_at_utc"), std::string::npos);
    EXPECT_EQ(form.find("simulated"), std::string::npos);
    StoredSeries back = seriesFromCanonicalForm(form);
    EXPECT_EQ(back.formVersion, 1);
    // The version has to survive the reading, or a series stored in the first form would be
    // written out in a newer one and no longer give its hash.
    EXPECT_EQ(canonicalForm(back), form);
    EXPECT_NE(chainHash(s), chainHash(sampleSeries()));
}

TEST(SeriesFromBench, CalibrationInForceInTheFilesOwnLayout) {
    auto owned = benchAfterTests();
    BenchState& bench = *owned;
    StoredSeries s = seriesFromBench(bench, "12059800", "B", "2026-12-22T08:19:12Z");
    EXPECT_EQ(s.bellTable.name, "TABLA.DAT");
    EXPECT_EQ(s.bellTable.contents, calibrationTableRecord(bench.positionText, bench.pulsesText));
    EXPECT_EQ(s.bellTable.contents.size(), 198u);
    EXPECT_EQ(s.spans.contents.size(), 56u);
    EXPECT_EQ(s.spans.sha256, sha256Hex(s.spans.contents));
    // SHA-256 of "abc", the standard's own example
    EXPECT_EQ(sha256Hex(std::string("abc")), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
}

TEST(CanonicalForm, ReadsBackAsTheSameSeries) {
    StoredSeries s = sampleSeries();
    // Both fields are part of the form; they get values of their own so that one lost on the way
    // shows in the comparison of the whole series.
    s.benchSequence = 7;
    s.previousHash = std::string(64, 'a');
    StoredSeries back = seriesFromCanonicalForm(canonicalForm(s));
    // the calibration contents and the hash are not in the form
    back.bellTable.contents = s.bellTable.contents;
    back.spans.contents = s.spans.contents;
    EXPECT_EQ(back, s);
}

TEST(CanonicalForm, EveryChangeChangesTheHash) {
    const StoredSeries s = sampleSeries();
    const std::string h = chainHash(s);
    // Each change is made to a fresh copy of s, so the changes do not add up and each has to alter
    // the hash by itself.
    auto changed = [&](auto change) {
        StoredSeries c = s;
        change(c);
        return chainHash(c) != h;
    };
    EXPECT_TRUE(changed([](StoredSeries& c) { c.tests[0].meters[1].error = 0.805; }));
    EXPECT_TRUE(changed([](StoredSeries& c) { c.tests[0].meters[3].error = 0.0; }));  // no result -> 0
    EXPECT_TRUE(changed([](StoredSeries& c) { c.previousHash = std::string(64, '1'); }));
    EXPECT_TRUE(changed([](StoredSeries& c) { c.meters[1].serialNumber += " "; }));
    // moving a character from one text to the next is a change too
    EXPECT_TRUE(changed([](StoredSeries& c) {
        // Joined without lengths, both versions read J. PEREZ12/05/98. The lengths tell them
        // apart: 8 and 8 before, 7 and 9 after.
        c.operatorName = "J. PERE";
        c.testDate = "Z12/05/98";
    }));
    // Picks a digit other than the one there, whatever the digest starts with. The digest is what
    // ties the calibration contents to the hash.
    EXPECT_TRUE(changed([](StoredSeries& c) { c.spans.sha256[0] = c.spans.sha256[0] == '0' ? '1' : '0'; }));
    EXPECT_FALSE(changed([](StoredSeries& c) { c.id = 99; }));  // the row id is the database's, not the content
}

TEST(CanonicalForm, DamagedFormsAreRefused) {
    const std::string form = canonicalForm(sampleSeries());
    // A last character missing, one too many, a form that ends after its version, one that starts
    // without it, and no text at all.
    for (std::string damaged : {form.substr(0, form.size() - 1), form + "x", std::string("form=1:2\n"),
                                std::string("uid=1:1\n"), std::string()}) {
        EXPECT_THROW(seriesFromCanonicalForm(damaged), std::runtime_error) << damaged.substr(0, 20);
    }
}

TEST(CanonicalForm, NumbersReadBackExactly) {
    for (double v : {0.0, -0.4, 0.1, 2497.46, 1e-300, -1.7976931348623157e308, 99.9, 5980.123}) {
        double back = 0;
        ASSERT_TRUE(readExactNumber(exactNumber(v), back)) << exactNumber(v);
        // Compared exactly, without a tolerance: a number that came back one bit off could be
        // written differently and give another hash.
        EXPECT_EQ(back, v);
    }
    EXPECT_EQ(exactNumber(0.804), "0.804");
    double ignored = 0;
    // The whole text has to be a number; the 1.5 in front does not save it.
    EXPECT_FALSE(readExactNumber("1.5x", ignored));
    EXPECT_FALSE(readExactNumber("", ignored));
}
