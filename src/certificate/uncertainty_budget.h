// The measurement uncertainty of one meter's error at one test point, by the
// GUM: the error comes from the meter's volume and the bell volume corrected
// by the gas law to the meter's temperature and absolute pressure, so each
// input of that correction enters with the sensitivity the correction gives
// it. The model and its default figures are written up in
// docs/uncertainty.md.
#pragma once
#include "certificate/certificate_settings.h"

#include <limits>
#include <string>
#include <vector>

namespace certificate {

// One test point of one meter: what the correction used.
struct TestPoint {
    bool manual = false;
    int meter = 1;                      // 1..3, its place behind the bell
    double errorPercent = 0;
    double bellVolumeL = 0;             // the bell volume the error rests on
    double countsPerLitre = 0;          // of the bell counter (mean slope of the table)
    double atmosphericMbar = 0, bellPressureMbar = 0;
    double bellTemperatureC = 0, inletTemperatureC = 0, outletTemperatureC = 0;
    double pressureLossMbar[4] = {};    // [1..3], the meters' losses
    // The runs of the meter at this test (errorPercent is their mean): from
    // two on, their standard deviation (n - 1) gives the Type A term of the
    // mean; with one, the setting u_repeatability stands for it.
    int runs = 1;
    double runStandardDeviation = 0;    // percent points
    double meanFlowRateLph = 0;         // the test's volume per time
    // The leakage test stored with the series: the bell volume it lost over
    // its time. leakSeconds 0: none stored, and the setting u_leak stands in.
    double leakLitres = 0, leakSeconds = 0;
};

// The leak of a stored leakage test against a test's flow, percent of the
// test's volume: 0 when there is none or no flow.
double leakPercentOfFlow(double leakLitres, double leakSeconds, double flowRateLph);

enum class Distribution { normal, rectangular, triangular };

// One line of the budget: an input, its standard uncertainty, its
// sensitivity coefficient and its contribution to u(E), in percent points.
struct BudgetLine {
    std::string input;
    std::string unit;
    double standardUncertainty = 0;
    double sensitivity = 0;  // percent points of error per unit of the input
    double contribution = 0;
    Distribution distribution = Distribution::normal;
    double degreesOfFreedom = std::numeric_limits<double>::infinity();
};

struct Budget {
    std::vector<BudgetLine> lines;
    double combined = 0;  // u(E), percent points
    double effectiveDegreesOfFreedom = std::numeric_limits<double>::infinity();  // Welch-Satterthwaite
    double coverageFactor = 2;     // k for about 95 % (95.45 %) at those degrees of freedom
    double coverageProbability = 0.9545;  // of the interval +-U
    bool normal = true;            // false where one rectangular or triangular term holds most of the variance
    double expanded = 0;           // U = k u(E)
    double repeatability = 0;      // the repeatability line's contribution: Type A of the runs, or the setting
};

Budget uncertaintyBudget(const TestPoint& point, const InputUncertainties& inputs);

}  // namespace certificate
