#include "results/series_from_bench.h"

#include "platform/platform.h"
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
double finite(double v) { return std::isfinite(v) ? v : 0.0; }

MeterIdentity identityOf(const MetersData& d, int m) {
    return {d.meterType[m].str(),         d.meterModel[m].str(),    d.meterManufacturer[m].str(),
            d.meterSerialNumber[m].str(), d.meterCustomer[m].str(), d.meterCyclicVolumeText[m].str(),
            d.maxPressureText[m].str()};
}

CalibrationFile calibrationFile(const char* name, std::vector<std::uint8_t> contents) {
    CalibrationFile f;
    f.name = name;
    f.sha256 = sha256Hex(contents);
    f.contents = std::move(contents);
    return f;
}

}  // namespace

std::string utcStamp() {
    // The platform's wall clock is local time; the database keeps UTC.
    const platform::WallClock w = platform::wallClock();
    std::tm local{};
    local.tm_year = w.year - 1900;
    local.tm_mon = w.month - 1;
    local.tm_mday = w.day;
    local.tm_hour = w.hour;
    local.tm_min = w.minute;
    local.tm_sec = w.second;
    local.tm_isdst = -1;
    const std::time_t seconds = std::mktime(&local);
    std::tm utc{};
    gmtime_r(&seconds, &utc);
    char text[80];
    std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02dZ", utc.tm_year + 1900, utc.tm_mon + 1,
                  utc.tm_mday, utc.tm_hour, utc.tm_min, utc.tm_sec);
    return text;
}

StoredSeries seriesFromBench(const BenchState& bench, const std::string& resultFile, const std::string& benchId,
                             const std::string& storedAtUtc) {
    StoredSeries s;
    s.uid = newSeriesUid();
    s.benchId = benchId;
    s.storedAtUtc = storedAtUtc;
    s.resultFile = resultFile;
    const MetersData& d = bench.metersData;
    s.operatorName = d.operatorName.str();
    s.testDate = d.testDate.str();
    s.remarks = d.remarks.str();
    for (int m = 1; m <= 3; ++m) s.meters[m] = identityOf(d, m);
    const TestData& td = bench.testData;
    s.maxErrorText = td.maxErrorText.str();
    s.minErrorText = td.minErrorText.str();
    s.toleranceText = td.toleranceText.str();
    s.cyclicVolumeText = td.cyclicVolumeText.str();
    s.marksText = td.marksText.str();

    for (int t = 1; t <= 3; ++t) {
        if (bench.meanFlowRate[t] == 0) continue;  // not done
        TestResult r;
        r.test = t;
        r.kind = bench.testKind[t] == TestKind::manual ? "manual" : "automatic";
        r.meanFlowRate = finite(bench.meanFlowRate[t]);
        r.flowRateText = td.flowRateText[t].str();
        r.testVolumeText = td.testVolumeText[t].str();
        const TestConditions& c = bench.testConditions[t];
        r.bellTemperature = finite(bench.bellTemperatureMean[t]);
        r.bellPressure = finite(c.bellPressure);
        r.inletTemperature = finite(c.inletTemperature);
        r.outletTemperature = finite(c.outletTemperature);
        r.atmosphericPressure = finite(c.atmosphericPressure);
        const ErrorLimits limits = errorLimitsOf(td, t);
        for (int m = 1; m <= 3; ++m) {
            MeterResult& mr = r.meters[m];
            mr.lowestError = finite(limits.lowest);
            mr.highestError = finite(limits.highest);
            const double error = bench.meterError[t][m];
            if (error != noResultError && std::isfinite(error)) {
                mr.error = error;
                mr.verdict = outsideLimits(limits, error) ? Verdict::fail : Verdict::pass;
            }
            mr.pressureLoss = finite(bench.meterPressureLoss[t][m]);
            if (t == 3) mr.high = bench.pressureLossHigh[m];
            mr.temperature = finite(bench.meterTemperature[t][m]);
            mr.absolutePressure = finite(c.meterAbsolutePressure[m]);
        }
        s.tests.push_back(r);
    }
    s.bellTable = calibrationFile("TABLA.DAT", calibrationTableRecord(bench.positionText, bench.pulsesText));
    s.spans = calibrationFile("SPAN.DAT", spansRecord(bench.spanText));
    return s;
}

}  // namespace results
