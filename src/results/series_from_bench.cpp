/*
 * Copies what the bench holds in memory into a StoredSeries that no longer depends on it. Texts
 * are converted to UTF-8 and measured values pass through finite on the way, so that the series
 * reads back from the database as it was hashed. seriesFromBench fills the head and the meters
 * first, then one TestResult per test done, with its meters and its runs. The calibration tables
 * follow the tests, because the tables recorded with a test take precedence over those in force.
 */
#include "results/series_from_bench.h"

#include "platform/platform.h"
#include "results/bench_text.h"
#include "results/canonical_form.h"
#include "state/error_limits.h"
#include "state/settings_files.h"

#include <cmath>
#include <cstdio>
#include <ctime>

namespace results {

namespace {

// A value that is not a finite number (a division by zero upstream) is
// kept as 0: a database column cannot hold it the same way on both backends.
// A -0 (a mean of nothing, an error of exactly nothing below zero) is kept
// as 0: SQLite reads it back as 0 and the series would no longer give its hash.
double finite(double v) { return std::isfinite(v) && v != 0 ? v : 0.0; }

// Every text goes into the database in UTF-8: the bench's code page stops here.
template <class Text>
std::string text(const Text& benchText) {
    return utf8FromBench(benchText.str());
}

// The values go in by position, so their order must be that of the fields of MeterIdentity. They
// are all strings, and the compiler would not notice two of them swapped.
MeterIdentity identityOf(const MetersData& d, int m) {
    return {text(d.meterType[m]),         text(d.meterModel[m]),    text(d.meterManufacturer[m]),
            text(d.meterSerialNumber[m]), text(d.meterCustomer[m]), text(d.meterCyclicVolumeText[m]),
            text(d.maxPressureText[m])};
}

// number is the run's place in its test, counted from 1; the caller derives it from the position
// in the list.
RunRecord runRecord(const TestRun& from, int number) {
    RunRecord r;
    r.run = number;
    r.measuredAtUtc = from.measuredAtUtc;
    r.meanFlowRate = finite(from.meanFlowRate);
    r.bellTemperature = finite(from.bellTemperature);
    r.bellPressure = finite(from.bellPressure);
    r.inletTemperature = finite(from.inletTemperature);
    r.outletTemperature = finite(from.outletTemperature);
    r.atmosphericPressure = finite(from.atmosphericPressure);
    r.meterConstant = finite(from.meterConstant);
    r.realTestVolume = finite(from.realTestVolume);
    r.testPulses = from.testPulses;
    r.bellCountAtStart = from.bellCountAtStart;
    r.bellCountAtEnd = from.bellCountAtEnd;
    r.runSeconds = from.runSeconds;
    r.initialBellReading = finite(from.initialBellReading);
    r.finalBellReading = finite(from.finalBellReading);
    for (int m = 1; m <= 3; ++m) {
        const MeterObservation& o = from.meters[m];
        MeterRunRecord& mr = r.meters[m];
        // A meter without a result keeps the default error, so that the sentinel never enters the
        // database as a measurement. The error is known to be finite here; finite only turns a -0
        // into 0.
        if (o.hasResult && o.error != noResultError && std::isfinite(o.error)) mr.error = finite(o.error);
        mr.correctedVolume = finite(o.correctedVolume);
        mr.pressureLoss = finite(o.pressureLoss);
        mr.firstChannelValue = o.firstChannelValue;
        mr.lastChannelValue = o.lastChannelValue;
        mr.pulses = o.pulses;
        mr.initialReading = finite(o.initialReading);
        mr.finalReading = finite(o.finalReading);
    }
    return r;
}

// The contents come by value, so the caller's table stays whole. The hash must be taken before the
// move, which empties contents.
CalibrationFile calibrationFile(const char* name, std::vector<std::uint8_t> contents) {
    CalibrationFile f;
    f.name = name;
    f.sha256 = sha256Hex(contents);
    f.contents = std::move(contents);
    return f;
}

}  // namespace

std::string utcStamp() { return platform::recordsUtcStamp(); }

StoredSeries seriesFromBench(const BenchState& bench, const std::string& resultFile, const std::string& benchId,
                             const std::string& storedAtUtc) {
    StoredSeries s;
    // Each call draws a new uid, and append recognises a stored series by its uid. To repeat a
    // failed append, pass the same StoredSeries again rather than build another.
    s.uid = newSeriesUid();
    s.benchId = benchId;
    s.storedAtUtc = storedAtUtc;
    s.resultFile = utf8FromBench(resultFile);
    const MetersData& d = bench.metersData;
    s.operatorName = text(d.operatorName);
    s.testDate = text(d.testDate);
    s.remarks = text(d.remarks);
    // Meters are numbered 1 to 3 here as on the bench; index 0 is not filled.
    for (int m = 1; m <= 3; ++m) s.meters[m] = identityOf(d, m);
    const TestData& td = bench.testData;
    s.maxErrorText = text(td.maxErrorText);
    s.minErrorText = text(td.minErrorText);
    s.toleranceText = text(td.toleranceText);
    s.cyclicVolumeText = text(td.cyclicVolumeText);
    s.marksText = text(td.marksText);
    s.simulated = platform::onSimulatedBench();
    const LeakageTest& leak = bench.lastLeakageTest;
    // An empty time means that no leakage test was recorded, and the leakage keeps its defaults.
    if (!leak.testedAtUtc.empty()) s.leakage = {leak.testedAtUtc, leak.seconds, finite(leak.litres)};
    // The calibration stored is the one the results were measured under,
    // not the one in force at F6: a validated recalibration between the test
    // and F6 must not lend its hash to results of the table before it.
    const std::vector<std::uint8_t> tableInForce = calibrationTableRecord(bench.positionText, bench.pulsesText);
    const std::vector<std::uint8_t> spansInForce = spansRecord(bench.spanText);
    // Start from the tables in force, so that a series with no test done still has calibration
    // files.
    std::vector<std::uint8_t> bellTable = tableInForce, spans = spansInForce;

    for (int t = 1; t <= 3; ++t) {
        // Tests not done leave no gap in s.tests: with only tests 1 and 3 done, s.tests[1] holds
        // test 3. Go by the test field, not by the position.
        if (bench.meanFlowRate[t] == 0) continue;  // not done
        TestResult r;
        r.test = t;
        r.kind = bench.testKind[t] == TestKind::manual ? "manual" : "automatic";
        r.meanFlowRate = finite(bench.meanFlowRate[t]);
        r.flowRateText = text(td.flowRateText[t]);
        r.testVolumeText = text(td.testVolumeText[t]);
        const TestConditions& c = bench.testConditions[t];
        r.bellTemperature = finite(bench.bellTemperatureMean[t]);
        r.bellPressure = finite(c.bellPressure);
        r.inletTemperature = finite(c.inletTemperature);
        r.outletTemperature = finite(c.outletTemperature);
        r.atmosphericPressure = finite(c.atmosphericPressure);
        r.measuredAtUtc = c.measuredAtUtc;
        r.flowOffTestData = c.flowOffTestData;
        // A test that recorded no table of its own falls back to the one in force. Both variables
        // outlive the loop: each test keeps its own two hashes, while the files stored with the
        // series are those of the last test done.
        bellTable = c.bellTableFile.empty() ? tableInForce : c.bellTableFile;
        spans = c.spansFile.empty() ? spansInForce : c.spansFile;
        r.bellTableSha256 = sha256Hex(bellTable);
        r.spansSha256 = sha256Hex(spans);
        // The limits belong to the test, and are copied to its three meters whether or not they
        // have a result.
        const ErrorLimits limits = errorLimitsOf(td, t);
        for (int m = 1; m <= 3; ++m) {
            MeterResult& mr = r.meters[m];
            mr.lowestError = finite(limits.lowest);
            mr.highestError = finite(limits.highest);
            const double error = bench.meterError[t][m];
            if (error != noResultError && std::isfinite(error)) {
                mr.error = finite(error);
                // The verdict is given only together with an error; without one it keeps its
                // default.
                mr.verdict = outsideLimits(limits, error) ? Verdict::fail : Verdict::pass;
            }
            mr.pressureLoss = finite(bench.meterPressureLoss[t][m]);
            // pressureLossHigh has one value per meter and none per test, and it is taken for test
            // 3 alone.
            if (t == 3) mr.high = bench.pressureLossHigh[m];
            mr.temperature = finite(bench.meterTemperature[t][m]);
            mr.absolutePressure = finite(c.meterAbsolutePressure[m]);
        }
        // Runs beyond maxStoredRuns are left out. The first run, k = 0, is stored as run 1.
        for (std::size_t k = 0; k < bench.testRuns[t].size() && k < maxStoredRuns; ++k)
            r.runs.push_back(runRecord(bench.testRuns[t][k], static_cast<int>(k + 1)));
        s.tests.push_back(r);
    }
    s.bellTable = calibrationFile("TABLA.DAT", bellTable);
    s.spans = calibrationFile("SPAN.DAT", spans);
    return s;
}

}  // namespace results
