// Pulses of one meter channel from pass to pass: one per change where the
// bell cannot have moved two pulses' volume, else as many as the change
// stands for, and none at all where that is no whole number.
#include "autotest/pulse_counting.h"

#include <gtest/gtest.h>

#include <cmath>

#include <memory>
#include <string>
#include <vector>

namespace {

// A bell table of 1000 counts per litre; a channel value at a bell volume.
std::uint32_t countAtLitres(double litres) { return static_cast<std::uint32_t>(counterZero + std::lround(litres * 1000)); }

struct Step {
    double channelLitres;  // the channel's value at this pass, as bell litres
    double bellAdvance;    // litres the bell moved since the previous pass
};

struct Case {
    const char* name;
    std::vector<Step> steps;  // the first step starts the count
    long counted, extra;
    int remaining;
    bool unclear;
    double first;  // litres of firstValue
};

TEST(PulseCounting, ChangesAgainstTheBellVolumeOfOnePulse) {
    // 0.5 L per pulse, 4 pulses to count.
    const Case cases[] = {
        {"slow: one pulse per change", {{10, 0.2}, {10.5, 0.2}, {11, 0.2}, {11.5, 0.2}}, 3, 0, 1, false, 10},
        {"slow: a change bigger than a pulse is still one", {{10, 0.2}, {11, 0.2}, {12, 0.2}}, 2, 0, 2, false, 10},
        {"slow: a change of a fifth of a pulse: pulses lost", {{10, 0.2}, {10.1, 0.2}}, 0, 0, 4, true, 10},
        {"fast: two pulses a change", {{10, 1.1}, {11, 1.1}, {12, 1.1}}, 4, 0, 0, false, 10},
        {"fast: the last change past the count", {{10, 1.1}, {11, 1.1}, {12.5, 1.6}}, 5, 1, 0, false, 10},
        {"fast: as many as the pulses counted say", {{10, 0.2}, {10.45, 0.2}, {11.8, 1.4}}, 4, 0, 0, false, 10},
        {"fast: a pulse and a quarter", {{10, 0.6}, {10.5, 0.6}, {11.125, 0.7}}, 1, 0, 3, true, 10},
        {"fast: before any pulse counted the count starts again",
         {{10, 0.6}, {10.65, 0.7}, {11.15, 0.6}}, 1, 0, 3, false, 10.65},
        {"fast: no start after three tries", {{10, 0.6}, {10.65, 0.7}, {11.3, 0.7}, {11.95, 0.7}, {12.6, 0.7}},
         0, 0, 4, true, 11.95},
        {"fast: more than ten pulses in one change", {{10, 0.2}, {10.5, 0.2}, {16, 5.6}}, 1, 0, 3, true, 10},
    };
    auto bench = std::make_unique<BenchState>();
    for (int k = 1; k <= 11; ++k) {
        bench->positionText[k] = std::to_string(50 * (k - 1));
        bench->pulsesText[k] = std::to_string(50000 * (k - 1));
    }
    for (const Case& c : cases) {
        AutomaticTestRun run;
        run.meterConstant = 0.5;
        run.testPulses = 4;
        run.realTestVolume = 2;
        MeterCount& meter = run.meter[1];
        meter.previousValue = countAtLitres(9.8);
        meter.remainingPulses = 5;
        for (const Step& s : c.steps) countMeterChange(*bench, run, 1, countAtLitres(s.channelLitres), s.bellAdvance);
        EXPECT_EQ(meter.countedPulses, c.counted) << c.name;
        EXPECT_EQ(meter.extraPulses, c.extra) << c.name;
        EXPECT_EQ(meter.remainingPulses, c.remaining) << c.name;
        EXPECT_EQ(meter.pulsesUnclear, c.unclear) << c.name;
        EXPECT_EQ(meter.firstValue, countAtLitres(c.first)) << c.name;
        if (c.remaining == 0) {
            EXPECT_EQ(meter.lastValue, countAtLitres(c.steps.back().channelLitres)) << c.name;
            EXPECT_TRUE(meterFinished(meter)) << c.name;
            // what the meter registered goes with the pulses counted
            EXPECT_DOUBLE_EQ(registeredVolume(run, 1), 0.5 * static_cast<double>(c.counted)) << c.name;
        }
        EXPECT_EQ(meterUnfinished(meter), !c.unclear && c.remaining != 0) << c.name;
    }
}

}  // namespace
