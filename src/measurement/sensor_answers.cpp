/*
 * Decides from the counts of readings, not from the values, whether the corrections have data to
 * rest on. A run takes a mark at its start and hands it back for comparison afterwards; one silent
 * channel is enough for a true answer.
 */
#include "measurement/sensor_answers.h"

#include "screen/notice_box.h"

namespace {

// sensorValue indexes: 1 bell pressure, 2..4 pressure losses, 6 bell, 7 inlet
// and 8 outlet temperature (5, the oil, enters no correction).
constexpr int correctionChannels[] = {1, 2, 3, 4, 6, 7, 8};

}  // namespace

SensorReadingMark markSensorReadings(const BenchState& bench) { return bench.sensorReadings; }

bool correctionSensorsSilent(const BenchState& bench, const SensorReadingMark& atRunStart, int sampleSetsTaken) {
    for (int channel : correctionChannels) {
        // With a mark of 12, a count still at 12 is silent after sample sets, but passes without
        // them, being compared with 0.
        const std::uint32_t since = sampleSetsTaken > 0 ? atRunStart[channel] : 0;
        if (bench.sensorReadings[channel] == since) return true;
    }
    return false;
}

bool correctionSensorsEverRead(const BenchState& bench) {
    for (int channel : correctionChannels)
        if (bench.sensorReadings[channel] == 0) return false;
    return true;
}

void showSensorsSilentNotice() {
    showNotice("NO RESULTS", {"THE SENSOR MODULE (01) DOES NOT", "ANSWER: NO TEMPERATURE OR PRESSURE",
                              "READING FOR THE CORRECTIONS.", "CHECK MODULE 01 AND ITS LINE,",
                              "THEN RUN THE TEST AGAIN."});
}
