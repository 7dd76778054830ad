// The arithmetic of an automatic run: parameters, means, errors, the stored
// results and the result row on the tests menu screen.
#include "autotest/run_parameters.h"
#include "autotest/run_results.h"
#include "measurement/meter_errors.h"
#include "support/sim_platform.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using namespace platform;

// Builds a run as the sequence would have it after reading the data: each figure goes in as the
// text of a test data field, so the parsing is tested along with the arithmetic. The test number
// has to be set before readRunTestData, which finds in it which test's flow rate, volume and
// stabilisation time to read. The bench is local and gone on return; the tests look only at what
// ended up in the run.
AutomaticTestRun runOf(int test, const char* flow, const char* volume, const char* cyclic, const char* marks,
                       const char* stabilisation) {
    BenchState bench;
    bench.testData.flowRateText[test] = flow;
    bench.testData.testVolumeText[test] = volume;
    bench.testData.cyclicVolumeText = cyclic;
    bench.testData.marksText = marks;
    bench.testData.stabilisationTimeText[test] = stabilisation;
    AutomaticTestRun run;
    run.testNumber = test;
    readRunTestData(bench, run);
    return run;
}

// One ordinary test traced from the entered text to the decision whether the bell must be filled
// first.
TEST(TestParameters, WorkedOutFromTheTestData) {
    AutomaticTestRun run = runOf(1, "2500", "100", "1.2", "10", "15");
    ASSERT_TRUE(runTestDataUsable(run));
    workOutTestParameters(run);
    // One mark stands for 1.2 L / 10 = 0.120 L. Only whole cyclic volumes are run: 100 / 1.2 =
    // 83.3 gives 83 cycles, so 830 pulses and 83 x 1.2 = 99.60 L instead of the 100 L asked for.
    EXPECT_NEAR(run.meterConstant, 0.120, 1e-12);
    EXPECT_EQ(run.cycles, 83);
    EXPECT_EQ(run.testPulses, 830);
    EXPECT_NEAR(run.realTestVolume, 99.60, 1e-9);
    // 100 L at 2500 L/h take 144 s, and the limit is 2.1 times that: 302.4, held as 302 whole
    // seconds.
    EXPECT_EQ(run.maxTestTime, 302);
    // The real test volume plus what flows during 15 s of stabilisation (2500 / 3600 x 15 = 10.417
    // L), with a tenth added: 110.017 x 1.1 = 121.018 L.
    EXPECT_NEAR(run.neededVolume, 121.0183, 1e-4);
    EXPECT_EQ(run.stabilisationTime, 15);
    EXPECT_EQ(std::string(valveName(run.testValve)), "V3");
    EXPECT_TRUE(testPulsesInRange(run));

    // What is left is 500 L less the bell's reading. 378.25 leaves 121.75 L, just enough for the
    // 121.018 needed; 378.99 leaves 121.01 L, short by less than a hundredth of a litre, and calls
    // for a filling.
    setAvailableLitres(run, 378.25);
    EXPECT_NEAR(run.availableLitres, 121.75, 1e-9);
    EXPECT_FALSE(bellNeedsFilling(run));
    setAvailableLitres(run, 378.99);
    EXPECT_TRUE(bellNeedsFilling(run));
}

// One row of the table: the five texts to read, then what must come of them. In a row with usable
// false, cycles, testPulses and pulsesInRange are placeholders that nothing compares.
struct ParameterCase {
    const char* name;
    int test;
    const char *flow, *volume, *cyclic, *marks, *stabilisation;
    bool usable;
    long cycles, testPulses;
    int stabilisationTime;
    bool pulsesInRange;
    const char* valve;
};

class ParameterTable : public ::testing::TestWithParam<ParameterCase> {};

