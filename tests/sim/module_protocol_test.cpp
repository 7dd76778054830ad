// The simulated modules on their byte stream: every command of the module
// vocabulary gets the frame the program's framed receive expects, at 9600-baud
// pace after the turnaround; unknown commands get nothing; faults.
#include "hardware/remote_modules.h"
#include "hardware/serial_driver.h"
#include "platform/text_number.h"
#include "sim/bench_model.h"
#include "state/bench_state.h"
#include "support/sim_bench.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

struct Received {
    std::string bytes;
    std::vector<std::int64_t> times;
    bool lineError = false;
};

// Sends a command on the module line and collects what comes back within
// waitMs, taking every byte as soon as it is due.
Received talk(sim::BenchModel& bench, const std::string& command, double waitMs = 60) {
    sim::SimSerialLine& line = bench.moduleLine();
    for (char c : command) line.transmit(static_cast<std::uint8_t>(c));
    Received got;
    const std::int64_t end = bench.nowUs() + static_cast<std::int64_t>(waitMs * 1000);
    while (true) {
        const std::int64_t e = std::min(end, bench.nextEventUs(bench.nowUs()));
        bench.advanceTo(e);
        std::uint8_t b = 0;
        bool error = false;
        while (line.receive(b, error)) {
            got.bytes.push_back(static_cast<char>(b));
            got.times.push_back(bench.nowUs());
            got.lineError = got.lineError || error;
        }
        if (e >= end) break;
    }
    return got;
}

TEST(SimModules, StatusFrameCarriesTheStatusByteInHex) {
    sim::SimSettings s;
    s.startLitres = 120;  // not full: bell to be filled
    sim::BenchModel bench(s);
    EXPECT_EQ(talk(bench, "$026\r").bytes, "!000E00\r");
    bench.settings().benchNotReady = true;
    bench.settings().fanBreakerTripped = true;
    EXPECT_EQ(talk(bench, "$026\r").bytes, "!000D00\r");
    sim::BenchModel full;  // starts at its full position
    EXPECT_EQ(talk(full, "$026\r").bytes, "!000A00\r");
}

TEST(SimModules, AnalogChannelsAnswerSevenCharactersThatConvertToTheTruth) {
    sim::SimSettings s;
    s.pressureNoise = 0;
    s.temperatureNoise = 0;
    sim::BenchModel bench(s);
    // Worked by hand: 5.0 mbar at 4.98348 mbar a volt above 0.978 V; no flow,
    // so each loss channel at its meter's zero (0.2, 0.195 and 0.205 V); 19.0,
    // 20.0, 20.5 and 22.5 C at 10 C a volt.
    const char* const expected[8] = {">+1.9813\r", ">+0.2000\r", ">+0.1950\r", ">+0.2050\r",
                                     ">+1.9000\r", ">+2.0000\r", ">+2.0500\r", ">+2.2500\r"};
    for (int c = 0; c < 8; ++c) {
        SCOPED_TRACE(c);
        EXPECT_EQ(talk(bench, "#01" + std::to_string(c) + "\r").bytes, expected[c]);
    }
}

TEST(SimModules, OutputCommandsSwitchTheValveTableAndAcknowledge) {
    sim::BenchModel bench;
    for (int n = 0; n < 8; ++n) {
        SCOPED_TRACE(n);
        EXPECT_EQ(talk(bench, "#021" + std::to_string(n) + "01\r").bytes, ">\r");
        EXPECT_TRUE(bench.valveOpen(allValves[n]));
        EXPECT_TRUE(bench.logged("V" + std::to_string(n + 1) + " open"));
    }
    EXPECT_EQ(talk(bench, "#021300\r").bytes, ">\r");
    EXPECT_FALSE(bench.valveOpen(Valve::V4));
    EXPECT_TRUE(bench.valveOpen(Valve::V5));
    EXPECT_EQ(talk(bench, "#020000\r").bytes, ">\r");
    for (Valve v : allValves) EXPECT_FALSE(bench.valveOpen(v));
}

TEST(SimModules, UnknownCommandsGetNoAnswer) {
    sim::BenchModel bench;
    for (const char* command : {"$027\r", "#018\r", "#01\r", "#021801\r", "#021002\r", "#0210\r", "#030000\r",
                                "SDR\r", "\r", "#02100\r"}) {
        SCOPED_TRACE(command);
        EXPECT_EQ(talk(bench, command).bytes, "");
    }
    for (Valve v : allValves) EXPECT_FALSE(bench.valveOpen(v));
}

TEST(SimModules, AnswerStartsAfterTheTurnaroundAtLinePace) {
    sim::BenchModel bench;
    const Received got = talk(bench, "$026\r");
    ASSERT_EQ(got.times.size(), 8u);
    const std::int64_t byteUs = bench.moduleLine().byteUs();
    EXPECT_NEAR(static_cast<double>(byteUs), 1041.7, 1);
    // The CR's stop bit arrives after 5 bytes; 3 ms turnaround; then one byte each byteUs.
    EXPECT_EQ(got.times[0], 5 * byteUs + 3000 + byteUs);
    for (std::size_t i = 1; i < got.times.size(); ++i) EXPECT_EQ(got.times[i] - got.times[i - 1], byteUs);
    EXPECT_FALSE(got.lineError);
}

