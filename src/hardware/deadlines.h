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
