// The error limits of the test data as they judge an error of a test: the
// pair MINIMUM/MAXIMUM ERROR TESTS 1-2 in tests 1 and 2, the ERROR TOLERANCE
// TEST 3 (plus or minus) in test 3, for every meter, as the settings' labels
// name them. (The original bench judged by column instead: meters 1 and 2 by
// the pair and meter 3 by the tolerance on every row, which passed a meter 3
// at QMAX against the wider tolerance and failed a meter 1 at QMIN against
// the pair.) The results table colours by this rule, and the results
// database, its CSV and the certificate keep and show its verdict.
#pragma once
#include "state/bench_state.h"

struct ErrorLimits {
    double lowest = 0, highest = 0;  // percent; a value equal to a limit is inside
};

ErrorLimits errorLimitsOf(const TestData& testData, int test);
bool outsideLimits(const ErrorLimits& limits, double error);

// An error beyond this, either sign, is more likely a wrong pulse output or
// cyclic volume in the test data than the meter's own: the result row marks
// it and the certificate says so.
constexpr double plausibleErrorPercent = 10.0;
bool implausibleError(double error);
