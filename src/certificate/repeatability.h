// The repeatability of one meter's error at one test: the runs of the test
// that gave the meter a result, their mean, standard deviation and spread,
// and the criterion of OIML R 137-1 and EN 1359 that the spread (largest
// less smallest error) lie within a third of the maximum permissible error.
#pragma once
#include "results/stored_series.h"

#include <vector>

namespace certificate {

enum class RepeatabilityCriterion { notEvaluated, met, notMet };

struct Repeatability {
    int runs = 0;                  // runs that gave the meter a result
    double mean = 0;               // percent
    double standardDeviation = 0;  // percent points, n - 1 in the denominator; 0 with one run
    double spread = 0;             // percent points, largest less smallest error
    double limit = 0;              // a third of the maximum permissible error, percent points
    RepeatabilityCriterion criterion = RepeatabilityCriterion::notEvaluated;  // one run: not evaluated
};

// The errors of meter m's runs at a stored test, in order: those of the
// stored runs that gave it a result; a test stored without its runs (a
// series of a form before they were stored) gives its one error.
std::vector<double> runErrorsOf(const results::TestResult& test, int m);

// The runs' figures against limits lowest..highest (the maximum permissible
// error is half their width, as for the capability of the simple rule). The
// criterion is decided on the spread and the limit as the certificate
// prints them side by side (two decimals), and only from two runs on.
Repeatability repeatabilityOf(const std::vector<double>& errors, double lowest, double highest);

const char* criterionText(RepeatabilityCriterion c);

}  // namespace certificate
