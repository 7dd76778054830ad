// The rule that a test run's corrections rest on sensor readings.
#include "measurement/sensor_answers.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

TEST(SensorAnswers, EachCorrectionChannelNeedsAReadingTheOilDoesNot) {
    struct Case {
        int channel;       // 1..8; the one channel left without readings
        int sampleSets;    // taken by the run
        bool readBefore;   // the channel had readings before the run
        bool silent;
    };
    const Case cases[] = {
        {1, 0, false, true},  {2, 0, false, true},  {3, 0, false, true},  {4, 0, false, true},
        {6, 0, false, true},  {7, 0, false, true},  {8, 0, false, true},  {5, 0, false, false},  // the oil
        {7, 0, true, false},  // no sample set: the live value rests on an older reading
        {7, 3, true, true},   // sample sets, but none of them with a reading of this channel
        {5, 3, true, false},
    };
    for (const Case& c : cases) {
        auto bench = std::make_unique<BenchState>();
        for (int n = 1; n <= 8; ++n) bench->sensorReadings[n] = 5;
        if (!c.readBefore) bench->sensorReadings[c.channel] = 0;
        const SensorReadingMark start = markSensorReadings(*bench);
        for (int n = 1; n <= 8; ++n)
            if (n != c.channel) bench->sensorReadings[n] += 2;
        EXPECT_EQ(correctionSensorsSilent(*bench, start, c.sampleSets), c.silent)
            << "channel " << c.channel << ", " << c.sampleSets << " sample sets";
    }
}

}  // namespace
