// The UTC time the records keep, from a local wall-clock reading: the two
// passes of the autumn hour of a daylight-saving change (01:30 local at +2 h,
// then again at +1 h) give two different UTC times, and a clock without an
// offset is taken as the machine's local time.
#include "platform/linux/real_clock.h"
#include "platform/platform.h"

#include <gtest/gtest.h>

#include <cstdlib>

TEST(UtcStamp, TheAutumnHourTwiceGivesTwoUtcTimes) {
    platform::WallClock w;
    w.year = 2026, w.month = 10, w.day = 25, w.hour = 2, w.minute = 30, w.second = 5;
    w.offsetKnown = true;
    struct Case {
        long offset;
        const char* utc;
    };
    for (const Case& c : {Case{7200, "2026-10-25T00:30:05Z"}, Case{3600, "2026-10-25T01:30:05Z"},
                          Case{0, "2026-10-25T02:30:05Z"}, Case{-5 * 3600, "2026-10-25T07:30:05Z"}}) {
        w.utcOffsetSeconds = c.offset;
        EXPECT_EQ(platform::utcStampOf(w), c.utc) << c.offset;
    }
}

TEST(UtcStamp, TheRealClockGivesItsOffset) {
    const char* before = std::getenv("TZ");
    const std::string saved = before ? before : "";
    ::setenv("TZ", "Europe/Madrid", 1);
    ::tzset();
    platform::RealClock clock;
    const platform::WallClock w = clock.wallClock();
    EXPECT_TRUE(w.offsetKnown);
    EXPECT_TRUE(w.utcOffsetSeconds == 3600 || w.utcOffsetSeconds == 7200) << w.utcOffsetSeconds;
    if (before) ::setenv("TZ", saved.c_str(), 1);
    else ::unsetenv("TZ");
    ::tzset();
}
