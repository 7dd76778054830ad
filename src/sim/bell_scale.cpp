/*
 * Converts litres to encoder counts and back by summing whole 50-litre segments, then
 * interpolating in the one reached.
 */
#include "sim/bell_scale.h"

#include <cmath>

namespace sim {

double BellScale::countsAt(double litres) const {
    if (litres < 0) return litres * slopes[0];
    double counts = 0;
    for (int j = 0; j < 10; ++j) {
        const double start = calibrationStepLitres * j;
        // With slopes 1000 and 1010, 70 L gives 50000 + 20 * 1010 = 70200.
        if (litres < start + calibrationStepLitres || j == 9) return counts + (litres - start) * slopes[j];
        counts += calibrationStepLitres * slopes[j];
    }
    return counts;
}

// Slopes must be positive: they divide here.
double BellScale::litresAt(double counts) const {
    if (counts < 0) return counts / slopes[0];
    double base = 0;
    for (int j = 0; j < 10; ++j) {
        const double span = calibrationStepLitres * slopes[j];
        if (counts < base + span || j == 9) return calibrationStepLitres * j + (counts - base) / slopes[j];
        base += span;
    }
    return 0;
}

}  // namespace sim
