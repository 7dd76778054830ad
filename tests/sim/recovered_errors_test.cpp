// The truth check: an automatic-test-like run on the simulated bench, with
// the counts turned back into volume through the installed TABLA.DAT and the
// sensor means through the gas law, recovers each meter's error. And the
// benchmark: an hour of virtual time, polled like the program polls.
#include "platform/text_number.h"
#include "sim/bench_model.h"
#include "support/sim_bench.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <iterator>
#include <string>

namespace {

// One module exchange on COM1: the characters between the start character
// and the CR, or "" after the time-out.
std::string query(SimBench& bench, const std::string& command, double timeoutMs = 300) {
    // Bytes still waiting from an earlier exchange would be read as the start of this answer, so
    // each query should finish before the next begins.
    sim::SimSerialLine& line = bench.model.moduleLine();
    for (char c : command) line.transmit(static_cast<std::uint8_t>(c));
    std::string got;
    const std::int64_t end = bench.clock.nowUs() + static_cast<std::int64_t>(timeoutMs * 1000);
    while (bench.clock.nowUs() < end) {
        // Time moves from event to event, so each byte is taken when it is due, before the next
        // can overrun it; the cap at end keeps the time-out exact.
        bench.clock.advanceTo(std::min(end, bench.model.nextEventUs(bench.clock.nowUs())));
        std::uint8_t b = 0;
        bool error = false;
        while (line.receive(b, error)) got.push_back(static_cast<char>(b));
        // ">+1.9813\r" returns "+1.9813". A bare acknowledgement ">\r" returns "", just like a
        // time-out, so callers can't tell the two apart.
        if (!got.empty() && got.back() == '\r') return got.substr(1, got.size() - 2);
    }
    return "";
}

// The count is stored low byte first: 1, 0, 128 at base, base + 1, base + 2 gives 8388609.
std::uint32_t read24(sim::BenchModel& m, std::uint16_t base) {
    return m.inb(static_cast<std::uint16_t>(base + 2)) * 65536u + m.inb(static_cast<std::uint16_t>(base + 1)) * 256u +
           m.inb(base);
}

// Index 0 stays at zero in both arrays, so a count between 0 and the first point is interpolated
// from the origin.
struct Table {
    std::array<double, 12> litres{}, counts{};  // points 1..11
    double toLitres(double x) const {           // x = count - 8388608
        // Below zero the slope of the first segment is carried on through the origin.
        if (x < 0) return x * (litres[2] - litres[1]) / (counts[2] - counts[1]);
        int idx = 0;
        for (int k = 1; k <= 11 && x >= counts[k]; ++k) idx = k;
        // At or beyond the last point the segment from 10 to 11 is extended, which also keeps idx
        // + 1 inside the arrays.
        if (idx >= 11) idx = 10;
        return litres[idx] + (x - counts[idx]) * (litres[idx + 1] - litres[idx]) / (counts[idx + 1] - counts[idx]);
    }
};

Table installedTable() {
    std::ifstream in(std::string(GASBENCH_SOURCE_DIR) + "/data/TABLA.DAT", std::ios::binary);
    const std::string r((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    Table t;
    // The file holds 22 records of 9 bytes, a length byte and up to 8 characters: first 11
    // volumes, then 11 counts from offset 99. Any other size leaves the table all zero, which the
    // caller's check of counts[11] catches.
    for (int k = 1; k <= 11 && r.size() == 198; ++k) {
        t.litres[k] = textToReal(r.substr(9 * (k - 1) + 1, static_cast<unsigned char>(r[9 * (k - 1)])));
        t.counts[k] = textToReal(r.substr(99 + 9 * (k - 1) + 1, static_cast<unsigned char>(r[99 + 9 * (k - 1)])));
    }
    return t;
}

struct TestCase {
    int lineValve;  // output 2..4 = V3..V5
    double flow, volume;
};

TEST(SimTruth, CountsThroughTablaDatAndTheGasLawRecoverEachMetersError) {
    const Table table = installedTable();
    ASSERT_EQ(table.counts[11], 500600);
    // The installed test data: cyclic volume 2 L, 1 mark, flows and volumes of tests 1..3.
    const TestCase cases[] = {{2, 6000, 100}, {3, 1200, 50}, {4, 40, 10}};
    for (const TestCase& c : cases) {
        SCOPED_TRACE(c.flow);
        SimBench bench;  // default settings, noise included
        sim::BenchModel& m = bench.model;
        std::array<double, 4> zero{};
        // The zeros must be read before the valves open: without flow each loss channel shows only
        // its meter's offset, which is subtracted later.
        for (int ch = 1; ch <= 3; ++ch) zero[ch] = textToReal(query(bench, "#01" + std::to_string(ch) + "\r", 100));
        query(bench, "#021101\r", 100);  // V2
        query(bench, "#021" + std::to_string(c.lineValve) + "01\r", 100);
        bench.run(15);  // stabilisation
        const int testPulses = static_cast<int>(std::lround(c.volume / 2));
        std::array<std::uint32_t, 4> previous{}, first{}, last{};
        std::array<int, 4> remaining{};
        std::array<bool, 4> counting{};
        for (int k = 1; k <= 3; ++k) {
            previous[k] = read24(m, static_cast<std::uint16_t>(0x200 + 4 * (k - 1)));
            // N pulse intervals need N + 1 pulses: for 10 L at 2 L a pulse, 6 changes enclose 5
            // intervals.
            remaining[k] = testPulses + 1;
        }
        std::array<double, 8> sums{};
        int samples = 0;
        for (int pass = 1; remaining[1] + remaining[2] + remaining[3] > 0; ++pass) {
            ASSERT_LT(pass, 20000);
            for (int k = 1; k <= 3; ++k) {
                const std::uint32_t v = read24(m, static_cast<std::uint16_t>(0x200 + 4 * (k - 1)));
                // A changed count is taken as one new pulse, so passes must be shorter than the
                // pulse interval. At 6000 l/h a pulse comes every 1.2 s, while the longest pass,
                // with its 8 channel reads, takes about 0.5 s.
                if (v == previous[k]) continue;
                if (!counting[k]) first[k] = v, counting[k] = true;
                if (remaining[k] > 0 && --remaining[k] == 0) last[k] = v;
                previous[k] = v;
            }
            query(bench, "$026\r");
            if (pass % 4 == 0) {
                for (int ch = 0; ch < 8; ++ch) {
                    sums[ch] += textToReal(query(bench, "#01" + std::to_string(ch) + "\r", 100));
                    bench.run(0.02);
                }
                ++samples;
            }
            bench.run(0.2);
        }
        ASSERT_GT(samples, 3);
        const double r0 = sums[0] / samples;
        // 254 / 5 * 0.0981 is 4.98348 mbar a volt, so 1.9813 V gives 5.0 mbar.
        const double bellPressure = (r0 - 0.978) * 254 / 5 * 0.0981;
        std::array<double, 4> loss{};
        // Clamped at zero, since noise at low flow can put the mean below the meter's offset.
        for (int k = 1; k <= 3; ++k) loss[k] = std::max(0.0, (sums[k] / samples - zero[k]) * 63.5 / 2.5 * 0.0981);
        const double tBell = sums[5] / samples * 10, tIn = sums[6] / samples * 10, tOut = sums[7] / samples * 10;
        const double atmospheric = 1013;
        const double pBell = atmospheric + bellPressure;
        // The meters are in series: each one's inlet pressure is lowered by the losses of those
        // before it.
        const std::array<double, 4> pMeter{0, pBell, pBell - loss[1], pBell - loss[1] - loss[2]};
        for (int k = 1; k <= 3; ++k) {
            SCOPED_TRACE(k);
            // Both ends are converted before subtracting, because the litres per count differ
            // between table segments.
            const double bell = table.toLitres(last[k] - 8388608.0) - table.toLitres(first[k] - 8388608.0);
            // Temperature is spread evenly along the row: 20.5 in and 22.5 out give 21.17, 21.83
            // and 22.5.
            const double tMeter = tIn + k * (tOut - tIn) / 3.0;
            // The bell volume is brought to the meter's conditions with absolute pressures and
            // kelvins.
            const double corrected = bell * (pBell / pMeter[k]) * ((tMeter + 273.15) / (tBell + 273.15));
            const double realTestVolume = testPulses * 2.0;
            const double error = (realTestVolume - corrected) / corrected * 100;
            EXPECT_NEAR(error, m.settings().meters[k - 1].errorPercent, 0.02);
            std::printf("[ sim      ] %5.0f l/h meter %d: error %+.4f %% (set %+.2f %%)\n", c.flow, k, error,
                        m.settings().meters[k - 1].errorPercent);
        }
    }
}

TEST(SimTruth, OneHourOfVirtualTimeTakesWellUnderASecond) {
    SimBench bench;
    sim::BenchModel& m = bench.model;
    query(bench, "#021101\r", 100);
    query(bench, "#021201\r", 100);
    const std::clock_t start = std::clock();
    std::int64_t nextPass = bench.clock.nowUs();
    const std::int64_t end = bench.clock.nowUs() + 3600LL * 1000000;
    std::uint32_t sum = 0;
    bench.model.settings().bottomLitres = 1e9;  // keep the bell delivering for the whole hour
    bench.model.settings().minimumLitres = 1e9;
    while (bench.clock.nowUs() < end) {
        // The program's polling: 1 ms idles, a pass every 200 ms with a
        // status exchange and the three meter channels read.
        bench.clock.advanceTo(std::min(end, bench.clock.nowUs() + 1000));
        if (bench.clock.nowUs() >= nextPass) {
            query(bench, "$026\r");
            for (int k = 0; k < 3; ++k) sum += read24(m, static_cast<std::uint16_t>(0x200 + 4 * k));
            // Counted from the end of the exchange, so passes are about 216 ms apart.
            nextPass = bench.clock.nowUs() + 200000;
        }
    }
    const double cpu = static_cast<double>(std::clock() - start) / CLOCKS_PER_SEC;
    std::printf("[ sim      ] one hour of virtual time (1 ms polls, a status exchange every 200 ms): %.3f s CPU\n",
                cpu);
    // The sum may wrap; it only shows that the reads returned something.
    EXPECT_NE(sum, 0u);
    // About 6000 l/h at 2 L a pulse makes some 3000 pulses in the hour.
    EXPECT_GT(m.meterPulses(1), 2900);
#if !defined(__SANITIZE_ADDRESS__)
    // Under the sanitizers the figure says nothing about the model's speed.
    EXPECT_LT(cpu, 1.0);
#endif
}

}  // namespace
