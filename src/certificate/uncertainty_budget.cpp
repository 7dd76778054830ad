#include "certificate/uncertainty_budget.h"

#include <cmath>

namespace certificate {

namespace {
constexpr double kelvin = 273.15;

// Student's t for a coverage of 95.45 % (k = 2 at infinite degrees of
// freedom), interpolated in 1/nu between the table's rows.
double coverageFactorFor(double nu) {
    struct Row {
        double nu, t;
    };
    static const Row table[] = {{1, 13.97}, {2, 4.53}, {3, 3.31}, {4, 2.87},  {5, 2.65},  {6, 2.52},  {7, 2.43},
                                {8, 2.37},  {9, 2.32}, {10, 2.28}, {20, 2.13}, {50, 2.05}, {100, 2.025}};
    if (!std::isfinite(nu) || nu > 100) return 2.0 + (std::isfinite(nu) ? 2.5 / nu : 0.0);
    if (nu <= 1) return table[0].t;
    for (std::size_t i = 1; i < sizeof table / sizeof table[0]; ++i)
        if (nu <= table[i].nu) {
            const double a = 1 / table[i - 1].nu, b = 1 / table[i].nu, x = 1 / nu;
            return table[i - 1].t + (table[i].t - table[i - 1].t) * (a - x) / (a - b);
        }
    return 2.0;
}

double normalCdf(double z) { return 0.5 * std::erfc(-z / std::sqrt(2.0)); }

// The probability that the dominant term (rectangular or triangular, of
// standard uncertainty ud) plus the normal rest (sigma) lies within +-U.
double coverageOf(Distribution d, double ud, double sigma, double U) {
    const double a = d == Distribution::rectangular ? std::sqrt(3.0) * ud : std::sqrt(6.0) * ud;
    auto density = [&](double x) {
        return d == Distribution::rectangular ? 1.0 / (2 * a) : (a - std::fabs(x)) / (a * a);
    };
    auto inside = [&](double x) {
        if (sigma <= 0) return std::fabs(x) <= U ? 1.0 : 0.0;
        return normalCdf((U - x) / sigma) - normalCdf((-U - x) / sigma);
    };
    const int n = 4000;  // Simpson over [-a, a]
    const double h = 2 * a / n;
    double sum = density(-a) * inside(-a) + density(a) * inside(a);
    for (int i = 1; i < n; ++i) {
        const double x = -a + i * h;
        sum += (i % 2 ? 4 : 2) * density(x) * inside(x);
    }
    return sum * h / 3;
}

}  // namespace

double leakPercentOfFlow(double leakLitres, double leakSeconds, double flowRateLph) {
    if (!(leakSeconds > 0) || !(flowRateLph > 0)) return 0;
    return std::fabs(leakLitres) / leakSeconds * 3600.0 / flowRateLph * 100.0;
}

Budget uncertaintyBudget(const TestPoint& p, const InputUncertainties& u) {
    // E = (Vm / Vc - 1) * 100 with Vc = Vb * (Pb / Pm) * (Tm / Tb):
    //   Pb = pa + pb, Pm = Pb - the losses of the meters ahead - half the
    //   meter's own loss (the mean of its inlet and outlet),
    //   Tm = Ti + m (To - Ti) / 3, temperatures in kelvin.
    // For an input x of Vc, dE/dx = -(1 + E/100) * 100 * d(ln Vc)/dx; for
    // the meter's own volume dE/dVm = (1 + E/100) * 100 / Vm.
    const double scale = (1.0 + p.errorPercent / 100.0) * 100.0;
    const double bellAbs = p.atmosphericMbar + p.bellPressureMbar;
    double meterAbs = bellAbs;
    for (int ahead = 1; ahead < p.meter; ++ahead) meterAbs -= p.pressureLossMbar[ahead];
    const double ownLoss = p.pressureLossMbar[p.meter];
    meterAbs -= ownLoss / 2;
    const double share = p.meter / 3.0;
    const double meterK = p.inletTemperatureC + share * (p.outletTemperatureC - p.inletTemperatureC) + kelvin;
    const double bellK = p.bellTemperatureC + kelvin;

    Budget b;
    auto add = [&](const std::string& input, const std::string& unit, double standard, double dLnVc,
                   Distribution d = Distribution::normal) {
        BudgetLine line{input, unit, standard, -scale * dLnVc, 0, d};
        line.contribution = std::fabs(line.sensitivity) * standard;
        b.lines.push_back(line);
    };
    add("bell volume scale", "%", u.bellVolumePercent, 1.0 / 100.0);
    if (p.countsPerLitre > 0 && p.bellVolumeL > 0) {
        // Two readings of the bell counter, each within half a count:
        // rectangular, q / sqrt(12) each, q / sqrt(6) for the difference.
        const double countsL = 1.0 / p.countsPerLitre;
        add("bell count resolution", "L", countsL / std::sqrt(6.0), 1.0 / p.bellVolumeL, Distribution::triangular);
    }
    add("atmospheric pressure", "mbar", u.atmosphericMbar, 1.0 / bellAbs - 1.0 / meterAbs);
    add("bell pressure", "mbar", u.bellPressureMbar, 1.0 / bellAbs - 1.0 / meterAbs);
    for (int ahead = 1; ahead < p.meter; ++ahead)
        add("pressure loss of meter " + std::to_string(ahead), "mbar", u.pressureLossMbar, 1.0 / meterAbs);
    add("pressure loss of this meter (halved)", "mbar", u.pressureLossMbar, 0.5 / meterAbs);
    // The pressure inside the meter lies between its inlet and its outlet:
    // taken as their mean, the rest is rectangular within half the loss.
    add("pressure inside the meter", "mbar", ownLoss / 2 / std::sqrt(3.0), -1.0 / meterAbs, Distribution::rectangular);
    add("bell temperature", "K", u.temperatureK, -1.0 / bellK);
    add("inlet temperature", "K", u.temperatureK, (1.0 - share) / meterK);
    add("outlet temperature", "K", u.temperatureK, share / meterK);
    // The gas temperature inside the meter, interpolated between inlet and
    // outlet, lies within half their difference of the interpolation.
    add("gas temperature inside the meter", "K",
        std::fabs(p.outletTemperatureC - p.inletTemperatureC) / 2 / std::sqrt(3.0), 1.0 / meterK,
        Distribution::rectangular);
    if (p.leakSeconds > 0 && p.meanFlowRateLph > 0) {
        // The bell volume lost through a leak between the bell and the
        // meters passes no meter; the model does not correct for it, so the
        // whole of the leak the last leakage test found, against the test's
        // own volume per time, bounds it: rectangular within that.
        add("leak (leakage test of the series)", "%",
            leakPercentOfFlow(p.leakLitres, p.leakSeconds, p.meanFlowRateLph) / std::sqrt(3.0), 1.0 / 100.0,
            Distribution::rectangular);
    } else {
        add("leak (setting u_leak: no leakage test stored)", "%", u.leakPercent, 1.0 / 100.0);
    }
    if (p.runs >= 2) {
        // Type A: the standard deviation of the mean of the runs, s / sqrt(n),
        // with n - 1 degrees of freedom into the coverage factor.
        const double ofTheMean = p.runStandardDeviation / std::sqrt(static_cast<double>(p.runs));
        b.lines.push_back({"repeatability (Type A, mean of " + std::to_string(p.runs) + " runs)", "%", ofTheMean, 1.0,
                           ofTheMean, Distribution::normal, static_cast<double>(p.runs - 1)});
    } else {
        b.lines.push_back({"repeatability (setting u_repeatability: one run)", "%", u.repeatabilityPercent, 1.0,
                           u.repeatabilityPercent});
    }
    b.repeatability = b.lines.back().contribution;
    if (p.manual && p.bellVolumeL > 0) {
        // Two typed readings of the meter's index, each within its
        // resolution: the registered volume is their difference, and that is
        // the corrected volume times (1 + E/100).
        const double corrected = p.bellVolumeL * (bellAbs / meterAbs) * (meterK / bellK);
        const double meterVolume = corrected * (1.0 + p.errorPercent / 100.0);
        BudgetLine line{"meter reading resolution", "L", u.readingResolutionL / std::sqrt(6.0),
                        scale / meterVolume, 0, Distribution::triangular};
        line.contribution = std::fabs(line.sensitivity) * line.standardUncertainty;
        b.lines.push_back(line);
    }
    double sum = 0, fourth = 0;
    const BudgetLine* dominant = nullptr;
    for (const BudgetLine& line : b.lines) {
        const double v = line.contribution * line.contribution;
        sum += v;
        if (std::isfinite(line.degreesOfFreedom)) fourth += v * v / line.degreesOfFreedom;
        if (line.distribution != Distribution::normal && (!dominant || line.contribution > dominant->contribution))
            dominant = &line;
    }
    b.combined = std::sqrt(sum);
    b.effectiveDegreesOfFreedom = fourth > 0 ? sum * sum / fourth : std::numeric_limits<double>::infinity();
    b.coverageFactor = coverageFactorFor(b.effectiveDegreesOfFreedom);
    b.expanded = b.coverageFactor * b.combined;
    if (dominant && dominant->contribution * dominant->contribution > 0.5 * sum) {
        // Most of the variance from one bounded term: the error is not
        // normal, and +-U covers more (or less) than 95 %: say how much.
        b.normal = false;
        const double rest = std::sqrt(std::max(0.0, sum - dominant->contribution * dominant->contribution));
        b.coverageProbability = coverageOf(dominant->distribution, dominant->contribution, rest, b.expanded);
    }
    return b;
}

}  // namespace certificate
