// Virtual time: a delay advances the clock at once, stepping everything that
// changes with time (the bench model, key scripts, serial lines) up to the
// target. Paced, it follows the wall clock times a speed factor instead, for
// the interactive simulated bench.
#pragma once
#include "platform/platform.h"

#include <cstdint>
#include <stdexcept>
#include <vector>

namespace platform {

// Thrown when virtual time passes the limit a test set: a loop that waits for
// something that never comes fails the test instead of hanging it.
struct VirtualTimeLimit : std::runtime_error {
    using std::runtime_error::runtime_error;
};

class VirtualClock : public ClockBackend {
public:
    explicit VirtualClock(WallClock start = defaultStart());
    static WallClock defaultStart();  // a Tuesday, 09:00:00
    void setStart(WallClock start) { start_ = start; }  // the wall clock at virtual time 0

    void addSource(TimeSource* source);
    void removeSource(TimeSource* source);
    void setLimitUs(std::int64_t limitUs) { limitUs_ = limitUs; }
    // speed 0: pure virtual time; speed > 0: paced against the wall clock
    // (the real clock; tests give a clock of their own).
    void setPacing(double speed, ClockBackend* wall);

    std::int64_t nowUs() override { return nowUs_; }
    void waitUntil(std::int64_t targetUs, bool wakeOnInput) override;
    WallClock wallClock() override;
    void keepInStep(bool on) override;

    // Moves time forward, stepping the sources (tests may call it directly).
    void advanceTo(std::int64_t targetUs);

    // How far ahead of the wall clock paced time may run before a wait sleeps.
    static constexpr std::int64_t paceLeadUs = 100000;

private:
    std::int64_t nextEvent() const;
    std::int64_t nextWake() const;
    std::int64_t wallAt(std::int64_t virtualUs) const;  // rounded up
    std::int64_t virtualAt(std::int64_t wallUs) const;  // rounded down
    std::vector<TimeSource*> sources_;
    std::int64_t nowUs_ = 0;
    std::int64_t limitUs_ = never;
    WallClock start_;
    double speed_ = 0;
    ClockBackend* wall_ = nullptr;
    std::int64_t wallOriginUs_ = 0;
    bool inStep_ = false;
};

}  // namespace platform