TEST_P(ParameterTable, EdgeCases) {
    const ParameterCase& c = GetParam();
    AutomaticTestRun run = runOf(c.test, c.flow, c.volume, c.cyclic, c.marks, c.stabilisation);
    // Valve and stabilisation time are there as soon as the data is read, so they are checked for
    // unusable rows as well. The other figures need workOutTestParameters, which is called here
    // only once the data has proved usable.
    EXPECT_EQ(std::string(valveName(run.testValve)), c.valve);
    EXPECT_EQ(run.stabilisationTime, c.stabilisationTime);
    ASSERT_EQ(runTestDataUsable(run), c.usable);
    if (!c.usable) return;
    workOutTestParameters(run);
    EXPECT_EQ(run.cycles, c.cycles);
    EXPECT_EQ(run.testPulses, c.testPulses);
    EXPECT_EQ(testPulsesInRange(run), c.pulsesInRange);
}

INSTANTIATE_TEST_SUITE_P(
    Runs, ParameterTable,
    ::testing::Values(
        ParameterCase{"HalfACyclicVolumeRoundsUp", 2, "500", "1", "2", "1", "10", true, 1, 1, 10, true, "V4"},
        ParameterCase{"BelowHalfACyclicVolume", 3, "100", "0.9", "2", "1", "10", true, 0, 0, 10, false, "V5"},
        ParameterCase{"DecimalStabilisationIsZero", 1, "6000", "100", "2", "1", "15.0", true, 50, 50, 0, true, "V3"},
        ParameterCase{"StabilisationBeyond16Bits", 1, "6000", "100", "2", "1", "40000", true, 50, 50, 0, true, "V3"},
        ParameterCase{"MostPulsesACountCanHold", 1, "6000", "32767", "1", "1", "0", true, 32767, 32767, 0, true, "V3"},
        ParameterCase{"TooManyPulses", 1, "6000", "100", "1", "400", "0", true, 100, 40000, 0, false, "V3"},
        ParameterCase{"ZeroFlowRate", 1, "0", "100", "2", "1", "0", false, 0, 0, 0, false, "V3"},
        ParameterCase{"MalformedVolume", 1, "6000", "100 ", "2", "1", "0", false, 0, 0, 0, false, "V3"},
        ParameterCase{"ZeroCyclicVolume", 1, "6000", "100", "0", "1", "0", false, 0, 0, 0, false, "V3"},
        ParameterCase{"NoMarks", 1, "6000", "100", "2", "", "0", false, 0, 0, 0, false, "V3"}),
    [](const auto& p) { return std::string(p.param.name); });

TEST(TestParameters, TimeLimitHeldTo16Bits) {
    // 1000 L at 1 L/h take 3 600 000 s, before the factor of 2.1. The result has to stop at the
    // 16-bit maximum; wrapped round, it would come to 23360 s, a limit that looks plausible.
    AutomaticTestRun run = runOf(3, "1", "1000", "1", "1", "0");
    workOutTestParameters(run);
    EXPECT_EQ(run.maxTestTime, 65535);  // 7 560 000 s worked out
}

// A run whose three meters have all finished: counting, with no pulses remaining. Both conditions
// are needed for a result, so a test spoils one of them to get a meter without one.
AutomaticTestRun finishedRun(double realTestVolume) {
    AutomaticTestRun run;
    run.realTestVolume = realTestVolume;
    for (int m = 1; m <= 3; ++m) {
        run.meter[m].counting = true;
        run.meter[m].remainingPulses = 0;
    }
    return run;
}

// The error is what the meter registered less its corrected bell volume, as a percentage of the
// bell volume. Meter 1: (99.60 - 100.00) / 100.00 = -0.40 %, negative because the meter registered
// too little.
TEST(RunErrors, ErrorOfEachFinishedMeterAgainstItsCorrectedVolume) {
    AutomaticTestRun run = finishedRun(99.60);
    run.meterBellVolume[1] = 100.00;
    run.meterBellVolume[2] = 99.60;
    run.meterBellVolume[3] = 98.0;
    workOutMeterErrors(run);
    EXPECT_NEAR(run.meterErrorOfRun[1], -0.40, 1e-9);
    EXPECT_NEAR(run.meterErrorOfRun[2], 0.0, 1e-9);
    EXPECT_NEAR(run.meterErrorOfRun[3], 1.6 / 98.0 * 100, 1e-9);
    for (int m = 1; m <= 3; ++m) EXPECT_TRUE(run.meterHasResult[m]);
}

