#include "results/series_csv.h"

#include "results/canonical_form.h"
#include "results/csv_writer.h"

namespace results {

std::string seriesCsvHeader() {
    return csvRow({"series_id", "bench_id", "bench_sequence", "stored_at_utc", "result_file", "operator",
                   "test_date", "remarks", "meter", "meter_type", "meter_model", "meter_manufacturer",
                   "meter_serial_number", "meter_customer", "meter_cyclic_volume", "meter_max_pressure", "test",
                   "kind", "mean_flow_rate", "flow_rate_setting", "test_volume_setting", "error",
                   "pressure_loss", "high", "lowest_error", "highest_error", "verdict", "bell_temperature",
                   "bell_pressure", "inlet_temperature", "outlet_temperature", "atmospheric_pressure",
                   "meter_temperature", "meter_absolute_pressure", "tabla_sha256", "span_sha256", "hash"});
}

std::string seriesCsvRows(const StoredSeries& s) {
    std::string out;
    for (const TestResult& t : s.tests) {
        for (int m = 1; m <= 3; ++m) {
            const MeterIdentity& i = s.meters[m];
            const MeterResult& r = t.meters[m];
            out += csvRow({std::to_string(s.id), s.benchId, std::to_string(s.benchSequence), s.storedAtUtc,
                           s.resultFile, s.operatorName, s.testDate, s.remarks, std::to_string(m), i.type, i.model,
                           i.manufacturer, i.serialNumber, i.customer, i.cyclicVolume, i.maxPressure,
                           std::to_string(t.test), t.kind, exactNumber(t.meanFlowRate), t.flowRateText,
                           t.testVolumeText, r.error ? exactNumber(*r.error) : std::string(),
                           exactNumber(r.pressureLoss), r.high ? (*r.high ? "1" : "0") : "",
                           exactNumber(r.lowestError), exactNumber(r.highestError), verdictText(r.verdict),
                           exactNumber(t.bellTemperature), exactNumber(t.bellPressure),
                           exactNumber(t.inletTemperature), exactNumber(t.outletTemperature),
                           exactNumber(t.atmosphericPressure), exactNumber(r.temperature),
                           exactNumber(r.absolutePressure), s.bellTable.sha256, s.spans.sha256, s.hash});
        }
    }
    return out;
}

}  // namespace results
