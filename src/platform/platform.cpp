/*
 * Passes the program's calls for keys, time, sound, serial lines and ports on to the backends of
 * one installed Platform. The waits and nowUs() use the clock without a null test, so install()
 * has to come before them. A wait computes an absolute target time, blocks in the clock backend
 * and then calls checkSignals(), which may throw SignalExit out of it. All state is in plain
 * globals without a lock.
 */
#include "platform/platform.h"

#include <algorithm>
#include <cstdio>
#include <ctime>

namespace platform {

namespace {
// A copy of the struct, but its pointers are borrowed: the devices must outlive their use here.
Platform thePlatform;
void (*theWaitCompanion)() = nullptr;
bool lookaheadValid = false;
std::uint8_t lookahead = 0;
std::vector<int> wakeFds;
std::vector<std::pair<int, std::function<void()>>> inputServices;
bool textTaken = false;
constexpr long keyWaitMs = 1000;

void present() {
    if (thePlatform.frontEnd) thePlatform.frontEnd->present();
}
}  // namespace

Platform& current() { return thePlatform; }

// The byte looked ahead came from the previous keyboard, so it is dropped.
void install(const Platform& p) {
    thePlatform = p;
    armLastHandler(p);
    lookaheadValid = false;
}

// ---- keyboard ----

bool keyWaiting() {
    // Testing for a key means taking it from the device, so the byte is kept in lookahead and
    // repeated calls take no second one.
    if (lookaheadValid) return true;
    if (thePlatform.keyboard && thePlatform.keyboard->take(lookahead)) lookaheadValid = true;
    return lookaheadValid;
}

void setWaitCompanion(void (*companion)()) { theWaitCompanion = companion; }

bool keyPressed() {
    if (keyWaiting()) return true;
    idle(1);
    return keyWaiting();
}

bool waitForKey(double maxMs) {
    if (theWaitCompanion) theWaitCompanion();
    // The target is fixed once, so a wake without a key does not lengthen the wait. Zero or a
    // negative maxMs gives one look and no blocking.
    const std::int64_t target = nowUs() + static_cast<std::int64_t>(std::max(0.0, maxMs) * 1000);
    while (!keyWaiting()) {
        if (nowUs() >= target) return false;
        present();
        if (thePlatform.keyboard) thePlatform.keyboard->pump();
        // pump() may have moved a key into the device's own queue, where it no longer wakes the
        // clock's wait; hence the second look before blocking.
        if (keyWaiting()) return true;
        thePlatform.clock->waitUntil(target, true);
        checkSignals();
    }
    return true;
}

std::uint8_t readKey() {
    // A blocking read: sleeps until input comes. A change of the terminal's
    // size ends the wait at once; it ends once a second all the same, for
    // the terminal's own checks.
    while (!waitForKey(keyWaitMs)) {
    }
    // Clearing the flag consumes the byte. An extended key takes two calls: 0, then its scan code.
    lookaheadValid = false;
    return lookahead;
}

void dropWaitingKeys() {
    lookaheadValid = false;
    std::uint8_t b;
    while (thePlatform.keyboard && thePlatform.keyboard->take(b)) {
    }
}

bool takesText() { return textTaken; }
// Restoring the earlier value lets editors nest: when an inner one ends, the outer one still takes
// text.
TakingText::TakingText() : before_(textTaken) { textTaken = true; }
TakingText::~TakingText() { textTaken = before_; }

// ---- clock ----

std::int64_t nowUs() { return thePlatform.clock->nowUs(); }
double nowMs() { return static_cast<double>(nowUs()) / 1000.0; }

void delayMs(long ms) {
    if (theWaitCompanion) theWaitCompanion();
    present();
    std::int64_t target = nowUs() + static_cast<std::int64_t>(std::max(0L, ms)) * 1000;
    while (nowUs() < target) {
        thePlatform.clock->waitUntil(target, false);
        checkSignals();
    }
    // Catches a signal even when ms is 0 or less and the loop never ran.
    checkSignals();
}

// Unlike delayMs(), runs no companion and no redraw, which could stretch a wait of microseconds.
void pauseUs(std::int64_t us) {
    const std::int64_t target = nowUs() + std::max<std::int64_t>(0, us);
    while (nowUs() < target) {
        thePlatform.clock->waitUntil(target, false);
        checkSignals();
    }
}

void idle(long maxMs) {
    if (theWaitCompanion) theWaitCompanion();
    present();
    if (thePlatform.keyboard) thePlatform.keyboard->pump();
    // A single wait without a loop: input may end it early, so callers test their own condition
    // again.
    thePlatform.clock->waitUntil(nowUs() + std::max(0L, maxMs) * 1000, true);
    checkSignals();
}

WallClock wallClock() { return thePlatform.clock->wallClock(); }

WallClock recordsWallClock() {
    ClockBackend* clock = thePlatform.recordsClock ? thePlatform.recordsClock : thePlatform.clock;
    return clock ? clock->wallClock() : WallClock{};
}

std::string recordsUtcStamp() {
    // The wall clock is local time; the records keep UTC.
    ClockBackend* clock = thePlatform.recordsClock ? thePlatform.recordsClock : thePlatform.clock;
    if (!clock) return {};  // no platform (a unit test of the bench's records alone)
    return utcStampOf(clock->wallClock());
}

std::int64_t utcSecondsOf(const WallClock& w) {
    std::tm local{};
    local.tm_year = w.year - 1900;
    local.tm_mon = w.month - 1;
    local.tm_mday = w.day;
    local.tm_hour = w.hour;
    local.tm_min = w.minute;
    local.tm_sec = w.second;
    local.tm_isdst = -1;
    // With its offset the local time says which of an autumn hour's two
    // passes it is; mktime alone would have to guess.
    return w.offsetKnown ? timegm(&local) - w.utcOffsetSeconds : std::mktime(&local);
}

std::string utcStampOf(const WallClock& w) {
    const std::time_t seconds = static_cast<std::time_t>(utcSecondsOf(w));
    std::tm utc{};
    gmtime_r(&seconds, &utc);
    // Six ints of at most 11 characters, 6 separators and the final zero make 73, so 80 holds even
    // absurd dates.
    char text[80];
    std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02dZ", utc.tm_year + 1900, utc.tm_mon + 1,
                  utc.tm_mday, utc.tm_hour, utc.tm_min, utc.tm_sec);
    return text;
}

