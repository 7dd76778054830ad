// The module vocabulary against the simulated bench's modules 01 and 02.
#include "hardware/remote_modules.h"
#include "hardware/serial_driver.h"
#include "measurement/tests_panel.h"
#include "platform/console.h"
#include "state/bench_state.h"
#include "support/sim_bench.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

// The simulated bench is declared before the state and so is built first, ahead of openPort in the
// constructor's body. At the end the destructor's body closes the port while both still exist.
struct OnSimBench {
    std::unique_ptr<SimBench> sim;
    std::unique_ptr<BenchState> bench = std::make_unique<BenchState>();
    explicit OnSimBench(const sim::SimSettings& s = sim::SimSettings()) : sim(std::make_unique<SimBench>(s, 600)) {
        openPort(bench->modulePort, 0x3F8, 9600, noParity, false, 4);
        // Readings are multiplied by these factors: 1 leaves the plain conversion, while 0 would
        // turn a reading into 0.
        for (int i = 1; i <= 8; ++i) bench->spanFactor[i] = 1;
    }
    ~OnSimBench() {
        closePort(bench->modulePort);
        // The table is global and would go on pointing at a port that dies with the bench state.
        portByIrqLine[4] = nullptr;
    }
};

TEST(ModulesOnSimBench, valvesSwitchTheBenchsOutputs) {
    OnSimBench b;
    openValve(*b.bench, Valve::V2);
    openValve(*b.bench, Valve::V3);
    EXPECT_TRUE(b.sim->model.valveOpen(Valve::V2));
    EXPECT_TRUE(b.sim->model.valveOpen(Valve::V3));
    closeValve(*b.bench, Valve::V3);
    EXPECT_FALSE(b.sim->model.valveOpen(Valve::V3));
    EXPECT_TRUE(b.sim->model.valveOpen(Valve::V2));
    closeAllValves(*b.bench);
    for (Valve v : allValves) EXPECT_FALSE(b.sim->model.valveOpen(v)) << valveName(v);
    EXPECT_EQ(b.bench->moduleAnswer.str(), "");
}

TEST(ModulesOnSimBench, statusOfTheBench) {
    sim::SimSettings s;
    s.benchNotReady = true;
    s.fanBreakerTripped = true;
    OnSimBench b(s);
    const std::optional<BenchStatus> status = queryStatus(*b.bench);
    ASSERT_TRUE(status);
    EXPECT_EQ(*status, b.sim->model.statusByte());
    EXPECT_TRUE(*status & statusBit::benchNotReady);
    // This bit is set while the fan is well, so a tripped breaker shows as a cleared bit; the bit
    // checked above is set for trouble instead.
    EXPECT_FALSE(*status & statusBit::fanThermalOk);
    EXPECT_FALSE(isBenchReady(*b.bench));
    // isBenchReady asks the module anew rather than using the status read above, so the change
    // shows without another queryStatus.
    b.sim->model.settings().benchNotReady = false;
    EXPECT_TRUE(isBenchReady(*b.bench));
}

TEST(ModulesOnSimBench, sensorsReadWhatTheBenchHolds) {
    sim::SimSettings s;
    s.pressureNoise = 0;
    s.temperatureNoise = 0;
    OnSimBench b(s);
    // The zeros have to be read before the scan, which subtracts them from the pressure loss
    // channels: the 0.2 read at rest then comes out as a loss of 0.0.
    readPressureLossZeros(*b.bench);
    EXPECT_NEAR(b.bench->pressureLossZero[1], 0.2, 1e-4);
    readAnalogInputs(*b.bench);
    showSensorValues(*b.bench);
    EXPECT_NEAR(b.bench->bellPressure(), 5.0, 0.01);
    EXPECT_NEAR(b.bench->bellTemperature(), 20.0, 0.01);
    EXPECT_NEAR(b.bench->benchInletTemperature(), 20.5, 0.01);
    EXPECT_NEAR(b.bench->benchOutletTemperature(), 22.5, 0.01);
    EXPECT_NEAR(b.bench->oilTemperature(), 19.0, 0.01);
    for (int m = 1; m <= 3; ++m) EXPECT_NEAR(b.bench->pressureLoss(m), 0.0, 0.01) << m;
    EXPECT_EQ(textAt(45, 6, 5), "20.00");
}

TEST(ModulesOnSimBench, faultyModulesLeaveTheLastValues) {
    for (sim::ModuleFault fault : {sim::ModuleFault::silent, sim::ModuleFault::garbage, sim::ModuleFault::late}) {
        SCOPED_TRACE(static_cast<int>(fault));
        sim::SimSettings s;
        s.module01Fault = fault;
        s.module02Fault = fault;
        OnSimBench b(s);
        EXPECT_FALSE(queryStatus(*b.bench));
        // A value the simulated bell does not hold at 20 degrees. Finding exactly 33.3 after the
        // scan shows that nothing was stored, neither a 0 nor a number made from the garbage.
        b.bench->bellTemperature() = 33.3;
        readAnalogInputs(*b.bench);
        EXPECT_EQ(b.bench->bellTemperature(), 33.3);
    }
}

// A span factor from a damaged SPAN.DAT makes the oil temperature far wider
// than its place on the panel: it shows as stars in its 8 cells and leaves
// the label after it, the line below and the next refresh's place alone.
TEST(ModulesOnSimBench, aValueTooWideForThePanelKeepsToItsPlace) {
    OnSimBench b;
    drawTestsPanel();
    const std::string line6 = platform::screenText(1, 6, 80), line7 = platform::screenText(1, 7, 80);
    // Factor 5 belongs to the oil temperature: about 19.0 x 4e6 gives 76000000.00, eleven
    // characters for a place of eight.
    b.bench->spanFactor[5] = 4e6;
    readAnalogInputs(*b.bench);
    showSensorValues(*b.bench);
    EXPECT_GT(b.bench->sensorValue[5], 1e7);
    EXPECT_EQ(platform::screenText(18, 6, 8), "********");
    // Screen columns count from 1 and string positions from 0, so column 26, the first after the
    // eight cells, is position 25 of the saved line.
    EXPECT_EQ(platform::screenText(26, 6, 19), line6.substr(25, 19));  // the blank and the next label
    EXPECT_EQ(platform::screenText(1, 7, 17), line7.substr(0, 17));
    // Back to a sane factor: the whole place is blanked before the value.
    b.bench->spanFactor[5] = 1;
    readAnalogInputs(*b.bench);
    showSensorValues(*b.bench);
    // The padding below needs a text of at most eight characters; near 19.00 it has five, so three
    // blanks follow.
    const std::string value = platform::formatReal(b.bench->sensorValue[5], 0, 2);
    EXPECT_EQ(platform::screenText(18, 6, 8), value + std::string(8 - value.size(), ' '));
}

TEST(ModulesOnSimBench, noiseBeforeTheFrameIsSkipped) {
    sim::SimSettings s;
    s.module02Fault = sim::ModuleFault::noise;
    OnSimBench b(s);
    const std::optional<BenchStatus> status = queryStatus(*b.bench);
    ASSERT_TRUE(status);
    EXPECT_EQ(*status, b.sim->model.statusByte());
}

}  // namespace
