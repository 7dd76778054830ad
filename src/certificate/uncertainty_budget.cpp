#include "certificate/uncertainty_budget.h"

#include <cmath>

namespace certificate {

namespace {
constexpr double kelvin = 273.15;
}

Budget uncertaintyBudget(const TestPoint& p, const InputUncertainties& u) {
    // E = (Vm / Vc - 1) * 100 with Vc = Vb * (Pb / Pm) * (Tm / Tb):
    //   Pb = pa + pb, Pm = Pb - the losses of the meters ahead,
    //   Tm = Ti + m (To - Ti) / 3, temperatures in kelvin.
    // For an input x of Vc, dE/dx = -(1 + E/100) * 100 * d(ln Vc)/dx; for
    // the meter's own volume dE/dVm = (1 + E/100) * 100 / Vm.
    const double scale = (1.0 + p.errorPercent / 100.0) * 100.0;
    const double bellAbs = p.atmosphericMbar + p.bellPressureMbar;
    double meterAbs = bellAbs;
    for (int ahead = 1; ahead < p.meter; ++ahead) meterAbs -= p.pressureLossMbar[ahead];
    const double share = p.meter / 3.0;
    const double meterK = p.inletTemperatureC + share * (p.outletTemperatureC - p.inletTemperatureC) + kelvin;
    const double bellK = p.bellTemperatureC + kelvin;

    Budget b;
    auto add = [&](const std::string& input, const std::string& unit, double standard, double dLnVc) {
        BudgetLine line{input, unit, standard, -scale * dLnVc, 0};
        line.contribution = std::fabs(line.sensitivity) * standard;
        b.lines.push_back(line);
    };
    add("bell volume scale", "%", u.bellVolumePercent, 1.0 / 100.0);
    if (p.countsPerLitre > 0 && p.bellVolumeL > 0) {
        // Two readings of the bell counter, each within half a count:
        // rectangular, q / sqrt(12) each, q / sqrt(6) for the difference.
        const double countsL = 1.0 / p.countsPerLitre;
        add("bell count resolution", "L", countsL / std::sqrt(6.0), 1.0 / p.bellVolumeL);
    }
    add("atmospheric pressure", "mbar", u.atmosphericMbar, 1.0 / bellAbs - 1.0 / meterAbs);
    add("bell pressure", "mbar", u.bellPressureMbar, 1.0 / bellAbs - 1.0 / meterAbs);
    for (int ahead = 1; ahead < p.meter; ++ahead)
        add("pressure loss of meter " + std::to_string(ahead), "mbar", u.pressureLossMbar, 1.0 / meterAbs);
    add("bell temperature", "K", u.temperatureK, -1.0 / bellK);
    add("inlet temperature", "K", u.temperatureK, (1.0 - share) / meterK);
    add("outlet temperature", "K", u.temperatureK, share / meterK);
    if (p.manual && p.bellVolumeL > 0) {
        // Two typed readings of the meter's index, each within its
        // resolution: the registered volume is their difference.
        const double meterVolume = p.bellVolumeL * (1.0 + p.errorPercent / 100.0);
        BudgetLine line{"meter reading resolution", "L", u.readingResolutionL / std::sqrt(6.0),
                        scale / meterVolume, 0};
        line.contribution = std::fabs(line.sensitivity) * line.standardUncertainty;
        b.lines.push_back(line);
    }
    double sum = 0;
    for (const BudgetLine& line : b.lines) sum += line.contribution * line.contribution;
    b.combined = std::sqrt(sum);
    b.expanded = 2.0 * b.combined;
    return b;
}

}  // namespace certificate
