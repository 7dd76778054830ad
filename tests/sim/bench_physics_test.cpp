// The bench model's physics on the virtual clock: filling, delivery through
// the flow lines, leak, minimum level, meter pulses latched on the counter
// board, flow counter, zero adjustment and calibration latch.
#include "sim/bench_model.h"
#include "support/sim_bench.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

// Without noise, pressures and temperatures are fixed numbers, and the tests can compare them
// exactly or to tiny tolerances.
sim::SimSettings quiet() {
    sim::SimSettings s;
    s.pressureNoise = 0;
    s.temperatureNoise = 0;
    return s;
}

// A 24-bit counter read the way the program reads it: high byte first.
std::uint32_t read24(sim::BenchModel& m, std::uint16_t base) {
    // Three separate statements fix the order of the port reads; inside one expression the
    // compiler could choose it. Bytes 1, 0 and 2, from high to low, give 65538.
    const std::uint32_t high = m.inb(static_cast<std::uint16_t>(base + 2));
    const std::uint32_t middle = m.inb(static_cast<std::uint16_t>(base + 1));
    const std::uint32_t low = m.inb(base);
    return high * 65536 + middle * 256 + low;
}

using enum Valve;

TEST(SimPhysics, FillingThroughV7AndV1TakesTheBellToFullAndClearsBit2) {
    sim::SimSettings s = quiet();
    // Litres count downwards as the bell fills: 300 is well down and -4 is full.
    s.startLitres = 300;
    SimBench bench(s);
    EXPECT_TRUE(bench.model.statusByte() & 0x04);
    bench.model.setOutput(V7, true);
    bench.run(5);
    EXPECT_DOUBLE_EQ(bench.model.bellLitres(), 300) << "V7 alone does not fill";
    bench.model.setOutput(V1, true);
    bench.run(10);
    // 20000 l/h for 10 s is 55.56 L, so the bell stands at 244.44 L.
    EXPECT_NEAR(bench.model.bellLitres(), 300 - 20000.0 / 3600 * 10, 1e-6);
    EXPECT_TRUE(bench.model.statusByte() & 0x04);
    bench.run(50);  // 304 L at 20000 l/h takes 54.7 s
    EXPECT_DOUBLE_EQ(bench.model.bellLitres(), -4);
    EXPECT_FALSE(bench.model.statusByte() & 0x04);
    EXPECT_TRUE(bench.model.logged("bell full"));
}

TEST(SimPhysics, FanBreakerTrippedStopsTheFilling) {
    sim::SimSettings s = quiet();
    s.startLitres = 300;
    s.fanBreakerTripped = true;
    SimBench bench(s);
    // Bit 1 of the status byte is clear while the breaker is tripped, and the same two valves that
    // fill the bell in the test above now leave it where it is.
    EXPECT_FALSE(bench.model.statusByte() & 0x02);
    bench.model.setOutput(V7, true);
    bench.model.setOutput(V1, true);
    bench.run(30);
    EXPECT_DOUBLE_EQ(bench.model.bellLitres(), 300);
}

// The litres follow from the other two: 6000 l/h for 60 s is 6000 * 60 / 3600 = 100 L.
struct LineCase {
    Valve valve;
    double flow, seconds, litres;
};

TEST(SimPhysics, EachLineDeliversItsFlowOnlyWithV2Open) {
    const LineCase cases[] = {{V3, 6000, 60, 100}, {V4, 1200, 150, 50}, {V5, 40, 900, 10}};
    for (const LineCase& c : cases) {
        SCOPED_TRACE(c.flow);
        // A new bench for each line, so every case starts from the full bell at -4 L with all
        // valves closed.
        SimBench bench(quiet());
        bench.model.setOutput(c.valve, true);
        bench.run(10);
        EXPECT_DOUBLE_EQ(bench.model.bellLitres(), -4) << "no flow without V2";
        bench.model.setOutput(V2, true);
        bench.run(c.seconds);
        // Adding 4 turns the bell position into the litres delivered since the start.
        EXPECT_NEAR(bench.model.bellLitres() + 4, c.litres, 1e-6);
        EXPECT_DOUBLE_EQ(bench.model.meterFlow(), c.flow);
    }
}

