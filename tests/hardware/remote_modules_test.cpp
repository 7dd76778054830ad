/*
 * Checks the module commands byte by byte against scripted answers. A test fills a map of commands
 * and answers; the bytes the program sends gather in the scripted peer until a carriage return,
 * which looks up the answer and sends it back over the simulated line. The tests then compare the
 * bytes sent, the virtual time used, the bench state and the panel's cells. The line must be
 * registered with the clock and installed as com1 before the port is opened, and the fixture
 * undoes its global registrations at the end.
 */
#include "hardware/remote_modules.h"
#include "hardware/serial_driver.h"
#include "measurement/tests_panel.h"
#include "sim/sim_serial_line.h"
#include "state/bench_state.h"
#include "support/sim_platform.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <type_traits>

namespace {

// Modules that answer what the test tells them, after a 3 ms turnaround, on
// a simulated 9600-baud line. A command without an answer gets silence.
struct ScriptedModules {
    // The peer set below captures this object's address, so the object must stay where it was
    // built for as long as the line can call it.
    sim::SimSerialLine line;
    std::map<std::string, std::string> answers;  // command (no CR) -> answer bytes
    std::string pending;
    ScriptedModules() {
        line.setPeer([this](std::uint8_t b, std::int64_t atUs) {
            if (b != '\r') {
                pending.push_back(static_cast<char>(b));
                return;
            }
            // The map is searched when the carriage return arrives, so a test may add, change or
            // erase answers between two commands.
            auto it = answers.find(pending);
            if (it != answers.end()) line.sendFromDevice(it->second, atUs + 3000);
            // Cleared for an unknown command too; otherwise its text would stand in front of the
            // next command and that one would not be found either.
            pending.clear();
        });
    }
};

// Member order matters: the reference bench binds to what benchPtr already owns, and the modules
// are destroyed before the simulated platform whose clock has used their line.
struct ModulesTest : ::testing::Test {
    SimPlatform sim{600};
    ScriptedModules modules;
    std::unique_ptr<BenchState> benchPtr = std::make_unique<BenchState>();
    BenchState& bench = *benchPtr;