bool onSimulatedBench() { return thePlatform.simulatedBench; }

// 13:05:10 gives 46800 + 300 + 10 = 47110. It falls from 86399 to 0 at midnight, so differences
// across it turn negative.
long timeOfDaySeconds() {
    WallClock w = wallClock();
    return w.hour * 3600L + w.minute * 60L + w.second;
}

// ---- speaker ----

void sound(int hz) {
    // In step before the tone starts, and released in noSound() only after it stops, so the whole
    // tone keeps wall-clock time.
    if (thePlatform.clock) thePlatform.clock->keepInStep(true);
    if (thePlatform.speaker) thePlatform.speaker->tone(hz);
}
void noSound() {
    if (thePlatform.speaker) thePlatform.speaker->off();
    if (thePlatform.clock) thePlatform.clock->keepInStep(false);
}

// ---- serial and ports ----

SerialDevice* serialDevice(std::uint16_t basePort) {
    if (basePort == 0x3F8) return thePlatform.com1;
    if (basePort == 0x2F8) return thePlatform.com2;
    return nullptr;
}

std::uint8_t inb(std::uint16_t port) { return thePlatform.ports ? thePlatform.ports->inb(port) : 0xFF; }
void outb(std::uint16_t port, std::uint8_t value) {
    if (thePlatform.ports) thePlatform.ports->outb(port, value);
}

// ---- wake descriptors ----

void addInputFd(int fd) {
    if (std::find(wakeFds.begin(), wakeFds.end(), fd) == wakeFds.end()) wakeFds.push_back(fd);
}
void addInputService(int fd, std::function<void()> service) {
    // Clears an earlier service first, since serviceInput() calls only the first match.
    removeInputFd(fd);
    addInputFd(fd);
    inputServices.emplace_back(fd, std::move(service));
}
void removeInputFd(int fd) {
    wakeFds.erase(std::remove(wakeFds.begin(), wakeFds.end(), fd), wakeFds.end());
    inputServices.erase(std::remove_if(inputServices.begin(), inputServices.end(),
                                       [fd](const auto& s) { return s.first == fd; }),
                        inputServices.end());
}
bool serviceInput(int fd) {
    for (const auto& s : inputServices)
        if (s.first == fd) {
            // A copy: the service may remove itself (a line that hung up).
            const std::function<void()> service = s.second;
            // The call may erase the entry s refers to, so the loop must not go on after it.
            service();
            return true;
        }
    return false;
}
// This is the live list: adding or removing a descriptor while walking it invalidates the
// iterators.
const std::vector<int>& inputFds() { return wakeFds; }

}  // namespace platform
