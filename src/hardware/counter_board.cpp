#include "hardware/counter_board.h"

#include "platform/platform.h"
#include "platform/text_number.h"

#include <cmath>

namespace {

constexpr double bellVolumeLimit = 550.0;
constexpr double flowRateLimit = 50000.0;

double position(const BenchState& bench, int k) { return textToReal(bench.positionText[k].str()); }
double pulses(const BenchState& bench, int k) { return textToReal(bench.pulsesText[k].str()); }

// The line through points a and b of the table, at count x; 0 when the two
// points have the same count (a table that was never calibrated).
double alongSegment(const BenchState& bench, int a, int b, double x) {
    double na = pulses(bench, a), nb = pulses(bench, b);
    if (nb == na) return 0;
    double pa = position(bench, a), pb = position(bench, b);
    return pa + (x - na) * (pb - pa) / (nb - na);
}

double finiteOrZero(double v) { return std::isfinite(v) ? v : 0; }

}  // namespace

void initCounterBoard() {
    for (const BoardWrite& w : boardProgramming) {
        platform::outb(w.port, w.value);
        platform::delayMs(100);
    }
}

void resetCounterBoard() {
    platform::outb(boardPort::reset1, boardValue::resetPulse);
    platform::delayMs(200);
    platform::outb(boardPort::reset1, boardValue::resetEnd);
    platform::outb(boardPort::reset2, boardValue::resetPulse);
    platform::delayMs(200);
    platform::outb(boardPort::reset2, boardValue::resetEnd);
}

std::int32_t readCounter24(std::uint16_t base) {
    std::int32_t high = platform::inb(static_cast<std::uint16_t>(base + 2));
    std::int32_t middle = platform::inb(static_cast<std::uint16_t>(base + 1));
    std::int32_t low = platform::inb(base);
    return 65536 * high + 256 * middle + low;
}

double bellCountToLitres(const BenchState& bench, std::int32_t x) {
    const double count = x;
    if (x < 0) {
        // Below the zero point: the line through zero with the slope of the
        // first segment.
        double n1 = pulses(bench, 1), n2 = pulses(bench, 2);
        if (n2 == n1) return 0;
        return finiteOrZero(count * (position(bench, 2) - position(bench, 1)) / (n2 - n1));
    }
    int idx = 0;
    for (int k = 1; k <= 11; ++k) {
        if (count < pulses(bench, k)) break;
        idx = k;
    }
    // Below the first point the first segment's line goes on; at or beyond
    // the last point the line through points 10 and 11 goes on.
    if (idx == 0) return finiteOrZero(alongSegment(bench, 1, 2, count));
    if (idx == 11) return finiteOrZero(alongSegment(bench, 10, 11, count));
    return finiteOrZero(alongSegment(bench, idx, idx + 1, count));
}

void readBellVolume(const BenchState& bench, double& volume) {
    volume = bellCountToLitres(bench, readCounter24(boardPort::bellCounter) - counterZero);
    if (volume > bellVolumeLimit) volume = 0;
}

bool flowGateAfterOpening(std::int64_t lineOpenedUs) {
    return platform::nowUs() - lineOpenedUs >= 2 * flowGateSeconds * 1'000'000LL;
}

void readFlowRate(const BenchState& bench, double& flow) {
    double n1 = pulses(bench, 1), n11 = pulses(bench, 11);
    double litresPerPulse = n11 == n1 ? 0 : (position(bench, 11) - position(bench, 1)) / (n11 - n1);
    std::int32_t c = readCounter24(boardPort::flowCounter);
    flow = finiteOrZero(c * litresPerPulse / flowGateSeconds * 3600.0);
    if (flow > flowRateLimit) flow = 0;
    if (flow < 0) flow = 0;
}