TEST(SimPhysics, LeakWithV2OpenAndNoLine) {
    sim::SimSettings s = quiet();
    s.leakFlow = 3.6;  // one litre an hour... times 3.6
    SimBench bench(s);
    bench.model.setOutput(V2, true);
    bench.run(600);
    // 3.6 l/h for 600 s is 0.6 L.
    EXPECT_NEAR(bench.model.bellLitres() + 4, 0.6, 1e-9);
    bench.model.setOutput(V3, true);
    // The clock has not moved since V3 opened: the flow follows from the valves at once.
    EXPECT_DOUBLE_EQ(bench.model.meterFlow(), 6000) << "the leak is not added to an open line";
}

TEST(SimPhysics, V6LetsTheBellDownWithoutFlowThroughTheMeters) {
    SimBench bench(quiet());
    bench.model.setOutput(V6, true);
    bench.run(6);
    // 10 L in 6 s is 6000 l/h, but it bypasses the meters, so their flow, pulses and indexes stay
    // as they were.
    EXPECT_NEAR(bench.model.bellLitres(), -4 + 10, 1e-9);
    EXPECT_DOUBLE_EQ(bench.model.meterFlow(), 0);
    EXPECT_EQ(bench.model.meterPulses(1), 0);
    EXPECT_DOUBLE_EQ(bench.model.meterIndex(1), 120.37);
}

TEST(SimPhysics, MinimumLevelClearsBit3AndTheBellStopsAtTheBottom) {
    sim::SimSettings s = quiet();
    s.startLitres = 490;
    SimBench bench(s);
    bench.model.setOutput(V2, true);
    bench.model.setOutput(V3, true);
    EXPECT_TRUE(bench.model.statusByte() & 0x08);
    bench.run(7);  // 11.67 L: 501.67 L
    EXPECT_TRUE(bench.model.statusByte() & 0x08);
    bench.run(0.5);  // 502.5 L
    // The two readings bracket the limit: bit 3 is still set at 501.67 L and clear at 502.5 L.
    EXPECT_FALSE(bench.model.statusByte() & 0x08);
    EXPECT_TRUE(bench.model.logged("bell at minimum level"));
    bench.run(60);
    // From 502.5 L the remaining 12.5 L take 7.5 s, so the bell has long been on its bottom after
    // 60 s.
    EXPECT_DOUBLE_EQ(bench.model.bellLitres(), 515);
    EXPECT_DOUBLE_EQ(bench.model.meterFlow(), 0);
    // Taken once the bell rests on the bottom, so any later pulse would be one without flow.
    const long pulses = bench.model.meterPulses(1);
    bench.run(60);
    EXPECT_EQ(bench.model.meterPulses(1), pulses) << "a bell on its bottom delivers nothing";
}

TEST(SimPhysics, BellAtMinimumCanBeInjectedAtRunTime) {
    SimBench bench(quiet());
    EXPECT_TRUE(bench.model.statusByte() & 0x08);
    // settings() gives access to the live settings, so the change shows in the next status byte
    // without running the clock.
    bench.model.settings().bellAtMinimum = true;
    EXPECT_FALSE(bench.model.statusByte() & 0x08);
    bench.model.settings().bellAtMinimum = false;
    bench.model.setBellLevel(503);
    EXPECT_FALSE(bench.model.statusByte() & 0x08);
    // 503 L is 503600 counts above the zero and not 503000, because the scale does not have a
    // fixed 1000 counts to the litre.
    EXPECT_EQ(bench.model.bellCount(), static_cast<std::uint32_t>(counterZero + 503600));
}

