// Real time: the monotonic clock for waits and elapsed times, the wall clock
// for dates. Waiting blocks in poll() on the input descriptors and the
// signal pipe, with the time-out of the wait; it never spins.
#pragma once
#include "platform/platform.h"

namespace platform {

class RealClock : public ClockBackend {
public:
    RealClock();
    std::int64_t nowUs() override;
    void waitUntil(std::int64_t targetUs, bool wakeOnInput) override;
    WallClock wallClock() override;

private:
    std::int64_t originUs_;
};

}  // namespace platform
