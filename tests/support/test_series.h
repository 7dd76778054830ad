// A test series as the bench holds it after the tests: three meters (one
// with the shortest texts, one with the longest, one empty position) and
// the results of the first `testsDone` tests, the others not done.
#pragma once
#include "state/bench_state.h"
#include "state/clear_results.h"

// Position 3 gets no texts here, so it is empty only if the caller's bench had none there.
// testsDone must lie between 0 and 3, since the tables below have one row per test and a larger
// value would read past them.
inline void fillTestSeries(BenchState& bench, int testsDone) {
    MetersData& d = bench.metersData;
    const char* first[] = {"G4", "BK-G4", "ELSTER", "12345678", "GAS NATURAL", "1.2", "0.5"};
    d.meterType[1] = first[0];
    d.meterModel[1] = first[1];
    d.meterManufacturer[1] = first[2];
    d.meterSerialNumber[1] = first[3];
    d.meterCustomer[1] = first[4];
    d.meterCyclicVolumeText[1] = first[5];
    d.maxPressureText[1] = first[6];
    const char* longest = "ABCDEFGHIJKLMNO";
    // Fifteen characters; in the expected lines below they stand right-aligned in a field of 18.
    d.meterType[2] = d.meterModel[2] = d.meterManufacturer[2] = d.meterSerialNumber[2] = d.meterCustomer[2] = longest;
    d.meterCyclicVolumeText[2] = "123456";
    d.maxPressureText[2] = "999999";
    d.testDate = "12/05/98";

    // Has to come before the loop, which then writes only tests 1 to testsDone; later tests stay
    // as this call leaves them.
    clearResults(bench);
    const double flow[] = {2500.5, 500.25, 40};
    // Rows are tests, columns are meters. The values exercise the two-decimal format: -0.004
    // becomes -0.00 with its sign kept, and 123456.789 becomes 123456.79, nine characters in a
    // column otherwise eight wide.
    const double error[3][3] = {{1.234, -0.456, 123456.789}, {-2.5, 0, 3.14159}, {-0.004, 10, -10}};
    const double loss[3][3] = {{1.5, 2.25, 3}, {0.12, 0.34, 0.56}, {0.01, 0.02, 0.03}};
    for (int t = 1; t <= testsDone; ++t) {
        bench.meanFlowRate[t] = flow[t - 1];
        // Meter 3 gets results although its texts are empty, hence the third expected line with
        // blank texts but numbers.
        for (int m = 1; m <= 3; ++m) {
            bench.meterError[t][m] = error[t - 1][m - 1];
            bench.meterPressureLoss[t][m] = loss[t - 1][m - 1];
        }
    }
}

// Its result file with all three tests done, and with test 1 only.
inline const char* const seriesAllDone =
    "                G4;             BK-G4;            ELSTER;          12345678;       GAS NATURAL;               1.2;"
    "               0.5;     2500.50;    1.23;    1.50;      500.25;   -2.50;    0.12;       40.00;   -0.00;    0.01;\r\n"
    "   ABCDEFGHIJKLMNO;   ABCDEFGHIJKLMNO;   ABCDEFGHIJKLMNO;   ABCDEFGHIJKLMNO;   ABCDEFGHIJKLMNO;            123456;"
    "            999999;     2500.50;   -0.46;    2.25;      500.25;    0.00;    0.34;       40.00;   10.00;    0.02;\r\n"
    "                  ;                  ;                  ;                  ;                  ;                  ;"
    "                  ;     2500.50;123456.79;    3.00;      500.25;    3.14;    0.56;       40.00;  -10.00;    0.03;\r\n";

// Matches fillTestSeries with testsDone 1. Tests not done keep their separators and blank fields
// of 12, 8 and 8 characters, so each line still has 16 fields.
inline const char* const seriesFirstOnly =
    "                G4;             BK-G4;            ELSTER;          12345678;       GAS NATURAL;               1.2;"
    "               0.5;     2500.50;    1.23;    1.50;            ;        ;        ;            ;        ;        ;\r\n"
    "   ABCDEFGHIJKLMNO;   ABCDEFGHIJKLMNO;   ABCDEFGHIJKLMNO;   ABCDEFGHIJKLMNO;   ABCDEFGHIJKLMNO;            123456;"
    "            999999;     2500.50;   -0.46;    2.25;            ;        ;        ;            ;        ;        ;\r\n"
    "                  ;                  ;                  ;                  ;                  ;                  ;"
    "                  ;     2500.50;123456.79;    3.00;            ;        ;        ;            ;        ;        ;\r\n";