TEST(SimPhysics, ChannelsTakeTheBellCountAtEachPulse) {
    SimBench bench(quiet());
    sim::BenchModel& m = bench.model;
    m.setOutput(V2, true);
    m.setOutput(V4, true);  // 1200 l/h: a pulse every 6 s
    const double start = m.bellLitres();
    // 100 steps of 0.25 s make 25 s, about four pulses a meter. The three counters sit four ports
    // apart, at 0x200, 0x204 and 0x208, and must match the model at every step, not only at the
    // end.
    for (int k = 0; k < 100; ++k) {
        bench.run(0.25);
        for (int meter = 1; meter <= 3; ++meter)
            EXPECT_EQ(read24(m, static_cast<std::uint16_t>(0x200 + 4 * (meter - 1))), m.meterChannel(meter));
    }
    for (int meter = 1; meter <= 3; ++meter) {
        SCOPED_TRACE(meter);
        const sim::SimMeter& sm = m.settings().meters[meter - 1];
        // Litres registered for each litre the bell gives: the gas expands on its way to the
        // meter, and the meter adds its own error. An error of 0.8 % gives a factor of 1.008.
        const double k = m.gasFactor(meter) * (1 + sm.errorPercent / 100);
        const double pulseVolume = sm.cyclicLitres / sm.marks;
        // The bell position of the last pulse, from the meter's registration.
        const double lastPulse = std::floor(m.meterIndex(meter) / pulseVolume) * pulseVolume;
        // Pulses fall on whole multiples of the pulse volume, not at the starting index. With 2 L
        // a pulse, an index of 128.7 puts the last one at 128; dividing its distance from the
        // starting index by k turns it back into bell litres.
        const double bellAtPulse = start + (lastPulse - sm.indexLitres) / k;
        EXPECT_NEAR(static_cast<double>(m.meterChannel(meter)),
                    counterZero + std::floor(m.scale().countsAt(bellAtPulse)), 1.0);
        EXPECT_GT(m.meterPulses(meter), 2);
    }
}

TEST(SimPhysics, CountsBetweenPulsesFollowTheGasLawAndTheMeterError) {
    sim::SimSettings s = quiet();
    // 1.2 L over 10 marks makes 0.12 L a pulse, so meter 2 pulses far more often than meter 1.
    s.meters[1].cyclicLitres = 1.2;
    s.meters[1].marks = 10;
    s.meters[2].present = false;
    SimBench bench(s);
    sim::BenchModel& m = bench.model;
    m.setOutput(V2, true);
    m.setOutput(V3, true);
    bench.run(100);  // past the first 50 L segment boundary
    for (int meter = 1; meter <= 2; ++meter) {
        SCOPED_TRACE(meter);
        std::vector<double> counts;  // from the zero
        // The channel counts are recovered from the event log, where the number after this prefix
        // is the count taken at the pulse.
        const std::string tag = "meter " + std::to_string(meter) + " pulse ";
        for (const sim::SimEvent& e : m.events())
            if (e.text.rfind(tag, 0) == 0) counts.push_back(std::stod(e.text.substr(tag.size())) - counterZero);
        ASSERT_GT(counts.size(), 40u);
        // The settings array starts at 0, while the model's methods number the meters from 1.
        const sim::SimMeter& sm = m.settings().meters[meter - 1];
        const double bellPerPulse =
            sm.cyclicLitres / sm.marks / (m.gasFactor(meter) * (1 + sm.errorPercent / 100));
        for (std::size_t i = 1; i < counts.size(); ++i) {
            const double a = m.scale().litresAt(counts[i - 1]);
            const double b = m.scale().litresAt(counts[i]);
            // One count of rounding at either end, at about 998 counts to the litre, allows some
            // 0.0021 L.
            ASSERT_NEAR(b - a, bellPerPulse, 2.1 / 998) << i;  // a count at each end
        }
        // Over the whole run the counts give the meter's error exactly.
        const double bell = m.scale().litresAt(counts.back()) -
                            m.scale().litresAt(counts.front());
        // A run of n pulses spans n - 1 pulse volumes: 83 pulses of 2 L register 164 L.
        const double registered = static_cast<double>(counts.size() - 1) * sm.cyclicLitres / sm.marks;
        const double error = (registered - bell * m.gasFactor(meter)) / (bell * m.gasFactor(meter)) * 100;
        // The same two counts of rounding are spread over some 160 L here, about 0.00125 %, so the
        // tolerance can be this tight.
        EXPECT_NEAR(error, sm.errorPercent, 0.002);
    }
    EXPECT_EQ(m.meterPulses(3), 0) << "an empty position never pulses";
    EXPECT_EQ(m.meterChannel(3), 0u);
    EXPECT_DOUBLE_EQ(m.pressureLoss(3), 0);
}

