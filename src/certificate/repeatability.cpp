/*
 * Gathers one meter's errors at a test and measures how far they scatter. runErrorsOf supplies the
 * list, repeatabilityOf computes the figures and the criterion from it, and criterionText words
 * the outcome.
 */
#include "certificate/repeatability.h"

#include "certificate/decision_rule.h"

#include <algorithm>
#include <cmath>

namespace certificate {

// m must be a valid index into the meters of the test and of each run; it is not checked here.
std::vector<double> runErrorsOf(const results::TestResult& test, int m) {
    std::vector<double> errors;
    for (const results::RunRecord& run : test.runs)
        if (run.meters[m].error) errors.push_back(*run.meters[m].error);
    // The test's own error also steps in when runs are stored but none of them gave this meter an
    // error.
    if (errors.empty() && test.meters[m].error) errors.push_back(*test.meters[m].error);
    return errors;
}

Repeatability repeatabilityOf(const std::vector<double>& errors, double lowest, double highest) {
    Repeatability r;
    r.runs = static_cast<int>(errors.size());
    // Half the width, then a third of it: limits of -1.5 and 1.5 give 0.5. It is set before the
    // early returns, so it is there even without runs.
    r.limit = (highest - lowest) / 2 / 3;
    if (errors.empty()) return r;
    double sum = 0;
    for (double e : errors) sum += e;
    r.mean = sum / r.runs;
    // A single run has a mean but no scatter, and n - 1 would be a division by zero.
    if (r.runs < 2) return r;
    double squares = 0;
    for (double e : errors) squares += (e - r.mean) * (e - r.mean);
    r.standardDeviation = std::sqrt(squares / (r.runs - 1));
    const auto [smallest, largest] = std::minmax_element(errors.begin(), errors.end());
    // Errors of 0.10, 0.30 and 0.50 have mean 0.30, standard deviation 0.20 and spread 0.40, which
    // meets a limit of 0.50. The test for finite figures below is needed because printedHundredths
    // turns NaN into 0, which would count as met.
    r.spread = *largest - *smallest;
    // the spread against the limit, both as printed beside each other
    r.criterion = std::isfinite(r.spread) && std::isfinite(r.limit) &&
                          printedHundredths(r.spread) <= printedHundredths(r.limit)
                      ? RepeatabilityCriterion::met
                      : RepeatabilityCriterion::notMet;
    return r;
}

const char* criterionText(RepeatabilityCriterion c) {
    switch (c) {
    case RepeatabilityCriterion::met: return "MET";
    case RepeatabilityCriterion::notMet: return "NOT MET";
    default: return "NOT EVALUATED";
    }
}

}  // namespace certificate