    ModulesTest() {
        // Without this the virtual clock would not know of the line's pending bytes, and a waiting
        // exchange would run to its time-out.
        sim.clock.addSource(&modules.line);
        platform::current().com1 = &modules.line;
        openPort(bench.modulePort, 0x3F8, 9600, noParity, false, 4);
        for (int i = 1; i <= 8; ++i) bench.spanFactor[i] = 1;
    }
    ~ModulesTest() override {
        closePort(bench.modulePort);
        portByIrqLine[4] = nullptr;
        // The line is destroyed before the clock, which must not keep a pointer to it.
        sim.clock.removeSource(&modules.line);
    }
    void answerAllChannels(const std::string& raw) {
        for (char c = '0'; c <= '7'; ++c) modules.answers[std::string("#01") + c] = ">" + raw + "\r";
    }
};

// Only the status command has an answer, which shows that silence after one command does not keep
// the next from being sent. Outputs count from 0 on the line: V3 on is #021201, with 2 for the
// output and 01 for on, and V8 uses 7. The scan asks channels 0 to 7, the zeros channels 1 to 3.
TEST_F(ModulesTest, commandsGoOnTheLineInOrder) {
    modules.answers["$026"] = "!000E00\r";
    openValve(bench, Valve::V3);
    closeValve(bench, Valve::V3);
    openValve(bench, Valve::V8);
    closeAllValves(bench);
    queryStatus(bench);
    readAnalogInputs(bench);
    readPressureLossZeros(bench);
    EXPECT_EQ(modules.line.sentByProgram(),
              "#021201\r#021200\r#021701\r#020000\r$026\r"
              "#010\r#011\r#012\r#013\r#014\r#015\r#016\r#017\r"
              "#011\r#012\r#013\r");
    EXPECT_EQ(bench.moduleCommand.str(), "#013\r");
}

// A valve is one of the eight outputs: no name such as "V0", "V9" or "X1"
// can reach the line, and all off is its own command.
static_assert(!std::is_invocable_v<decltype(openValve), BenchState&, const char*>);
static_assert(!std::is_invocable_v<decltype(closeValve), BenchState&, const char*>);
static_assert(!std::is_invocable_v<decltype(openValve), BenchState&, int>);

TEST_F(ModulesTest, everyValveCommandWaits300MsAfterTheExchangeAnsweredOrNot) {
    modules.answers["#021001"] = ">\r";
    double t0 = sim.seconds();
    openValve(bench, Valve::V1);
    double answered = sim.seconds() - t0;
    // 8 bytes out, 3 ms turnaround, 2 bytes back, then 300 ms.
    EXPECT_NEAR(answered, 0.300 + 0.0104 * 1.0 + 0.003, 0.003);
    t0 = sim.seconds();
    // The silent exchange uses up its 100 ms time-out first, and the 300 ms pause still follows:
    // 400 ms in all.
    closeValve(bench, Valve::V1);  // no acknowledgement
    EXPECT_NEAR(sim.seconds() - t0, 0.100 + 0.300, 0.003);
}

TEST_F(ModulesTest, statusBitsFromTheThirdAndFourthCharacters) {
    struct Case {
        std::string answer;
        BenchStatus status;
        bool ready;
    };
    // The status is the third and fourth characters after the exclamation mark, read as
    // hexadecimal: 000E00 gives 0E, or 14. Small letters count as well, and 7a gives 0x7A. Z1 is
    // no number and gives 0, which is still an answer and reads as ready, because readiness looks
    // at the lowest bit alone.
    for (const Case& c : {Case{"!000E00\r", 14, true}, Case{"!00FF00\r", 255, false}, Case{"!000100\r", 1, false},
                          Case{"!007a00\r", 0x7A, true}, Case{"!00Z100\r", 0, true}, Case{"xx!004000\r", 0x40, true}}) {
        modules.answers["$026"] = c.answer;
        const std::optional<BenchStatus> status = queryStatus(bench);
        ASSERT_TRUE(status) << c.answer;
        EXPECT_EQ(*status, c.status) << c.answer;
        EXPECT_EQ(isBenchReady(bench), c.ready) << c.answer;
    }
    modules.answers["$026"] = "!000E00\r";
    // A missing answer would become 0 here and fail the three bits expected to be set, so it
    // cannot pass for a good status.
    const BenchStatus status = queryStatus(bench).value_or(0);
    EXPECT_TRUE((status & statusBit::bellNotFull) && (status & statusBit::fanThermalOk) &&
                (status & statusBit::bellAboveMinimum) && !(status & statusBit::benchNotReady));
}

TEST_F(ModulesTest, silentStatusModuleFailsAfter300MsAndGivesNoStatus) {
    double t0 = sim.seconds();
    EXPECT_FALSE(queryStatus(bench));
    // The device queues the command at once; the time-out runs from there.
    EXPECT_NEAR(sim.seconds() - t0, 0.300, 0.002);
    // No answer counts as not ready, unlike an answered status of 0.
    EXPECT_FALSE(isBenchReady(bench));
}

TEST_F(ModulesTest, analogConversions) {
    struct Case {
        int channel;
        std::string raw;
        double span, zero;
        int sensor;
        double value;
    };
    // Channel 0 is (raw - 0.978) x 4.98348, so 1.978 gives 4.98348; garbage counts as 0 and gives
    // -4.87384344. The temperatures are raw x 10. A pressure loss is (raw - zero) x 2.49174: 0.45
    // with a zero of 0.2 gives 0.622935, and 0.1 would be negative and is held at 0. The factor is
    // applied to the result.
    for (const Case& c : {Case{0, "+0.9780", 1, 0, 1, 0.0}, Case{0, "+1.9780", 1, 0, 1, 4.98348},
                          Case{0, "  1.978", 2, 0, 1, 2 * 4.98348}, Case{0, "garbage", 1, 0, 1, -4.87384344},
                          Case{5, "+2.3500", 1, 0, 6, 23.5}, Case{4, "-0.5000", 1, 0, 5, -5.0},
                          Case{7, "+2.3500", 0, 0, 8, 0.0}, Case{2, "+0.4500", 1, 0.2, 3, 0.622935},
                          Case{1, "+0.1000", 1, 0.2, 2, 0.0}}) {
        bench.sensorValue = {};
        // Channels count from 0 while factors and sensor values count from 1, so channel 5 uses
        // entry 6.
        bench.spanFactor[c.channel + 1] = c.span;
        bench.pressureLossZero[1] = bench.pressureLossZero[2] = c.zero;
        modules.answers[std::string("#01") + static_cast<char>('0' + c.channel)] = ">" + c.raw + "\r";
        readAnalogInputs(bench);
        EXPECT_NEAR(bench.sensorValue[c.sensor], c.value, 1e-9) << c.channel << " " << c.raw;
        bench.spanFactor[c.channel + 1] = 1;
        modules.answers.clear();
    }
}

TEST_F(ModulesTest, silentChannelKeepsItsValueOnTheLivePanel) {
    answerAllChannels("+1.2345");
    modules.answers.erase("#016");
    // Differs from the 12.345 that the answered temperature channels get, so a value written by
    // mistake would be seen.
    bench.benchInletTemperature() = 21.75;
    readAnalogInputs(bench);
    showSensorValues(bench);
    EXPECT_EQ(bench.benchInletTemperature(), 21.75);
    EXPECT_EQ(textAt(72, 6, 5), "21.75");
    EXPECT_DOUBLE_EQ(bench.oilTemperature(), 12.345);
    // Channel 7 answered after the silent channel 6, so the buffer holds the last answer received.
    EXPECT_EQ(bench.moduleAnswer.str(), "+1.2345");
}

TEST_F(ModulesTest, livePanelPlacesColoursAndErasedDigits) {
    // With two decimals 88888 fills all eight cells, so digits left over from it would show beside
    // a shorter value.
    for (int i = 1; i <= 8; ++i) bench.sensorValue[i] = 88888.0;
    // Makes the loss on channel 2 negative below, 0.1 - 0.2, so that it reaches the floor through
    // its zero; channel 3 gets there through a negative raw value.
    bench.pressureLossZero[2] = 0.2;
    readAnalogInputs(bench);  // all silent: the panel shows the old values
    showSensorValues(bench);
    EXPECT_EQ(textAt(18, 6, 8), "88888.00");
    modules.answers["#010"] = ">+1.9780\r";  // 4.98
    modules.answers["#011"] = ">+0.0000\r";  // 0.00
    modules.answers["#014"] = ">+1.9000\r";  // 19.00
    modules.answers["#015"] = ">+2.0000\r";  // 20.00
    modules.answers["#016"] = ">+2.0500\r";  // 20.50
    modules.answers["#017"] = ">+2.2500\r";  // 22.50
    modules.answers["#012"] = ">+0.1000\r";  // 0.00 after the floor
    modules.answers["#013"] = ">-1.0000\r";  // 0.00 after the floor
    readAnalogInputs(bench);
    showSensorValues(bench);
    struct Place {
        int column, line;
        std::string shown;
    };
    for (const Place& p : {Place{18, 6, "19.00   "}, Place{45, 6, "20.00   "}, Place{72, 6, "20.50   "},
                           Place{18, 7, "22.50   "}, Place{45, 7, "4.98    "}, Place{72, 7, "0.00    "},
                           Place{18, 8, "0.00    "}, Place{45, 8, "0.00    "}}) {
        // Five blanks erase the old value; the digits after them are the old tail.
        EXPECT_EQ(textAt(p.column, p.line, 5), p.shown.substr(0, 5)) << p.column << "," << p.line;
        EXPECT_EQ(bgAt(p.column, p.line), platform::cyan);
        EXPECT_EQ(fgAt(p.column, p.line), platform::yellow);
    }
    EXPECT_EQ(bench.pressureLoss(2), 0.0);
    EXPECT_EQ(bench.pressureLoss(3), 0.0);
}

TEST_F(ModulesTest, theScanReadsAndDrawsNothing) {
    answerAllChannels("+1.2345");
    // Taken before the scan, so that drawing in any cell, even of a colour alone, makes the
    // comparison fail.
    const auto before = platform::video().bytes;
    readAnalogInputs(bench);
    EXPECT_DOUBLE_EQ(bench.oilTemperature(), 12.345);
    EXPECT_EQ(platform::video().bytes, before);
}

TEST_F(ModulesTest, scanWithEverySensorSilentTakesItsTimeOutsAndPauses) {
    double t0 = sim.seconds();
    readAnalogInputs(bench);
    // Each channel: 100 ms time-out from the queued command, 20 ms pause.
    EXPECT_NEAR(sim.seconds() - t0, 8 * (0.100 + 0.020), 0.005);
}

TEST_F(ModulesTest, pressureLossZeros) {
    modules.answers["#011"] = ">+0.2000\r";
    modules.answers["#012"] = ">+0.1950\r";
    modules.answers["#013"] = ">+0.2050\r";
    readPressureLossZeros(bench);
    // Exact comparison holds because a zero is stored as the raw reading, without the factor that
    // turns a loss into its unit.
    EXPECT_EQ(bench.pressureLossZero[1], 0.2);
    EXPECT_EQ(bench.pressureLossZero[2], 0.195);
    EXPECT_EQ(bench.pressureLossZero[3], 0.205);

    // A missing zero clears all three, the later channel still stores its own.
    modules.answers.erase("#012");
    readPressureLossZeros(bench);
    EXPECT_EQ(bench.pressureLossZero[1], 0.0);
    EXPECT_EQ(bench.pressureLossZero[2], 0.0);
    EXPECT_EQ(bench.pressureLossZero[3], 0.205);

    modules.answers["#012"] = ">+0.1950\r";
    modules.answers.erase("#013");
    // Channel 3 is asked last, so its silence clears the zeros just stored for 1 and 2 and nothing
    // is stored afterwards.
    readPressureLossZeros(bench);
    EXPECT_EQ(bench.pressureLossZero[1], 0.0);
    EXPECT_EQ(bench.pressureLossZero[2], 0.0);
    EXPECT_EQ(bench.pressureLossZero[3], 0.0);
}

TEST_F(ModulesTest, lateAnswerToOneCommandIsFlushedByTheNext) {
    modules.answers["#010"] = ">+1.9780\r";
    modules.answers["$026"] = "!000E00\r";
    // The status answer comes 300 ms late: the query times out and its
    // answer arrives during the next exchange's wait.
    modules.line.setPeer([this](std::uint8_t b, std::int64_t atUs) {
        if (b != '\r') {
            modules.pending.push_back(static_cast<char>(b));
            return;
        }
        auto it = modules.answers.find(modules.pending);
        if (it != modules.answers.end())
            modules.line.sendFromDevice(it->second, atUs + (modules.pending == "$026" ? 298000 : 3000));
        modules.pending.clear();
    });
    EXPECT_FALSE(queryStatus(bench));
    // The five command bytes take about 5 ms, so the status answer starts near 303 ms, just after
    // the query gave up at 300 ms. Its bytes hold no ">", so the frame search drops them and goes
    // on to the answer that belongs to this command.
    EXPECT_EQ(moduleExchange(bench, "#010\r", 100, ">", 7), Exchange::answered);
    EXPECT_EQ(bench.moduleAnswer.str(), "+1.9780");
}

}  // namespace
