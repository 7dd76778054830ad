#include "autotest/pulse_counting.h"

#include "autotest/run_volumes.h"

#include <cmath>

namespace {

constexpr int maxRestarts = 3;

// Pulses the change from c.previousValue to value stands for; 0 when that is
// no whole number.
long pulsesInChange(const BenchState& bench, const AutomaticTestRun& run, const MeterCount& c, std::uint32_t value,
                    double bellAdvance) {
    const double nominal = run.meterConstant;
    // Two pulses lie at least one pulse's bell volume apart; a meter that
    // gives its pulses in less than half its constant is no meter of this
    // test data. So with less bell travel than that, one change is one pulse.
    const double change = bellVolumeBetween(bench, c.previousValue, value);
    if (bellAdvance < nominal / 2) return change >= nominal / 2 ? 1 : 0;
    const double perPulse = c.litresPerPulse > 0 ? c.litresPerPulse : nominal;
    const double pulses = change / perPulse;
    const long n = std::lround(pulses);
    if (n < 1 || n > maxPulsesPerChange || std::fabs(pulses - static_cast<double>(n)) > pulseTolerance) return 0;
    return n;
}

}  // namespace

void countMeterChange(const BenchState& bench, AutomaticTestRun& run, int m, std::uint32_t value, double bellAdvance) {
    MeterCount& c = run.meter[m];
    if (value == c.previousValue) return;
    if (!c.counting) {
        // The first change starts the count, whatever it stands for.
        c.firstValue = value;
        c.counting = true;
        if (c.remainingPulses != 0) --c.remainingPulses;
    } else if (c.remainingPulses != 0 && !c.pulsesUnclear) {
        const long n = pulsesInChange(bench, run, c, value, bellAdvance);
        if (n == 0 && c.countedPulses == 0 && c.restarts < maxRestarts && bellAdvance >= run.meterConstant / 2) {
            // Nothing counted yet, and the meter constant alone could not
            // judge the change: the count starts again from here.
            c.firstValue = value;
            ++c.restarts;
        } else if (n == 0) {
            c.pulsesUnclear = true;
        } else {
            c.countedPulses += n;
            const long left = run.testPulses - c.countedPulses;
            c.remainingPulses = static_cast<std::uint16_t>(left > 0 ? left : 0);
            if (left <= 0) {
                c.lastValue = value;
                c.extraPulses = -left;
            }
            c.litresPerPulse = bellVolumeBetween(bench, c.firstValue, value) / static_cast<double>(c.countedPulses);
        }
    }
    c.previousValue = value;
}

double registeredVolume(const AutomaticTestRun& run, int m) {
    const long extra = run.meter[m].extraPulses;
    return extra == 0 ? run.realTestVolume : run.realTestVolume + static_cast<double>(extra) * run.meterConstant;
}

double expectedPulseRate(const AutomaticTestRun& run) {
    return run.meterConstant > 0 ? run.flowRate / 3600.0 / run.meterConstant : 0.0;
}
