/*
 * Checks how raw counter bytes become litres and litres per hour, and how the counter board is
 * programmed. The fixture's tests put bytes into a port fake, type an 11-point calibration table
 * into the bench as text, and then call the real conversion functions, so parsing, interpolation
 * and limits are exercised together. The last test leaves that fixture aside and runs the
 * programming sequence on the simulated bench, comparing each board write and its time.
 */
#include "hardware/counter_board.h"
#include "state/bench_state.h"
#include "support/sim_bench.h"
#include "support/sim_platform.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

// Counter board ports for the conversions: the test sets the bytes.
struct FakeBoard : platform::PortIoDevice {
    std::map<std::uint16_t, std::uint8_t> bytes;
    // Ports in the order they were read. The list grows over a whole test, so an order check has
    // to come before any further read.
    std::vector<std::uint16_t> reads;
    std::uint8_t inb(std::uint16_t port) override {
        reads.push_back(port);
        // A port no test has set reads as 0, because the map creates the missing entry.
        return bytes[port];
    }
    void outb(std::uint16_t, std::uint8_t) override {}
    // Spreads the value over three ports, lowest byte at the base. Bits above the 24th are
    // dropped, so values must stay within 0..0xFFFFFF.
    void setCounter(std::uint16_t base, std::uint32_t value) {
        bytes[base] = static_cast<std::uint8_t>(value & 0xFF);
        bytes[static_cast<std::uint16_t>(base + 1)] = static_cast<std::uint8_t>((value >> 8) & 0xFF);
        bytes[static_cast<std::uint16_t>(base + 2)] = static_cast<std::uint8_t>((value >> 16) & 0xFF);
    }
};

struct CounterBoardTest : ::testing::Test {
    SimPlatform sim{60};
    FakeBoard board;
    std::unique_ptr<BenchState> benchPtr = std::make_unique<BenchState>();
    // Bound to what benchPtr holds, so benchPtr must stay declared before it: members are
    // initialised in declaration order.
    BenchState& bench = *benchPtr;
    CounterBoardTest() {
        platform::current().ports = &board;
        // 50 litres per 10000 counts, points 1..11 from 0 to 500 litres.
        setTable({0, 50, 100, 150, 200, 250, 300, 350, 400, 450, 500},
                 {0, 10000, 20000, 30000, 40000, 50000, 60000, 70000, 80000, 90000, 100000});
    }
    // Both vectors need 11 entries: they count from 0, the bench's texts from 1.
    void setTable(const std::vector<double>& litres, const std::vector<double>& counts) {
        for (int k = 1; k <= 11; ++k) {
            char text[16];
            // %g keeps six significant digits: 100200 comes out whole, but a count of a million
            // would turn into 1e+06.
            std::snprintf(text, sizeof text, "%g", litres[k - 1]);
            bench.positionText[k] = text;
            std::snprintf(text, sizeof text, "%g", counts[k - 1]);
            bench.pulsesText[k] = text;
        }
    }
    // x is the distance from the counter's zero, so a negative x stands for a count below it.
    double volumeAt(std::int32_t x) {
        board.setCounter(boardPort::bellCounter, static_cast<std::uint32_t>(counterZero + x));
        // Starts at a value no case expects, so a conversion that left it untouched would fail the
        // test.
        double v = -1;
        readBellVolume(bench, v);
        return v;
    }
    double flowFor(std::uint32_t count) {
        board.setCounter(boardPort::flowCounter, count);
        double q = -1;
        readFlowRate(bench, q);
        return q;
    }
};

TEST_F(CounterBoardTest, counterIsReadHighByteFirst) {
    board.bytes[0x212] = 0x80;
    board.bytes[0x211] = 0x01;
    board.bytes[0x210] = 0x02;
    EXPECT_EQ(readCounter24(boardPort::bellCounter), 0x800102);
    EXPECT_EQ(board.reads, (std::vector<std::uint16_t>{0x212, 0x211, 0x210}));
    // All bits set must give the largest 24-bit number, not a negative one.
    board.setCounter(boardPort::meter3, 0xFFFFFF);
    EXPECT_EQ(readCounter24(boardPort::meter3), 16777215);
}

TEST_F(CounterBoardTest, bellVolumeThroughTheTable) {
    struct Case {
        std::int32_t x;
        double litres;
    };
    // With 0.005 litres per count, 110000 gives exactly 550 and still passes, while 110200 would
    // give 551 and is reported as 0.
    for (Case c : {Case{0, 0}, Case{5000, 25}, Case{-2000, -10}, Case{10000, 50}, Case{99999, 499.995},
                   Case{100000, 500}, Case{105000, 525}, Case{110000, 550}, Case{110200, 0}, Case{2000000, 0}}) {
        EXPECT_NEAR(volumeAt(c.x), c.litres, 1e-9) << c.x;
    }
    // The automatic test's conversion is the same, without the 550-litre limit.
    EXPECT_NEAR(bellCountToLitres(bench, 110200), 551, 1e-9);
    // 8393608 lies 5000 counts above the zero of 8388608, hence 25 litres.
    EXPECT_NEAR(bellCountToLitres(bench, 8393608 - counterZero), 25, 1e-9);
}

TEST_F(CounterBoardTest, unevenTableInterpolatesEachSegmentAndContinuesTheLastOne) {
    setTable({0, 50, 100, 150, 200, 250, 300, 350, 400, 450, 500},
             {0, 10020, 20070, 30100, 40090, 50100, 60140, 70120, 80140, 90200, 100200});
    // Halfway between 10020 and 20070, so halfway between 50 and 100 litres.
    EXPECT_NEAR(volumeAt(15045), 75, 1e-9);
    EXPECT_NEAR(volumeAt(100200 + 5000), 525, 1e-9);  // 50 litres per 10000 beyond point 11
    EXPECT_NEAR(volumeAt(-10020), -50, 1e-9);
}