// Three ways to have no result: never started, started but unfinished, and finished with a bell
// volume of 0, by which the error cannot be divided. All must end in noResultError with the flag
// off.
TEST(RunErrors, MetersWithoutAResult) {
    AutomaticTestRun run = finishedRun(99.60);
    run.meter[1].counting = false;  // channel never changed
    run.meter[1].remainingPulses = 831;
    run.meter[2].remainingPulses = 12;  // counting, unfinished
    run.meterBellVolume[2] = 80;        // whatever was worked out, it is no result
    run.meterBellVolume[3] = 0;         // first and last value the same
    workOutMeterErrors(run);
    for (int m = 1; m <= 3; ++m) {
        EXPECT_FALSE(run.meterHasResult[m]) << m;
        EXPECT_EQ(run.meterErrorOfRun[m], noResultError) << m;
    }
}

TEST(RunMeans, SampleMeansOverTheLiveValuesAndTheMeanFlow) {
    BenchState bench;
    // A live value far from the samples: the mean of 20 and 21 must replace it, not take it in.
    bench.bellTemperature() = 99;
    AutomaticTestRun run;
    run.samples.sampleSets[1].bellTemperature = 20;
    run.samples.sampleSets[2].bellTemperature = 21;
    run.samples.sampleSets[1].pressureLoss[3] = 1;
    run.samples.sampleSets[2].pressureLoss[3] = 2;
    // The index points at the next free place and filling starts at 1, so 3 means two sets taken,
    // and 4 below means three flow samples.
    run.samples.nextSampleSet = 3;
    run.samples.flowSamples[1] = 6000;
    run.samples.flowSamples[2] = 6010;
    run.samples.flowSamples[3] = 5990;
    run.samples.nextFlowSample = 4;
    run.currentFlowRate = 7000;
    takeRunMeans(bench, run);
    EXPECT_NEAR(bench.bellTemperature(), 20.5, 1e-12);
    EXPECT_NEAR(bench.pressureLoss(3), 1.5, 1e-12);
    EXPECT_NEAR(run.meanFlow, 6000, 1e-9);
}

// With no samples there is nothing to divide by, so the live values stay as they are and the last
// flow reading serves as the mean.
TEST(RunMeans, NoSamplesKeepTheLiveValuesAndTheLastFlowReading) {
    BenchState bench;
    bench.bellTemperature() = 19.5;
    bench.pressureLoss(1) = 1.25;
    AutomaticTestRun run;
    run.currentFlowRate = 5980;
    takeRunMeans(bench, run);
    EXPECT_EQ(bench.bellTemperature(), 19.5);
    EXPECT_EQ(bench.pressureLoss(1), 1.25);
    EXPECT_EQ(run.meanFlow, 5980);
}

struct RowFixture : ::testing::Test {
    SimPlatform sim;
    BenchState bench;
    AutomaticTestRun run = finishedRun(99.6);
    // Fills the three result rows with '#' on green, so that any cell writeResultRow leaves alone
    // can be told by its character and its colour.
    void SetUp() override {
        // whatever stood on the row before
        platform::fullScreenWindow();
        platform::textBackground(platform::green);
        for (int line = 12; line <= 14; ++line) platform::writeAt(1, line, std::string(80, '#'));
        bench.benchInletTemperature() = 20.0;
        bench.benchOutletTemperature() = 23.0;
        bench.bellTemperature() = 21.25;
        bench.pressureLoss(1) = 1.26;
        bench.pressureLoss(2) = 0.9;
        bench.pressureLoss(3) = 12.34;
        run.meanFlow = 2497.46;
        run.meterErrorOfRun[1] = 0.804;
        run.meterErrorOfRun[2] = -0.5;
        run.meterErrorOfRun[3] = 99.9;
        run.meterBellVolume[1] = 98.8;
        run.meterBellVolume[2] = 100.1;
        run.meterBellVolume[3] = 0;
        run.meterHasResult[1] = run.meterHasResult[2] = true;
        run.meterHasResult[3] = false;
    }
};

