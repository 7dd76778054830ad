#include "sim/virtual_clock.h"

#include <algorithm>
#include <cmath>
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

void VirtualClock::setPacing(double speed, ClockBackend* wall) {
    speed_ = speed;
    wall_ = wall;
    if (wall_ && speed_ > 0) wallOriginUs_ = wall_->nowUs() - static_cast<std::int64_t>(static_cast<double>(nowUs_) / speed_);
}

std::int64_t VirtualClock::nextEvent() const {
    std::int64_t next = never;
    for (TimeSource* s : sources_) next = std::min(next, s->nextEventUs(nowUs_));
    return next;
}

std::int64_t VirtualClock::nextWake() const {
    std::int64_t next = never;
    for (TimeSource* s : sources_) next = std::min(next, s->nextWakeUs(nowUs_));
    return next;
}

void VirtualClock::advanceTo(std::int64_t targetUs) {
    if (targetUs <= nowUs_) return;
    if (targetUs > limitUs_) {
        throw VirtualTimeLimit("virtual time limit of " + std::to_string(limitUs_ / 1000000) +
                               " s reached");
    }
    // Step event by event so that every source sees the others' changes in order.
    while (nowUs_ < targetUs) {
        std::int64_t step = std::min(targetUs, std::max(nowUs_ + 1, nextEvent()));
        for (TimeSource* s : sources_) s->advanceTo(step);
        nowUs_ = step;
    }
}

std::int64_t VirtualClock::wallAt(std::int64_t virtualUs) const {
    return wallOriginUs_ + static_cast<std::int64_t>(std::ceil(static_cast<double>(virtualUs) / speed_));
}

std::int64_t VirtualClock::virtualAt(std::int64_t wallUs) const {
    return static_cast<std::int64_t>(std::floor(static_cast<double>(wallUs - wallOriginUs_) * speed_));
}

void VirtualClock::waitUntil(std::int64_t targetUs, bool wakeOnInput) {
    const bool paced = speed_ > 0 && wall_;
    if (wakeOnInput) {
        // Every wake-up costs the interactive bench real processor time, so
        // paced it wakes at the end of a burst of serial bytes rather than at
        // each byte (the bytes still arrive at their own times); a burst that
        // runs past this wait's end is looked at from its first byte, as an
        // unpaced wait would.
        std::int64_t wake = paced ? nextWake() : nextEvent();
        if (paced && wake > targetUs) wake = nextEvent();
        targetUs = std::min(targetUs, std::max(nowUs_ + 1, wake));
    }
    if (targetUs <= nowUs_) return;
    if (paced) {
        // A wait that would end within paceLeadUs of wall time is not slept:
        // virtual time runs that little ahead, and the next longer wait sleeps
        // it off, since every wait sleeps to its target's own wall time. On the
        // simulated bench a module exchange is three short waits (the command
        // on the line, the answer, the pause after it); slept one by one they
        // cost the interactive bench more processor time than all its other
        // work. Nobody sees a value or a key a tenth of a second early on the
        // virtual clock; keys and signals still end a sleep at once.
        if (!inStep_ && wallAt(targetUs) - wall_->nowUs() <= paceLeadUs) {
            advanceTo(targetUs);
            return;
        }
        // Paced: sleep on the wall clock until the wall time of the target, or
        // until input may have come; virtual time follows the wall clock. The
        // wall target is rounded up, so a wall clock that reached it has
        // reached the target (rounded down, the caller would find the target
        // not reached and wait again at once, a spin).
        const std::int64_t wallTarget = wallAt(targetUs);
        wall_->waitUntil(wallTarget, wakeOnInput);
        const std::int64_t wallNow = wall_->nowUs();
        const std::int64_t reached = wallNow >= wallTarget ? targetUs : virtualAt(wallNow);
        advanceTo(std::clamp(reached, nowUs_, targetUs));
        return;
    }
    advanceTo(targetUs);
}

void VirtualClock::keepInStep(bool on) {
    // Coming into step sleeps off what time ran ahead, so that a tone starts
    // at its own moment on the wall clock.
    if (on && !inStep_ && speed_ > 0 && wall_) {
        const std::int64_t wallTarget = wallAt(nowUs_);
        while (wall_->nowUs() < wallTarget) wall_->waitUntil(wallTarget, false);
    }
    inStep_ = on;
}

WallClock VirtualClock::wallClock() {
    std::tm tm{};
    tm.tm_year = start_.year - 1900;
    tm.tm_mon = start_.month - 1;
    tm.tm_mday = start_.day;
    tm.tm_hour = start_.hour;
    tm.tm_min = start_.minute;
    tm.tm_sec = start_.second;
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