TEST(SimPhysics, GasAtEachMeterIsAtTheBellPressureLessTheLossesAhead) {
    SimBench bench(quiet());
    sim::BenchModel& m = bench.model;
    m.setOutput(V2, true);
    m.setOutput(V3, true);
    EXPECT_NEAR(m.pressureLoss(1), 1.5, 1e-12);
    EXPECT_NEAR(m.pressureLoss(2), 1.4, 1e-12);
    EXPECT_DOUBLE_EQ(m.meterAbsolutePressure(1), 1018);
    // The meters stand in series: meter 2 gets the gas after the 1.5 mbar lost in meter 1, and
    // meter 3 after 1.5 + 1.4 = 2.9 mbar.
    EXPECT_DOUBLE_EQ(m.meterAbsolutePressure(2), 1018 - 1.5);
    EXPECT_DOUBLE_EQ(m.meterAbsolutePressure(3), 1018 - 2.9);
    // The temperature rises by 2/3 of a degree from one meter to the next: 21.17, 21.83 and 22.5.
    EXPECT_DOUBLE_EQ(m.meterTemperature(1), 20.5 + 2.0 / 3);
    EXPECT_DOUBLE_EQ(m.meterTemperature(3), 22.5);
    // Pressure ratio times absolute temperature ratio, from the bell at 293.15 K to the meter; for
    // meter 2 this is about 1.0077.
    EXPECT_DOUBLE_EQ(m.gasFactor(2), 1018 / 1016.5 * (21.8333333333333333 + 273.15) / 293.15);
    m.setOutput(V3, false);
    m.setOutput(V5, true);
    EXPECT_LT(m.pressureLoss(1), 0.02) << "the loss grows with flow";
}

TEST(SimPhysics, HighFlagsAboveTheLossThreshold) {
    SimBench bench(quiet());
    sim::BenchModel& m = bench.model;
    m.setOutput(V2, true);
    m.setOutput(V3, true);
    EXPECT_EQ(m.statusByte() & 0x70, 0);
    m.settings().highLossMbar = 1.45;
    // Bits 4, 5 and 6 belong to meters 1, 2 and 3. The threshold lies between the losses of 1.5
    // and 1.4 mbar, so meter 2 alone stays below it.
    EXPECT_EQ(m.statusByte() & 0x70, 0x10 | 0x40);
    m.settings().meters[1].forceHigh = true;
    EXPECT_EQ(m.statusByte() & 0x70, 0x70);
    m.settings().meters[0].present = false;
    // Taking meter 1 out drops its bit, although the valves are still open.
    EXPECT_EQ(m.statusByte() & 0x70, 0x60);
}

TEST(SimPhysics, PressureSwitchesLatchWhileV2StaysOpen) {
    SimBench bench(quiet());
    sim::BenchModel& m = bench.model;
    m.settings().highLossMbar = 1.45;  // meters 1 and 3 pass it at 6000 l/h, meter 2 (1.4 mbar) does not
    m.setBellLevel(1);
    m.setOutput(V2, true);
    m.setOutput(V5, true);
    bench.run(1);
    EXPECT_EQ(m.statusByte() & 0x70, 0) << "40 l/h passes no threshold";
    m.setOutput(V3, true);
    bench.run(1);
    EXPECT_EQ(m.statusByte() & 0x70, 0x10 | 0x40);
    m.setOutput(V3, false);
    bench.run(1);
    // Shows that the loss has really fallen below the threshold, so the bits still set below can
    // come only from the latch.
    EXPECT_LT(m.pressureLoss(1), 0.01);
    EXPECT_EQ(m.statusByte() & 0x70, 0x10 | 0x40) << "latched while V2 stays open";
    // V5 stays open, so it is V2 alone that releases the latch.
    m.setOutput(V2, false);
    EXPECT_EQ(m.statusByte() & 0x70, 0) << "cleared when V2 closes";
    m.setOutput(V2, true);
    bench.run(1);
    EXPECT_EQ(m.statusByte() & 0x70, 0) << "V5 alone again";
}

