// Runs test probes at given virtual times while the program waits, so that a
// test can look at a box or a count that the program later takes away.
#pragma once
#include "platform/console.h"
#include "platform/platform.h"
#include "sim/virtual_clock.h"

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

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

// Watches a few cells of one line while `active` holds and records every
// text the program writes there, with the time of the write, even when it
// writes the same text again: after each sighting the cells are marked with
// character 1 (the marks are left out of the texts).
class CellWatcher : public platform::TimeSource {
public:
    struct Sighting {
        std::int64_t us;
        std::string text;
    };
    CellWatcher(platform::VirtualClock& clock, int column, int line, int length, std::function<bool()> active)
        : clock_(clock), column_(column), line_(line), length_(length), active_(std::move(active)) {
        clock_.addSource(this);
    }
    ~CellWatcher() override { clock_.removeSource(this); }
    CellWatcher(const CellWatcher&) = delete;
    CellWatcher& operator=(const CellWatcher&) = delete;

    std::vector<Sighting> sightings;

    std::int64_t nextEventUs(std::int64_t) override { return platform::never; }
    void advanceTo(std::int64_t) override {
        if (!active_()) return;
        std::string text;
        bool written = false;
        for (int x = column_; x < column_ + length_; ++x) {
            std::uint8_t c = platform::video().character(x, line_);
            if (c == 1) continue;
            written = true;
            text.push_back(static_cast<char>(c));
        }
        if (!written) return;
        sightings.push_back({clock_.nowUs(), text});
        for (int x = column_; x < column_ + length_; ++x) platform::video().character(x, line_) = 1;
    }

private:
    platform::VirtualClock& clock_;
    int column_, line_, length_;
    std::function<bool()> active_;
};
