// Bench states and stored series for the results database tests: a bench
// after an automatic sequence with tests 1 and 3 done, meter 3 without a
// result in test 1.
#pragma once
#include "results/series_from_bench.h"
#include "state/bench_state.h"
#include "state/settings_files.h"

#include <memory>
#include <string>

// Builds the bench that the results tests share, with values chosen so that each rule gives a
// result of its own. fillBenchAfterTests writes the settings, the means of tests 1 and 3 and the
// single runs behind them; benchAfterTests puts such a bench on the heap, and sampleSeries passes
// one through seriesFromBench. Tests, meters, table points and spans are numbered from 1. Many
// tests compare with these literals, so a value changed here has to be changed there too.
inline void fillBenchAfterTests(BenchState& bench, const std::string& serialPrefix = "SN") {
    MetersData& d = bench.metersData;
    for (int m = 1; m <= 3; ++m) {
        d.meterType[m] = "G4";
        d.meterModel[m] = "BK-G4";
        d.meterManufacturer[m] = "ELSTER";
        d.meterSerialNumber[m] = serialPrefix + std::to_string(100 + m);
        d.meterCustomer[m] = "GAS, \"NORTE\"";  // a comma and quotes for the CSV
        d.meterCyclicVolumeText[m] = "1.2";
        d.maxPressureText[m] = "0.5";
    }
    d.operatorName = "J. PEREZ";
    d.testDate = "12/05/98";
    d.remarks = "first line\nsecond line";
    TestData& t = bench.testData;
    // The limits are -2 to 2 and the tolerance is 3, different on purpose: the limits stored with
    // a test show which of them judged it.
    t.maxErrorText = "2";
    t.minErrorText = "-2";
    t.toleranceText = "3";
    t.cyclicVolumeText = "1.2";
    t.marksText = "10";
    t.flowRateText[1] = "6000";
    t.flowRateText[3] = "40";
    t.testVolumeText[1] = "100";
    t.testVolumeText[3] = "10";
    t.atmosphericPressureText = "1013";
    for (int k = 1; k <= 11; ++k) {
        // Eleven points: positions 0, 50 up to 500 against pulses 0, 10000 up to 100000.
        bench.positionText[k] = std::to_string(50 * (k - 1));
        bench.pulsesText[k] = std::to_string(10000 * (k - 1));
    }
    for (int i = 1; i <= 8; ++i) bench.spanText[i] = "1.000";

    // Rows are tests and columns are meters, with empty places for 0 and for test 2 so that the
    // numbers serve as indexes. -2.01 and -3.01 lie just outside the limits -2 and -3.
    const double errors[4][4] = {{}, {0, 0.804, -2.01, noResultError}, {}, {0, 1.5, -0.25, -3.01}};
    for (int test : {1, 3}) {
        bench.meanFlowRate[test] = test == 1 ? 5980.123 : 40.25;
        bench.bellTemperatureMean[test] = 20.5;
        bench.testKind[test] = test == 1 ? TestKind::automatic : TestKind::manual;
        TestConditions& c = bench.testConditions[test];
        c.bellPressure = 15.2;
        c.inletTemperature = 20.0;
        c.outletTemperature = 23.0;
        c.atmosphericPressure = 1013;
        c.measuredAtUtc = test == 1 ? "2026-12-22T07:50:04Z" : "2026-12-22T08:10:31Z";
        c.flowOffTestData = test == 3;
        for (int m = 1; m <= 3; ++m) {
            bench.meterError[test][m] = errors[test][m];
            bench.meterPressureLoss[test][m] = 1.25 * m;
            bench.meterTemperature[test][m] = 20.0 + m;
            // Meter 1 has 1028.2, which is 1013 + 15.2; each further meter has 1.25 less, so
            // 1026.95 and 1025.7.
            c.meterAbsolutePressure[m] = 1028.2 - 1.25 * (m - 1);
        }
    }
    // Test 1 was measured under the bell table before a recalibration: its
    // last point read 5 counts more.
    Array1<CountedString<8>, 11> before = bench.pulsesText;
    // Only the copy is changed. bench.pulsesText keeps 100000 as the table in force, and so tests
    // 1 and 3 get different table digests.
    before[11] = std::to_string(100000 + 5);
    bench.testConditions[1].bellTableFile = calibrationTableRecord(bench.positionText, before);
    // Two runs of test 1 (meter 3 without a result in either), one of the
    // manual test 3, and the leakage test before them.
    for (int r = 1; r <= 2; ++r) {
        TestRun run;
        run.kind = TestKind::automatic;
        run.measuredAtUtc = r == 1 ? "2026-12-22T07:41:00Z" : "2026-12-22T07:50:04Z";
        // The runs give 5981.623 and 5978.623, whose mean is the 5980.123 set for the test; meter
        // 1's errors 0.904 and 0.704 likewise average 0.804.
        run.meanFlowRate = 5980.123 + (r == 1 ? 1.5 : -1.5);
        run.bellTemperature = 20.5 + 0.1 * r;
        run.bellPressure = 15.2;
        run.inletTemperature = 20.0;
        run.outletTemperature = 23.0 + 0.05 * r;
        run.atmosphericPressure = 1013;
        run.meterConstant = 0.12;
        run.realTestVolume = 99.6;
        run.testPulses = 830;
        run.bellCountAtStart = 8390000u + 17u * static_cast<std::uint32_t>(r);
        run.bellCountAtEnd = 9410000u;
        run.runSeconds = 61 + r;
        for (int m = 1; m <= 3; ++m) {
            MeterObservation& o = run.meters[m];
            o.hasResult = m != 3;
            o.error = m == 1 ? 0.804 + (r == 1 ? 0.1 : -0.1) : m == 2 ? -2.01 : noResultError;
            o.correctedVolume = m == 3 ? 0 : 98.8 + 0.01 * m;
            o.pressureLoss = 1.25 * m;
            // Meter 3 has no result, so its channel values and pulses stay as a new observation
            // has them.
            if (m != 3) {
                o.firstChannelValue = 8390100u + static_cast<std::uint32_t>(m);
                o.lastChannelValue = 9390100u + static_cast<std::uint32_t>(r);
                o.pulses = 830 + m - 1;
            }
        }
        bench.testRuns[1].push_back(run);
    }
    TestRun manual;
    manual.kind = TestKind::manual;
    manual.measuredAtUtc = "2026-12-22T08:10:31Z";
    manual.meanFlowRate = 40.25;
    manual.bellTemperature = 20.5;
    manual.bellPressure = 15.2;
    manual.inletTemperature = 20.0;
    manual.outletTemperature = 23.0;
    manual.atmosphericPressure = 1013;
    manual.runSeconds = 905;
    // A manual run carries readings of the bell and the meters where the automatic runs carry
    // counts and pulses.
    manual.initialBellReading = 12.25;
    manual.finalBellReading = 22.375;
    for (int m = 1; m <= 3; ++m) {
        MeterObservation& o = manual.meters[m];
        o.hasResult = true;
        // The same figures as the test's own errors, since this one run is all there is behind
        // test 3.
        o.error = errors[3][m];
        o.correctedVolume = 10.1 + 0.01 * m;
        o.pressureLoss = 1.25 * m;
        o.initialReading = 120.37 + m;
        o.finalReading = 130.5 + m;
    }
    bench.testRuns[3].push_back(manual);
    bench.lastLeakageTest = {"2026-12-22T07:30:00Z", 300, 0.125};
    bench.meterError[2][1] = 0.3;  // test 2 not done: its leftovers are not stored
    // The index here is the meter, not the test: this is the HIGH flag that meter 2 shows in test
    // 3.
    bench.pressureLossHigh[2] = true;
}

// The caller owns the bench and has to hold the pointer for as long as it uses a reference into
// it.
inline std::unique_ptr<BenchState> benchAfterTests(const std::string& serialPrefix = "SN") {
    auto bench = std::make_unique<BenchState>();
    fillBenchAfterTests(*bench, serialPrefix);
    return bench;
}

// The bench comes first here but the file comes first in seriesFromBench, and both are strings, so
// a swap would compile. The prefix gives serial numbers such as XY101 to XY103. The temporary
// bench lives until seriesFromBench has returned.
inline results::StoredSeries sampleSeries(const std::string& benchId = "BENCH-A", const std::string& file = "12059800",
                                          const std::string& serialPrefix = "SN",
                                          const std::string& when = "2026-12-22T08:19:12Z") {
    return results::seriesFromBench(*benchAfterTests(serialPrefix), file, benchId, when);
}
