// Runs test probes at given virtual times while the program waits, so that a
// test can look at a box or a count that the program later takes away.
#pragma once
#include "platform/platform.h"
#include "platform/sim/virtual_clock.h"

#include <cstdint>
#include <functional>
#include <map>

class ScreenTimeline : public platform::TimeSource {
public:
    explicit ScreenTimeline(platform::VirtualClock& clock) : clock_(clock) { clock_.addSource(this); }
    ~ScreenTimeline() override { clock_.removeSource(this); }
    ScreenTimeline(const ScreenTimeline&) = delete;
    ScreenTimeline& operator=(const ScreenTimeline&) = delete;

    // The probe sees the screen as the program left it before that instant.
    void at(std::int64_t us, std::function<void()> probe) { probes_.emplace(us, std::move(probe)); }

    std::int64_t nextEventUs(std::int64_t nowUs) override {
        auto it = probes_.upper_bound(nowUs);
        return it == probes_.end() ? platform::never : it->first;
    }
    void advanceTo(std::int64_t us) override {
        while (!probes_.empty() && probes_.begin()->first <= us) {
            auto probe = std::move(probes_.begin()->second);
            probes_.erase(probes_.begin());
            probe();
        }
    }

private:
    platform::VirtualClock& clock_;
    std::multimap<std::int64_t, std::function<void()>> probes_;
};
