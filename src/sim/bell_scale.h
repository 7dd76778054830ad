// The bell's position scale: the count of the bell's position encoder from
// its zero mark as a function of the litres delivered. About 1000 counts per
// litre, with a slope of its own in each 50-litre segment, so that the
// eleven-point calibration table matters and interpolation in it is exact.
// Below the zero mark the first segment's slope continues, beyond 500 L the
// last one's.
#pragma once
#include <array>
#include <cstdint>

#include "wiring/bench_wiring.h"

namespace sim {

constexpr double calibrationStepLitres = 50;

struct BellScale {
    std::array<double, 10> slopes{};  // counts per litre, segments 0-50, 50-100, ... 450-500

    double countsAt(double litres) const;   // exact, fractional
    double litresAt(double counts) const;   // inverse of countsAt
    // Count at calibration point k = 1..11 (litres 50 * (k - 1)).
    double pointCounts(int k) const { return countsAt(calibrationStepLitres * (k - 1)); }
};

}  // namespace sim
