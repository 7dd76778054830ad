// The millisecond clock of the serial waits. clockMs is the calendar form
// (milliseconds from the start of the month); deadlines run on the
// platform's monotonic (or virtual) clock so that no wait can hang across
// midnight or a change of month.
#pragma once
#include "platform/platform.h"

#include <cstdint>

using Deadline = double;

double clockMs();
double clockMsAt(const platform::WallClock& w);
void setDeadline(Deadline& deadline, std::int32_t ms);
bool deadlineExpired(Deadline deadline);

// The clock of the test runs: whole seconds on the monotonic clock, not the
// time of day, so that a run that crosses midnight (when the time of day
// falls back to 0) neither ends early nor runs past its time limit.
std::int64_t runClockSeconds();
// Seconds since a runClockSeconds value, held to the 16 bits of the runs'
// elapsed times (0..65535).
std::uint16_t secondsSince(std::int64_t start);
