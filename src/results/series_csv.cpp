#include "results/series_csv.h"

#include "results/bench_text.h"
#include "results/canonical_form.h"
#include "results/csv_writer.h"

#include <charconv>
#include <cmath>

namespace results {

namespace {

// A text cell: UTF-8 (a series of an earlier program kept the bench's code
// page), and one a spreadsheet would take for a formula (= + - @, a tab or a
// CR first) begins with an apostrophe; a text that is a plain number (a
// limit typed "-2") stays as it is.
std::string textCell(const std::string& text) {
    std::string t = isUtf8(text) ? text : utf8FromBench(text);
    double number = 0;
    if (!t.empty() && std::string("=+-@\t\r").find(t[0]) != std::string::npos && !readExactNumber(t, number))
        t.insert(0, 1, '\'');
    return t;
}

// A measured value to the decimals its column is measured to, trailing
// zeros dropped: 22.4999 and not the 22.499899999999997 a sum of doubles
// leaves. The database keeps every digit; the CSV gives what the bench
// resolves (README: the CSV's columns).
std::string numberCell(double v, int decimals) {
    char text[400];  // the longest fixed form of a double with a few decimals
    const auto [end, ec] = std::to_chars(text, text + sizeof text, v, std::chars_format::fixed, decimals);
    std::string t = ec == std::errc() ? std::string(text, end) : std::string("0");
    if (t.find('.') != std::string::npos) {
        while (t.back() == '0') t.pop_back();
        if (t.back() == '.') t.pop_back();
    }
    if (t == "-0") t = "0";
    return t;
}

// The decimals of each kind of column: the sensor modules answer to 1e-4
// (degrees C, mbar), the errors and their limits are kept to 1e-4 %
// (a tenth of one count of the bell in 100 L), the flow counter's mean to
// 1e-3 l/h.
constexpr int sensorDecimals = 4, percentDecimals = 4, flowDecimals = 3;

}  // namespace

std::string seriesCsvHeader() {
    // The byte order mark tells a spreadsheet that the file is UTF-8.
    return "\xEF\xBB\xBF" +
           csvRow({"series_id", "bench_id", "bench_sequence", "stored_at_utc", "result_file", "operator",
                   "test_date", "remarks", "meter", "meter_type", "meter_model", "meter_manufacturer",
                   "meter_serial_number", "meter_customer", "meter_cyclic_volume (l)", "meter_max_pressure (bar)",
                   "test", "kind", "mean_flow_rate (l/h)", "flow_rate_setting (l/h)", "test_volume_setting (l)",
                   "error (%)", "pressure_loss (mbar)", "high", "lowest_error (%)", "highest_error (%)", "verdict",
                   "bell_temperature (\u00B0C)", "bell_pressure (mbar)", "inlet_temperature (\u00B0C)",
                   "outlet_temperature (\u00B0C)", "atmospheric_pressure (mbar)", "meter_temperature (\u00B0C)",
                   "meter_absolute_pressure (mbar)", "tabla_sha256", "span_sha256", "hash",
                   "simulated", "measured_at_utc", "flow_off_test_data", "test_tabla_sha256", "test_span_sha256",
                   "decision_rule", "certificate_verdict"});
}

std::string seriesCsvRows(const StoredSeries& s) {
    std::string out;
    for (const TestResult& t : s.tests) {
        for (int m = 1; m <= 3; ++m) {
            const MeterIdentity& i = s.meters[m];
            const MeterResult& r = t.meters[m];
            out += csvRow({std::to_string(s.id), textCell(s.benchId), std::to_string(s.benchSequence), s.storedAtUtc,
                           textCell(s.resultFile), textCell(s.operatorName), textCell(s.testDate),
                           textCell(s.remarks), std::to_string(m), textCell(i.type), textCell(i.model),
                           textCell(i.manufacturer), textCell(i.serialNumber), textCell(i.customer),
                           textCell(i.cyclicVolume), textCell(i.maxPressure), std::to_string(t.test), t.kind,
                           numberCell(t.meanFlowRate, flowDecimals), textCell(t.flowRateText), textCell(t.testVolumeText),
                           r.error ? numberCell(*r.error, percentDecimals) : std::string(), numberCell(r.pressureLoss, sensorDecimals),
                           r.high ? (*r.high ? "1" : "0") : "", numberCell(r.lowestError, percentDecimals),
                           numberCell(r.highestError, percentDecimals), verdictText(r.verdict), numberCell(t.bellTemperature, sensorDecimals),
                           numberCell(t.bellPressure, sensorDecimals), numberCell(t.inletTemperature, sensorDecimals),
                           numberCell(t.outletTemperature, sensorDecimals), numberCell(t.atmosphericPressure, sensorDecimals),
                           numberCell(r.temperature, sensorDecimals), numberCell(r.absolutePressure, sensorDecimals), s.bellTable.sha256,
                           s.spans.sha256, s.hash, s.simulated ? "1" : "0", t.measuredAtUtc,
                           t.flowOffTestData ? "1" : "0", t.bellTableSha256, t.spansSha256, r.decisionRule,
                           r.decision});
        }
    }
    return out;
}

}  // namespace results
