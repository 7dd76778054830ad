/*
 * Keeps a simulated time in microseconds that moves only through advanceTo, which carries the
 * registered sources along. waitUntil either jumps straight to its target or, when paced, sleeps
 * on the real clock and then catches up. wallClock turns the elapsed time into a date counted from
 * the start.
 */
#include "platform/sim/virtual_clock.h"

#include "platform/linux/real_clock.h"

#include <algorithm>
#include <ctime>
#include <string>

namespace platform {

VirtualClock::VirtualClock(WallClock start) : start_(start) {}

WallClock VirtualClock::defaultStart() {
    WallClock w;
    w.year = 2026;
    w.month = 12;
    w.day = 22;
    w.dayOfWeek = 2;
    w.hour = 9;
    return w;
}

void VirtualClock::addSource(TimeSource* source) { sources_.push_back(source); }
void VirtualClock::removeSource(TimeSource* source) {
    sources_.erase(std::remove(sources_.begin(), sources_.end(), source), sources_.end());
}

void VirtualClock::setPacing(double speed, RealClock* wall) {
    speed_ = speed;
    wall_ = wall;
    // The origin is the wall time at which virtual time 0 would have fallen at this speed: at 10 s
    // virtual and speed 2 it lies 5 s back. The speed divides here, so it must not be 0 when a
    // wall clock is given.
    if (wall_) wallOriginUs_ = wall_->nowUs() - static_cast<std::int64_t>(static_cast<double>(nowUs_) / speed_);
}

std::int64_t VirtualClock::nextEvent() const {
    std::int64_t next = never;
    for (TimeSource* s : sources_) next = std::min(next, s->nextEventUs(nowUs_));
    return next;
}

void VirtualClock::advanceTo(std::int64_t targetUs) {
    if (targetUs <= nowUs_) return;
    // Tested before the loop, so a refused target moves no source.
    if (targetUs > limitUs_) {
        throw VirtualTimeLimit("virtual time limit of " + std::to_string(limitUs_ / 1000000) +
                               " s reached");
    }
    // Step event by event so that every source sees the others' changes in order.
    while (nowUs_ < targetUs) {
        // At least 1 us per step, so a source whose event is already due cannot stall the loop.
        // From 100 to 1000 with an event at 250, it steps to 250 and asks again.
        std::int64_t step = std::min(targetUs, std::max(nowUs_ + 1, nextEvent()));
        for (TimeSource* s : sources_) s->advanceTo(step);
        nowUs_ = step;
    }
}

void VirtualClock::waitUntil(std::int64_t targetUs, bool wakeOnInput) {
    if (wakeOnInput) targetUs = std::min(targetUs, std::max(nowUs_ + 1, nextEvent()));
    if (speed_ > 0 && wall_) {
        // Paced: sleep on the real clock until the wall time that matches the
        // target, or until input arrives; virtual time follows the wall clock.
        std::int64_t wallTarget = wallOriginUs_ + static_cast<std::int64_t>(static_cast<double>(targetUs) / speed_);
        wall_->waitUntil(wallTarget, wakeOnInput);
        // Input may end the sleep early, so the time reached is measured: 3 s of wall time at
        // speed 2 gives 6 s.
        std::int64_t reached = static_cast<std::int64_t>(static_cast<double>(wall_->nowUs() - wallOriginUs_) * speed_);
        advanceTo(std::clamp(reached, nowUs_, targetUs));
        if (!wakeOnInput && nowUs_ < targetUs && reached >= targetUs) advanceTo(targetUs);
        return;
    }
    advanceTo(targetUs);
}

WallClock VirtualClock::wallClock() {
    std::tm tm{};
    tm.tm_year = start_.year - 1900;
    tm.tm_mon = start_.month - 1;
    tm.tm_mday = start_.day;
    tm.tm_hour = start_.hour;
    tm.tm_min = start_.minute;
    tm.tm_sec = start_.second;
    // Hundredths carry into seconds: 700000 us after a start at 50 hundredths makes 120, one
    // second and 20 hundredths.
    std::int64_t totalCs = nowUs_ / 10000 + start_.hundredths;
    tm.tm_sec += static_cast<int>(totalCs / 100);
    timegm(&tm);  // normalises the fields
    WallClock w;
    w.year = tm.tm_year + 1900;
    w.month = tm.tm_mon + 1;
    w.day = tm.tm_mday;
    w.dayOfWeek = tm.tm_wday;
    w.hour = tm.tm_hour;
    w.minute = tm.tm_min;
    w.second = tm.tm_sec;
    w.hundredths = static_cast<int>(totalCs % 100);
    return w;
}

}  // namespace platform