TEST_F(RowFixture, StoresTheResultsOfTheTest) {
    run.testNumber = 2;
    storeRunResults(bench, run);
    EXPECT_NEAR(bench.meterError[2][1], 0.804, 1e-12);
    EXPECT_NEAR(bench.meterError[2][2], -0.5, 1e-12);
    EXPECT_EQ(bench.meterError[2][3], noResultError);
    EXPECT_EQ(bench.correctedBellVolume[2][1], 98.8);
    EXPECT_EQ(bench.correctedBellVolume[2][3], 0);
    EXPECT_EQ(bench.meanFlowRate[2], 2497.46);
    EXPECT_EQ(bench.bellTemperatureMean[2], 21.25);
    // Each meter gets a temperature on the straight line from inlet to outlet, a third of the way
    // further per meter: 20 + 3 x 1/3 = 21.0 for the first, and the outlet's full 23.0 for the
    // third.
    EXPECT_NEAR(bench.meterTemperature[2][1], 21.0, 1e-12);
    EXPECT_NEAR(bench.meterTemperature[2][2], 22.0, 1e-12);
    EXPECT_NEAR(bench.meterTemperature[2][3], 23.0, 1e-12);
    EXPECT_EQ(bench.meterPressureLoss[2][3], 12.34);
    EXPECT_EQ(bench.testKind[2], TestKind::automatic);
    EXPECT_EQ(bench.testConditions[2].inletTemperature, 20.0);
    EXPECT_EQ(bench.meanFlowRate[1], 0);  // other tests untouched
    EXPECT_EQ(bench.testKind[1], TestKind::none);
}

TEST_F(RowFixture, ResultRowOfTests1And2) {
    run.testNumber = 1;
    storeRunResults(bench, run);
    // The flags go in beside the stored results; meter 3, whose flag is off, shows "---" in place
    // of a figure. The others are rounded for display only: 0.804 to 0.80, 2497.46 to 2497.5, 1.26
    // to 1.3.
    writeResultRow(bench, 1, run.meterHasResult);
    EXPECT_EQ(textAt(1, 12, 80),
              "#1 #  0.80  -0.50   ---  #  2497.5     21.0  22.0  23.0      1.3   0.9  12.3  ##");
    // columns 2..3 blue, 5..25 magenta, 27..78 blue, white text; 1, 4, 26, 79, 80 as they were
    for (int column = 1; column <= 80; ++column) {
        const bool kept = column == 1 || column == 4 || column == 26 || column >= 79;
        const int expected = kept ? green : (column >= 5 && column <= 25) ? magenta : blue;
        EXPECT_EQ(bgAt(column, 12), expected) << column;
        if (!kept) {
            EXPECT_EQ(fgAt(column, 12), white) << column;
        }
    }
    EXPECT_EQ(textAt(1, 13, 1), "#");  // other rows untouched
}

// The row of test 3 has OK or HIGH where the other two show the pressure losses as figures. Test n
// stands on screen line n + 11, here 14.
TEST_F(RowFixture, ResultRowOfTest3ShowsTheHighFlags) {
    run.testNumber = 3;
    storeRunResults(bench, run);
    bench.pressureLossHigh[2] = true;
    writeResultRow(bench, 3, run.meterHasResult);
    EXPECT_EQ(textAt(61, 14, 18), "  OK   HIGH   OK  ");
    EXPECT_EQ(fgAt(61, 14), white);
    // Column 68 is the H of HIGH and column 73 the gap after the word: red must begin and end with
    // the word itself.
    EXPECT_EQ(fgAt(68, 14), red);
    EXPECT_EQ(fgAt(73, 14), white);
    EXPECT_EQ(bgAt(68, 14), blue);
    EXPECT_EQ(bench.meterPressureLoss[3][3], 12.34);  // stored all the same
}

}  // namespace
