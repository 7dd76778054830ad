/*
 * Rounds first, then clamps; NaN fails the comparison and so becomes 0.
 */
#include "measurement/run_time_limit.h"

#include <cmath>

std::uint16_t testTimeLimit(double seconds) {
    double limit = std::round(seconds);
    if (!(limit >= 0)) limit = 0;
    if (limit > 65535) limit = 65535;
    return static_cast<std::uint16_t>(limit);
}