// Through the program's own driver, in interrupt and in polled mode: a status
// exchange costs its 13 bytes on the line and the turnaround, nothing more,
// and a second one right after it costs the same (no delay carried over
// from the first: due times run from the line's free time, the turnaround
// comes once per answer).
TEST(SimModules, StatusExchangesTakeTheirByteTimesAndOneTurnaroundEach) {
    for (std::uint8_t irqLine : {std::uint8_t{4}, std::uint8_t{0}}) {
        SCOPED_TRACE(static_cast<int>(irqLine));
        SimBench sim;
        auto bench = std::make_unique<BenchState>();
        openPort(bench->modulePort, 0x3F8, 9600, noParity, false, irqLine);
        sim.run(0.5);
        const std::int64_t exchangeUs = 13 * sim.model.moduleLine().byteUs() + 3000;
        std::int64_t before = sim.clock.nowUs();
        for (int query = 1; query <= 2; ++query) {
            EXPECT_TRUE(queryStatus(*bench));
            EXPECT_EQ(sim.clock.nowUs() - before, exchangeUs) << "query " << query;
            before = sim.clock.nowUs();
        }
        closePort(bench->modulePort);
        portByIrqLine[4] = nullptr;
    }
}

TEST(SimModules, NoiseBeforeTheCommandIsIgnored) {
    sim::BenchModel bench;
    EXPECT_EQ(talk(bench, "\xFFxx#021101\r").bytes, ">\r");
    EXPECT_TRUE(bench.valveOpen(Valve::V2));
}

TEST(SimModules, InjectedFaults) {
    sim::BenchModel bench;
    bench.settings().module02Fault = sim::ModuleFault::silent;
    EXPECT_EQ(talk(bench, "#021101\r").bytes, "");
    EXPECT_FALSE(bench.valveOpen(Valve::V2)) << "a silent module switches nothing";
    EXPECT_NE(talk(bench, "#010\r").bytes, "") << "module 01 still answers";

    bench.settings().module02Fault = sim::ModuleFault::garbage;
    const std::string garbage = talk(bench, "$026\r").bytes;
    EXPECT_FALSE(garbage.empty());
    EXPECT_EQ(garbage.find_first_of("!>\r"), std::string::npos) << garbage;

    bench.settings().module02Fault = sim::ModuleFault::noise;
    const std::string noisy = talk(bench, "$026\r").bytes;
    EXPECT_GT(noisy.size(), 8u);
    EXPECT_EQ(noisy.substr(noisy.size() - 8), "!000A00\r");

    bench.settings().module02Fault = sim::ModuleFault::late;
    EXPECT_EQ(talk(bench, "$026\r", 300).bytes, "") << "nothing within the 300 ms time-out";
    EXPECT_EQ(talk(bench, "", 200).bytes, "!000A00\r") << "the answer comes later";
}

TEST(SimSerialLine, PolledOverrunFlagsTheNextByte) {
    sim::BenchModel bench;
    sim::SimSerialLine& line = bench.moduleLine();
    for (char c : std::string("$026\r")) line.transmit(static_cast<std::uint8_t>(c));
    bench.advanceTo(100000);  // the whole answer arrived without being taken
    std::uint8_t b = 0;
    bool error = false;
    ASSERT_TRUE(line.receive(b, error));
    EXPECT_EQ(b, '\r');
    EXPECT_TRUE(error);
    EXPECT_FALSE(line.receive(b, error));
}

TEST(SimSerialLine, InterruptModeHandsEachByteAtItsTime) {
    sim::BenchModel bench;
    sim::SimSerialLine& line = bench.moduleLine();
    std::string got;
    std::vector<std::int64_t> times;
    line.setReceiveHandler([&](std::uint8_t b) {
        got.push_back(static_cast<char>(b));
        times.push_back(bench.nowUs());
    });
    for (char c : std::string("#021101\r")) line.transmit(static_cast<std::uint8_t>(c));
    EXPECT_EQ(bench.nextEventUs(0), line.byteUs());
    while (bench.nextEventUs(bench.nowUs()) != platform::never) bench.advanceTo(bench.nextEventUs(bench.nowUs()));
    EXPECT_EQ(got, ">\r");
    ASSERT_EQ(times.size(), 2u);
    EXPECT_EQ(times[0], 9 * line.byteUs() + 3000);
    line.setReceiveHandler({});
    for (char c : std::string("$026\r")) line.transmit(static_cast<std::uint8_t>(c));
    bench.advanceTo(bench.nowUs() + 20000);
    std::uint8_t b = 0;
    bool error = false;
    EXPECT_TRUE(line.receive(b, error)) << "back in polled mode";
}

// The sensor noise comes from the seed: a run is repeated exactly.
TEST(SimModules, SameSeedSameReadings) {
    auto readings = [](unsigned seed) {
        sim::SimSettings s;
        s.seed = seed;
        sim::BenchModel bench(s);
        std::string all;
        for (int round = 0; round < 5; ++round)
            for (int c = 0; c < 8; ++c) all += talk(bench, "#01" + std::to_string(c) + "\r").bytes;
        return all;
    };
    EXPECT_EQ(readings(7), readings(7));
    EXPECT_NE(readings(7), readings(8));
}

TEST(SimModules, ResponderWorksOnItsOwn) {
    sim::BenchModel bench;
    sim::ModuleResponder modules(bench);
    std::string answer;
    for (char c : std::string("#021601\r")) answer += modules.feed(static_cast<std::uint8_t>(c));
    EXPECT_EQ(answer, ">\r");
    EXPECT_EQ(modules.answerDelayUs(), 3000);
    EXPECT_TRUE(bench.valveOpen(Valve::V7));
}

}  // namespace
