#include "platform/linux/real_clock.h"

#include <cerrno>
#include <ctime>
#include <poll.h>
#include <unistd.h>
#include <vector>

namespace platform {

namespace {
std::int64_t monotonicUs() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<std::int64_t>(ts.tv_sec) * 1000000 + ts.tv_nsec / 1000;
}
}  // namespace

RealClock::RealClock() : originUs_(monotonicUs()) {}

std::int64_t RealClock::nowUs() { return monotonicUs() - originUs_; }

void RealClock::waitUntil(std::int64_t targetUs, bool wakeOnInput) {
    std::int64_t remaining = targetUs - nowUs();
    if (remaining <= 0) return;
    std::vector<pollfd> fds;
    if (signalWakeFd() >= 0) fds.push_back({signalWakeFd(), POLLIN, 0});
    if (wakeOnInput)
        for (int fd : inputFds()) fds.push_back({fd, POLLIN, 0});
    timespec timeout{static_cast<time_t>(remaining / 1000000), static_cast<long>((remaining % 1000000) * 1000)};
    int n = ppoll(fds.data(), fds.size(), &timeout, nullptr);
    if (n <= 0) return;
    // The signal's own note is taken here (the caller looks for the signal
    // after the wait), and input that has a service of its own is handed to
    // it: either left unread would end every later wait at once.
    for (const pollfd& p : fds) {
        if (p.revents == 0) continue;
        if (p.fd == signalWakeFd()) {
            char drain[64];
            while (::read(p.fd, drain, sizeof drain) > 0) {
            }
            continue;
        }
        serviceInput(p.fd);
    }
}

WallClock RealClock::wallClock() {
    timespec ts{};
    clock_gettime(CLOCK_REALTIME, &ts);
    std::tm tm{};
    time_t seconds = ts.tv_sec;
    localtime_r(&seconds, &tm);
    WallClock w;
    w.year = tm.tm_year + 1900;
    w.month = tm.tm_mon + 1;
    w.day = tm.tm_mday;
    w.dayOfWeek = tm.tm_wday;
    w.hour = tm.tm_hour;
    w.minute = tm.tm_min;
    w.second = tm.tm_sec;
    w.hundredths = static_cast<int>(ts.tv_nsec / 10000000);
    w.offsetKnown = true;
    w.utcOffsetSeconds = tm.tm_gmtoff;
    return w;
}

}  // namespace platform
