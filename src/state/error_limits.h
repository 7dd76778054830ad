// The error limits of the test data as they judge one meter's error: the
// pair MINIMUM/MAXIMUM ERROR TESTS 1-2 for meters 1 and 2, the ERROR
// TOLERANCE TEST 3 (plus or minus) for meter 3, on every test. The results
// table colours by this rule and the results database keeps its verdict.
#pragma once
#include "state/bench_state.h"

struct ErrorLimits {
    double lowest = 0, highest = 0;  // percent; a value equal to a limit is inside
};

ErrorLimits errorLimitsOf(const TestData& testData, int meter);
bool outsideLimits(const ErrorLimits& limits, double error);

// An error beyond this, either sign, is more likely a wrong pulse output or
// cyclic volume in the test data than the meter's own: the result row marks
// it and the certificate says so.
constexpr double plausibleErrorPercent = 10.0;
bool implausibleError(double error);