TEST(SimPhysics, FlowCounterGivesTheTrueFlowThroughTheProgramsFormula) {
    const double flows[] = {6000, 1200, 40};
    for (int line = 0; line < 3; ++line) {
        SCOPED_TRACE(line);
        SimBench bench(quiet());
        sim::BenchModel& m = bench.model;
        m.setOutput(V2, true);
        m.setOutput((std::array<Valve, 3>{V3, V4, V5})[line], true);
        bench.run(3.9);
        EXPECT_EQ(read24(m, 0x214), 0u) << "nothing before the first gate of 4 s has ended";
        // The clock is now at 4.5 s, past the end of the first gate but before the second one
        // ends.
        bench.run(0.6);
        const double litresPerPulse = 500 / m.scale().pointCounts(11);
        // Counts in one gate become litres, divided by 4 for a second and multiplied by 3600 for
        // an hour.
        const double q = read24(m, 0x214) * litresPerPulse / 4 * 3600;
        EXPECT_NEAR(q, flows[line], 2.3);  // half a count of the gate
    }
}

TEST(SimPhysics, ZeroAdjustmentBringsTheBellCounterToZeroAtTheMark) {
    sim::SimSettings s = quiet();
    s.startOffsetCounts = 5000;  // a counter that was never zero-adjusted
    SimBench bench(s);
    sim::BenchModel& m = bench.model;
    // The bell starts at -4 L, and the scale has 994 counts to the litre there, so the counter
    // reads 5000 - 3976 = 1024 above its zero.
    EXPECT_EQ(read24(m, 0x210), static_cast<std::uint32_t>(counterZero + 5000 - 4 * 994));
    EXPECT_EQ(m.inb(0x20E) & 0x08, 0);
    // These writes arm the adjustment; the next test leaves them out and the counter keeps its
    // offset.
    for (int port : {0x203, 0x204, 0x205, 0x213, 0x214, 0x215}) m.outb(static_cast<std::uint16_t>(port), 10);
    m.setOutput(V6, true);
    int polls = 0;
    while (!(m.inb(0x20E) & 0x08)) {
        // The step limits the overshoot: 1 ms at 6000 l/h is 1.67 mL, under 2 counts. The mark is
        // 4 L away, about 2400 polls, so the limit of 10000 only stops a wait that would never
        // end.
        bench.run(0.001);
        ASSERT_LT(++polls, 10000);
    }
    m.allOutputsOff();
    const double past = m.scale().countsAt(m.bellLitres());
    // The offset of 5000 is gone, and only the distance travelled past the mark is left.
    EXPECT_EQ(read24(m, 0x210), static_cast<std::uint32_t>(counterZero + std::floor(past)));
    EXPECT_LT(past, 2);
    EXPECT_TRUE(m.logged("bell counter zeroed at the mark"));
}

TEST(SimPhysics, WithoutTheZeroAdjustmentWritesTheMarkChangesNothing) {
    sim::SimSettings s = quiet();
    s.startOffsetCounts = 5000;
    SimBench bench(s);
    bench.model.setOutput(V6, true);
    bench.run(3);
    // 3 s at 6000 l/h is 5 L, from -4 to 1 L. The bell has passed the mark, yet the 5000 counts
    // are still there.
    EXPECT_EQ(read24(bench.model, 0x210),
              static_cast<std::uint32_t>(counterZero + 5000 + std::floor(bench.model.scale().countsAt(1))));
}

TEST(SimPhysics, ResetPulsesClearTheMeterChannels) {
    SimBench bench(quiet());
    sim::BenchModel& m = bench.model;
    m.setOutput(V2, true);
    m.setOutput(V3, true);
    bench.run(5);
    EXPECT_NE(read24(m, 0x200), 0u);
    m.outb(0x207, 7);
    // Writing 7 alone clears nothing; it is the 0 written after it that empties the three
    // channels.
    EXPECT_NE(read24(m, 0x200), 0u);
    m.outb(0x207, 0);
    EXPECT_EQ(read24(m, 0x200), 0u);
    EXPECT_EQ(read24(m, 0x204), 0u);
    EXPECT_EQ(read24(m, 0x208), 0u);
}

}  // namespace
