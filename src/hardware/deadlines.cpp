#include "hardware/deadlines.h"

double clockMsAt(const platform::WallClock& w) {
    // Only the day of the month enters: milliseconds from day 0 of the month.
    return w.day * 86400000.0 + w.hour * 3600000.0 + w.minute * 60000.0 + w.second * 1000.0 +
           w.hundredths * 10.0;
}

double clockMs() { return clockMsAt(platform::wallClock()); }

// Deadlines are kept on the platform's monotonic clock (virtual in tests),
// not on clockMs: the calendar form falls back at midnight's date reading
// race and at every change of month, and a wait set just before would then
// hang for weeks.
void setDeadline(Deadline& deadline, std::int32_t ms) { deadline = platform::nowMs() + ms; }

bool deadlineExpired(Deadline deadline) { return platform::nowMs() - deadline >= 0; }

std::int64_t runClockSeconds() { return platform::nowUs() / 1000000; }

std::uint16_t secondsSince(std::int64_t start) {
    std::int64_t s = runClockSeconds() - start;
    if (s < 0) s = 0;
    if (s > 65535) s = 65535;
    return static_cast<std::uint16_t>(s);
}
