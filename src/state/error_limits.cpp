/*
 * Turns the limit texts of the test data into numbers and judges a test's error against them.
 */
#include "state/error_limits.h"

#include "platform/text_number.h"

ErrorLimits errorLimitsOf(const TestData& testData, int test) {
    if (test < 3) return {textToReal(testData.minErrorText.str()), textToReal(testData.maxErrorText.str())};
    const double tolerance = textToReal(testData.toleranceText.str());
    // A tolerance text of 1.5 gives the limits -1.5 and 1.5.
    return {-tolerance, tolerance};
}

bool outsideLimits(const ErrorLimits& limits, double error) {
    return error > limits.highest || error < limits.lowest;
}

bool implausibleError(double error) { return error != noResultError && (error > plausibleErrorPercent || error < -plausibleErrorPercent); }
