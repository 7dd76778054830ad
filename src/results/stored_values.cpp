/*
 * Screens what was read from the database: isResultFileName judges a name, and figuresNoBenchGives
 * walks the tests and their three meters, handing each figure with a label and a Bound to check,
 * which adds a line for one outside it. The series stays unchanged; acting on the lines is left to
 * the caller.
 */
#include "results/stored_values.h"

#include <cmath>
#include <cstdio>

namespace results {

namespace {

// Bounds far beyond any bench (its flow stops at 25 000 l/h, its limits at
// 50 %), only to keep what cannot be a measurement out.
struct Bound {
    const char* what;
    double lowest, highest;
};
constexpr Bound flowBound{"mean flow rate", 1e-3, 1e6};              // l/h, or 0: no flow measured
constexpr Bound temperatureBound{"temperature", -100, 200};          // degrees C
constexpr Bound gaugeBound{"pressure", -1e4, 1e4};                   // mbar against the atmosphere
constexpr Bound absoluteBound{"absolute pressure", 0, 1e5};          // mbar
constexpr Bound atmosphereBound{"atmospheric pressure", 0, 2000};    // mbar
constexpr Bound errorBound{"error", -1e7, 1e7};                      // percent
constexpr Bound limitBound{"error limit", -1000, 1000};              // percent

// Six significant digits keep even -1.79769e+308 at 13 characters, well within the buffer.
std::string shownNumber(double v) {
    char text[40];
    std::snprintf(text, sizeof text, "%.6g", v);
    return text;
}

void check(std::vector<std::string>& out, const std::string& where, const Bound& b, double v) {
    // Both ends are allowed, so an absolute pressure of 0 passes; NaN and infinity are reported
    // whatever the bound.
    if (std::isfinite(v) && v >= b.lowest && v <= b.highest) return;
    out.push_back(where + ": " + b.what + " " + shownNumber(v) + " is no figure a bench gives");
}

}  // namespace

bool isResultFileName(const std::string& name) {
    // Also refuses the empty name, which the loop below would pass. The digits are not checked as
    // a date: 99999999 is accepted.
    if (name.size() != 8) return false;
    for (char c : name)
        if (c < '0' || c > '9') return false;
    return true;
}

std::vector<std::string> figuresNoBenchGives(const StoredSeries& series) {
    std::vector<std::string> out;
    for (const TestResult& t : series.tests) {
        const std::string test = "test " + std::to_string(t.test);
        // Exact zero stands for no flow and would fail the lowest bound of 0.001, so it is passed
        // over.
        if (t.meanFlowRate != 0) check(out, test, flowBound, t.meanFlowRate);
        check(out, test + " bell", temperatureBound, t.bellTemperature);
        check(out, test + " bell", gaugeBound, t.bellPressure);
        check(out, test + " inlet", temperatureBound, t.inletTemperature);
        check(out, test + " outlet", temperatureBound, t.outletTemperature);
        check(out, test, atmosphereBound, t.atmosphericPressure);
        for (int m = 1; m <= 3; ++m) {
            const MeterResult& r = t.meters[m];
            const std::string meter = test + " meter " + std::to_string(m);
            // A meter without a result has no error to check, but its other figures still are.
            if (r.error) check(out, meter, errorBound, *r.error);
            check(out, meter + " lowest", limitBound, r.lowestError);
            check(out, meter + " highest", limitBound, r.highestError);
            check(out, meter, temperatureBound, r.temperature);
            check(out, meter, absoluteBound, r.absolutePressure);
            check(out, meter + " loss", gaugeBound, r.pressureLoss);
        }
    }
    return out;
}

}  // namespace results
