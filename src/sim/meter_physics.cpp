/*
 * Derives pressure, temperature, gas volume and pulse rate at each meter from the settings and one
 * flow. The meters stand in series, so each one's pressure depends on the losses of those before
 * it.
 */
#include "sim/meter_physics.h"

#include <algorithm>
#include <cmath>

namespace sim {

double meterLoss(const SimSettings& s, int m, double through) {
    const SimMeter& meter = s.meters[m - 1];
    if (!meter.present) return 0;
    const double q = through / 6000;
    // At 6000 l/h q is 1 and the loss is lossAt6000; at 3000 it is 0.3 * 0.5 + 0.7 * 0.25 = 0.325
    // of it.
    return meter.lossAt6000 * (0.3 * q + 0.7 * q * q);
}

double bellAbsolutePressure(const SimSettings& s) { return s.atmosphereMbar + s.bellPressureMbar; }

double meterPressure(const SimSettings& s, int m, double through) {
    double p = bellAbsolutePressure(s);
    for (int i = 1; i < m; ++i) p -= meterLoss(s, i, through);
    return p;
}

double meterTemperature(const SimSettings& s, int m) {
    // With 20 at the inlet and 23 at the outlet the meters are at 21, 22 and 23.
    return s.inletTemperature + m * (s.outletTemperature - s.inletTemperature) / 3.0;
}

double gasFactor(const SimSettings& s, int m, double through) {
    return bellAbsolutePressure(s) / meterPressure(s, m, through) * (meterTemperature(s, m) + 273.15) /
           (s.bellTemperature + 273.15);
}

double pulseRate(const SimSettings& s, int m, double through) {
    const SimMeter& meter = s.meters[m - 1];
    if (!meter.present) return 0;
    // Litres a second at the meter, as it registers them, times pulses per litre; cyclicLitres
    // must not be 0.
    return through / 3600 * gasFactor(s, m, through) * (1 + meter.errorPercent / 100) * meter.marks /
           meter.cyclicLitres;
}

double highestMeterFlow(const SimSettings& s) {
    return std::max(s.lineFlow[0] + s.lineFlow[1] + s.lineFlow[2], s.leakFlow);
}

}  // namespace sim