TEST_F(CounterBoardTest, countBelowAFirstPointAboveZeroContinuesTheFirstSegment) {
    setTable({5, 55, 105, 155, 205, 255, 305, 355, 405, 455, 505},
             {1000, 11000, 21000, 31000, 41000, 51000, 61000, 71000, 81000, 91000, 101000});
    // The first segment rises 50 litres in 10000 counts: 1000 counts below the first point takes
    // off its 5 litres.
    EXPECT_NEAR(volumeAt(0), 0, 1e-9);
    EXPECT_NEAR(volumeAt(600), 3, 1e-9);
    EXPECT_NEAR(volumeAt(1000), 5, 1e-9);
}

TEST_F(CounterBoardTest, countZeroOnAFirstPointOfSomeLitresReadsItsLitres) {
    setTable({5, 55, 105, 155, 205, 255, 305, 355, 405, 455, 505},
             {0, 10000, 20000, 30000, 40000, 50000, 60000, 70000, 80000, 90000, 100000});
    EXPECT_NEAR(volumeAt(0), 5, 1e-9);
    // Carrying the line on from the first point would give 5 - 10 = -5 instead.
    EXPECT_NEAR(volumeAt(-2000), -10, 1e-9);  // below the zero: the first segment's slope through zero
}

TEST_F(CounterBoardTest, degenerateTablesGiveZeroAndNeverStop) {
    setTable({0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0});
    for (std::int32_t x : {-5000, 0, 5000}) EXPECT_EQ(volumeAt(x), 0.0) << x;
    EXPECT_EQ(flowFor(400), 0.0);
    // Equal last two counts: nothing to continue beyond them.
    setTable({0, 50, 100, 150, 200, 250, 300, 350, 400, 450, 500},
             {0, 10000, 20000, 30000, 40000, 50000, 60000, 70000, 80000, 100000, 100000});
    EXPECT_EQ(volumeAt(100500), 0.0);
    // The segment before the equal pair still works: halfway from 80000 to 100000 lies between 400
    // and 450 litres.
    EXPECT_NEAR(volumeAt(90000), 425, 1e-9);
    // Texts that are not numbers read as 0.
    bench.pulsesText[2] = "10000 ";
    // The trailing blank makes point 2 count as 0, the same as point 1, so the first segment has
    // no width to take a slope from.
    EXPECT_EQ(volumeAt(-100), 0.0);
}

TEST_F(CounterBoardTest, flowRateFromTheTablesMeanSlope) {
    // 400 counts are 2 litres here and give 1800 l/h, so one count is worth 4.5 l/h; 11111 counts
    // stay just under the 50000 limit.
    EXPECT_NEAR(flowFor(400), 1800, 1e-9);
    EXPECT_NEAR(flowFor(11111), 49999.5, 1e-6);
    EXPECT_EQ(flowFor(11112), 0.0);  // 50004 l/h is above the limit
    EXPECT_EQ(flowFor(0), 0.0);
    setTable({500, 450, 400, 350, 300, 250, 200, 150, 100, 50, 0},
             {0, 10000, 20000, 30000, 40000, 50000, 60000, 70000, 80000, 90000, 100000});
    EXPECT_EQ(flowFor(400), 0.0);  // a negative flow is reported as 0
}

TEST(CounterBoardProgramming, sequenceOnTheSimulatedBoardInOrderAndTime) {
    SimBench sim;
    // Drops what was logged up to here, so that only the programming's own writes are compared.
    sim.model.clearEvents();
    std::int64_t t0 = sim.clock.nowUs();
    initCounterBoard();
    // Sixteen writes 100 ms apart, with the wait after the last one included.
    EXPECT_EQ(sim.clock.nowUs() - t0, 1600000);
    resetCounterBoard();
    EXPECT_EQ(sim.clock.nowUs() - t0, 2000000);

    const char* expected[] = {
        "board 0x200 = 11", "board 0x201 = 11", "board 0x202 = 11", "board 0x203 = 1",  "board 0x204 = 1",
        "board 0x205 = 1",  "board 0x208 = 2",  "board 0x210 = 11", "board 0x211 = 3",  "board 0x212 = 11",
        "board 0x213 = 0",  "board 0x214 = 12", "board 0x215 = 1",  "board 0x218 = 2",  "board 0x219 = 12",
        "board 0x21A = 4",  "board 0x207 = 7",  "board 0x207 = 0",  "board 0x217 = 7",  "board 0x217 = 0",
    };
    // The reset holds each 7 for 200 ms before writing 0; the second channel's 7 follows the first
    // one's 0 at once, so 1800 appears twice.
    const std::int64_t expectedMs[] = {0,    100,  200,  300,  400,  500,  600,  700,  800,  900,
                                       1000, 1100, 1200, 1300, 1400, 1500, 1600, 1800, 1800, 2000};
    std::vector<sim::SimEvent> writes;
    for (const sim::SimEvent& e : sim.model.events())
        if (e.text.rfind("board ", 0) == 0) writes.push_back(e);
    // Stops the test on a wrong number of writes, since the loop indexes both tables of 20 by it.
    ASSERT_EQ(writes.size(), 20u);
    for (std::size_t i = 0; i < writes.size(); ++i) {
        EXPECT_EQ(writes[i].text, expected[i]) << i;
        EXPECT_EQ(writes[i].us - t0, expectedMs[i] * 1000) << writes[i].text;
    }
    EXPECT_TRUE(sim.model.logged("meter channels reset"));
    EXPECT_TRUE(sim.model.logged("flow counter reset"));
}

}  // namespace
