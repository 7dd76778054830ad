// The results phase of a manual run on its own, with readings and run means
// set by hand: the error formula's figures, a corrected volume of 0, the
// result row of each test, HIGH/OK for test 3, the mean flow rate of a run
// without flow samples; and a whole run across midnight.
#include "hardware/counter_board.h"
#include "manual_bench.h"
#include "manualtest/manual_measuring.h"
#include "manualtest/manual_results.h"
#include "measurement/meter_conditions.h"
#include "results/series_from_bench.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace platform;

namespace {

using Lines = std::vector<std::string>;

// Run means that leave the bell volume as it is at every meter: one
// temperature along the bench, no pressure losses.
struct ResultsBench : AutoBench {
    ManualTestRun run;
    explicit ResultsBench(const sim::SimSettings& s = sim::SimSettings()) : AutoBench(s) {
        bench.testData.atmosphericPressureText = "1000";
        bench.bellPressure() = 20;
        for (int m = 1; m <= 3; ++m) bench.pressureLoss(m) = 0;
        bench.bellTemperature() = bench.benchInletTemperature() = bench.benchOutletTemperature() = 20;
        model().setBellLevel(150);
        double bell = 0;
        readBellVolume(bench, bell);
        run.finalBellReading = bell;  // as the measuring loop took it at the test volume
        run.initialBellReading = bell - 100.0;  // 100.00 L delivered
        run.meanFlow = 5990;
        openManualLog(bench);
    }
    Lines finish(int test) {
        run.testNumber = test;
        workOutManualResults(bench, run);
        closeLog(bench.manualLog);
        return logFileLines("MANUAL.TXT");
    }
};

TEST(ManualResults, ErrorsInPercentOfTheCorrectedBellVolume) {
    ResultsBench b;
    b.bench.initialReading[1] = {{100.0, 50.0, 10.0}};
    b.bench.finalReading[1] = {{201.0, 50.0, 109.5}};
    const Lines log = b.finish(1);
    ASSERT_EQ(log.size(), 22u);  // lines 16 to 37
    EXPECT_EQ(log[0], "LECTURA INICIAL CONTADOR 1:= 100.00");
    EXPECT_EQ(log[5], "LECTURA FINAL CONTADOR 3:= 109.50");
    EXPECT_EQ(log[7], "VOLUMEN GASOMETRO SIN CORREGIR:= 100.00");
    EXPECT_EQ(log[8], "TEMPERATURA CONTADOR 1:= 20.00");
    EXPECT_EQ(log[12], "PRESION ABSOLUTA GASOMETRO:= 1020.00");
    EXPECT_EQ(log[16], "VOLUMEN GASOMETRO CORREGIDO CONTADOR 1:= 100.00");
    EXPECT_EQ(log[19], "ERROR CONTADOR 1:= 1.00");
    EXPECT_EQ(log[20], "ERROR CONTADOR 2:= -100.00");  // registered nothing
    EXPECT_EQ(log[21], "ERROR CONTADOR 3:= -0.50");
    EXPECT_NEAR(b.bench.meterError[1][1], 1.00, 1e-9);
    EXPECT_NEAR(b.bench.correctedBellVolume[1][1], 100.0, 1e-9);
    EXPECT_EQ(b.bench.meanFlowRate[1], 5990);
    EXPECT_EQ(b.bench.testKind[1], TestKind::manual);
    // the row on line 12
    EXPECT_EQ(textAt(1, 12, 26), " 1    1.00 -100.00 -0.50  ");
    EXPECT_EQ(fgAt(5, 12), white);
    EXPECT_EQ(bgAt(5, 12), magenta);
    EXPECT_EQ(textAt(29, 12, 6), "5990.0");
    EXPECT_EQ(textAt(39, 12, 17), " 20.0  20.0  20.0");
    EXPECT_EQ(textAt(61, 12, 16), " 0.0   0.0   0.0");
    EXPECT_EQ(bgAt(29, 12), blue);
}

// The run is kept with what it observed: the meters' and the bell's
// readings and the run means. From the stored series alone each meter's
// error comes out again (the gas law and the error worked here by hand).
TEST(ManualResults, TheRunIsKeptWithItsReadingsAndItsErrorsComeBackFromTheStoredSeries) {
    ResultsBench b;
    b.bench.bellPressure() = 12.5;
    b.bench.pressureLoss(1) = 1.75;
    b.bench.pressureLoss(2) = 0.5;
    b.bench.pressureLoss(3) = 2.25;
    b.bench.bellTemperature() = 19.6;
    b.bench.benchInletTemperature() = 21.4;
    b.bench.benchOutletTemperature() = 24.2;
    b.bench.initialReading[2] = {{120.37, 304.55, 86.12}};
    b.bench.finalReading[2] = {{221.52, 403.9, 187.01}};
    b.finish(2);
    ASSERT_EQ(b.bench.testRuns[2].size(), 1u);
    const TestRun& kept = b.bench.testRuns[2][0];
    EXPECT_EQ(kept.kind, TestKind::manual);
    EXPECT_EQ(kept.initialBellReading, b.run.initialBellReading);
    EXPECT_EQ(kept.finalBellReading, b.run.finalBellReading);
    EXPECT_EQ(kept.meters[2].finalReading, 403.9);
    EXPECT_EQ(kept.meters[3].pressureLoss, 2.25);
    EXPECT_TRUE(b.bench.testRuns[1].empty());

    const results::StoredSeries series = results::seriesFromBench(b.bench, "12059800", "BENCH-A", "2026-12-22T08:19:12Z");
    ASSERT_EQ(series.tests.size(), 1u);
    ASSERT_EQ(series.tests[0].runs.size(), 1u);
    const results::RunRecord& r = series.tests[0].runs[0];
    EXPECT_EQ(r.run, 1);
    const double bell = r.finalBellReading - r.initialBellReading;
    const double bellAbsolute = r.atmosphericPressure + r.bellPressure;
    EXPECT_EQ(bellAbsolute, 1012.5);
    double meterAbsolute = bellAbsolute;
    for (int m = 1; m <= 3; ++m) {
        const results::MeterRunRecord& mr = r.meters[m];
        const double meterKelvin = r.inletTemperature + m * (r.outletTemperature - r.inletTemperature) / 3 + 273.15;
        const double corrected = bell * (bellAbsolute / meterAbsolute) * (meterKelvin / (r.bellTemperature + 273.15));
        meterAbsolute -= mr.pressureLoss;
        ASSERT_TRUE(mr.error.has_value());
        EXPECT_NEAR(mr.correctedVolume, corrected, 1e-9);
        const double error = (mr.finalReading - mr.initialReading - corrected) / corrected * 100;
        EXPECT_NEAR(*mr.error, error, 1e-9);
        EXPECT_EQ(*series.tests[0].meters[m].error, *mr.error);  // one run: the test's error is the run's
    }
}

TEST(ManualResults, ACorrectedVolumeOf0LeavesThatMeterWithoutAResult) {
    ResultsBench b;
    // meter 3 at an absolute pressure of 0: no conversion to divide by
    b.bench.testData.atmosphericPressureText = "0";
    b.bench.bellPressure() = 3;
    b.bench.pressureLoss(1) = 1;
    b.bench.pressureLoss(2) = 2;
    b.bench.initialReading[2] = {{0, 0, 0}};
    b.bench.finalReading[2] = {{100, 100, 100}};
    const Lines log = b.finish(2);
    EXPECT_EQ(log[18], "VOLUMEN GASOMETRO CORREGIDO CONTADOR 3:= 0.00");
    EXPECT_EQ(log[21], "ERROR CONTADOR 3:= 99.90");
    EXPECT_EQ(b.bench.meterError[2][3], noResultError);
    EXPECT_EQ(b.bench.correctedBellVolume[2][3], 0);
    EXPECT_NE(b.bench.meterError[2][1], noResultError);
    EXPECT_EQ(textAt(19, 13, 6), "  --- ");
    // test 2 writes line 13 only
    EXPECT_EQ(textAt(1, 12, 80), std::string(80, ' '));
    EXPECT_EQ(textAt(1, 14, 80), std::string(80, ' '));
}

TEST(ManualResults, Test3ShowsHighOrOkAndStillStoresItsLosses) {
    sim::SimSettings s;
    s.meters[1].forceHigh = true;
    ResultsBench b(s);
    b.bench.pressureLoss(3) = 0.7;
    b.bench.finalReading[3] = {{100, 100, 100}};
    b.finish(3);
    EXPECT_EQ(textAt(61, 14, 18), "  OK   HIGH   OK  ");
    EXPECT_EQ(fgAt(62, 14), white);
    EXPECT_EQ(fgAt(68, 14), red);
    EXPECT_FALSE(b.bench.pressureLossHigh[1]);
    EXPECT_TRUE(b.bench.pressureLossHigh[2]);
    EXPECT_EQ(b.bench.meterPressureLoss[3][3], 0.7);
}

TEST(ManualResults, Test3WithoutAnAnswerToTheStatusShowsOk) {
    sim::SimSettings s;
    s.meters[0].forceHigh = s.meters[1].forceHigh = s.meters[2].forceHigh = true;
    ResultsBench b(s);
    b.bench.finalReading[3] = {{100, 100, 100}};
    b.model().settings().module02Fault = sim::ModuleFault::silent;
    b.finish(3);
    EXPECT_EQ(textAt(61, 14, 18), "  OK    OK    OK  ");
}

TEST(ManualMeans, WithoutFlowSamplesTheMeanFlowIsTheLastReadingOrTheBellsOwnRate) {
    const struct {
        int samples;
        double lastReading, expected;
    } cases[] = {{2, 100, 6000}, {0, 5950, 5950}, {0, 0, 600}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.samples);
        AutoBench b{sim::SimSettings()};
        openManualLog(b.bench);
        ManualTestRun run;
        run.samples.flowSamples[1] = 5900;
        run.samples.flowSamples[2] = 6100;
        run.samples.nextFlowSample = c.samples + 1;
        run.currentFlowRate = c.lastReading;
        run.initialBellReading = 40;
        run.bellReading = 50;  // 10 L in 60 s
        run.elapsedTime = 60;
        b.bench.bellTemperature() = 21.5;
        takeManualRunMeans(b.bench, run);
        closeLog(b.bench.manualLog);
        EXPECT_DOUBLE_EQ(run.meanFlow, c.expected);
        const Lines log = logFileLines("MANUAL.TXT");
        ASSERT_EQ(log.size(), 9u);
        EXPECT_EQ(log[0], "NUMERO DE CAPTURAS:= 0");
        EXPECT_EQ(log[1], "TEMPERATURA MEDIA GASOMETRO:= 21.50");  // no sample set: the live value
        EXPECT_EQ(log[8], "CAUDAL MEDIO:= " + formatReal(c.expected, 0, 2));
    }
}

TEST(ManualRunClock, ARunAcrossMidnightKeepsItsTimeAndItsResults) {
    AutoBench b(sim::SimSettings(), 20 * 3600.0);
    b.sim->run(15 * 3600.0 - 20);  // 23:59:40
    ASSERT_EQ(wallClock().hour, 23);
    ManualOperator op(b);
    bool aborted = true, stopped = true;
    op.runDirect({1}, aborted, stopped);
    EXPECT_EQ(wallClock().day, 23);
    EXPECT_FALSE(aborted);
    EXPECT_FALSE(stopped);
    ASSERT_EQ(op.logs.at(0).size(), 37u);
    EXPECT_NEAR(b.bench.meterError[1][1], 0.80, 0.03);
    EXPECT_NEAR(b.bench.meanFlowRate[1], 6000, 60);
}

}  // namespace
