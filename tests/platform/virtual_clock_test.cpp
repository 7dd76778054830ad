/*
 * Runs the platform's time and key functions on simulated time. A delay or a wait for a key moves
 * the clock forward, stepping the registered sources on the way. Keys are scripted in
 * microseconds, and the limit given in seconds ends a wait that nothing answers.
 */
#include "support/sim_platform.h"

#include <gtest/gtest.h>

using namespace platform;

namespace {
// Counts the steps it is given and wants one every 10 ms.
struct Ticker : TimeSource {
    std::int64_t lastUs = 0;
    int steps = 0;
    // Always later than now, so that time moves on: 0 gives 10000, and 10000 gives 20000.
    std::int64_t nextEventUs(std::int64_t now) override { return now - now % 10000 + 10000; }
    void advanceTo(std::int64_t us) override {
        lastUs = us;
        ++steps;
    }
};
}  // namespace

TEST(VirtualClock, DelaysStepTheSourcesUpToTheTargetAtOnce) {
    SimPlatform sim;
    Ticker ticker;
    sim.clock.addSource(&ticker);
    delayMs(60000);
    EXPECT_EQ(nowUs(), 60000000);
    EXPECT_EQ(ticker.lastUs, 60000000);
    EXPECT_EQ(ticker.steps, 6000);
    // ticker is destroyed before sim, so the clock must let go of its pointer first.
    sim.clock.removeSource(&ticker);
}

TEST(VirtualClock, AWaitForAKeyThatNeverComesFailsAtTheLimit) {
    SimPlatform sim(5.0);
    EXPECT_THROW(readKey(), VirtualTimeLimit);
    EXPECT_LE(nowUs(), 5000000);
}

TEST(VirtualClock, ScriptedKeysArriveAtTheirTime) {
    SimPlatform sim;
    sim.keyboard.type("A", 2500000);
    sim.keyboard.type(keys::f(1), 3000000);
    EXPECT_FALSE(keyPressed());
    EXPECT_EQ(readKey(), 'A');
    EXPECT_EQ(nowUs(), 2500000);  // the wait ended when the key came, not later
    EXPECT_EQ(readKey(), 0);
    EXPECT_EQ(readKey(), 59);
    EXPECT_EQ(nowUs(), 3000000);
}

TEST(VirtualClock, WallClockFollowsVirtualTimeAcrossMidnight) {
    WallClock start = VirtualClock::defaultStart();
    start.hour = 23;
    start.minute = 59;
    start.second = 59;
    VirtualClock clock(start);
    // 23:59:59 plus 1.5 s is 00:00:00.50 on the next day.
    clock.advanceTo(1500000);
    WallClock w = clock.wallClock();
    EXPECT_EQ(w.day, start.day + 1);
    EXPECT_EQ(w.hour, 0);
    EXPECT_EQ(w.second, 0);
    EXPECT_EQ(w.hundredths, 50);
}
