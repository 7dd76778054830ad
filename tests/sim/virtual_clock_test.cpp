#include "support/sim_platform.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

using namespace platform;

namespace {
// Counts the steps it is given and wants one every 10 ms.
struct Ticker : TimeSource {
    std::int64_t lastUs = 0;
    int steps = 0;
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
    clock.advanceTo(1500000);
    WallClock w = clock.wallClock();
    EXPECT_EQ(w.day, start.day + 1);
    EXPECT_EQ(w.hour, 0);
    EXPECT_EQ(w.second, 0);
    EXPECT_EQ(w.hundredths, 50);
}

namespace {
// A wall clock for the paced mode: its waits move its time at once. Like a
// poll woken by a signal or by input, it may wake before the target
// (wakeFraction of the way there). A wait that finds its target already
// reached returns at once, as the real clock does; too many waits in a row
// are a spin and fail the test.
struct FakeWall : ClockBackend {
    std::int64_t now = 1000000;
    int waits = 0;
    double wakeFraction = 1.0;
    std::int64_t nowUs() override { return now; }
    void waitUntil(std::int64_t targetUs, bool) override {
        if (++waits > 10000) throw std::runtime_error("spinning on the wall clock");
        if (targetUs <= now) return;
        now += std::max<std::int64_t>(1, static_cast<std::int64_t>(static_cast<double>(targetUs - now) * wakeFraction));
    }
    WallClock wallClock() override { return {}; }
};
}  // namespace

TEST(VirtualClock, PacedDelayEndsAtItsTargetAfterItsWallTimeWithoutSpinning) {
    // Delays longer than the lead: one sleep each, ending at the target's wall time.
    for (double speed : {1.0, 3.0, 7.5, 20.0}) {
        for (long ms : {60L, 333L, 5000L}) {
            if (static_cast<double>(ms) * 1000 / speed <= VirtualClock::paceLeadUs) continue;
            SCOPED_TRACE(testing::Message() << "speed " << speed << ", " << ms << " ms");
            SimPlatform sim;
            FakeWall wall;
            sim.clock.setPacing(speed, &wall);
            delayMs(ms);
            EXPECT_EQ(nowUs(), ms * 1000);
            EXPECT_GE(static_cast<double>(wall.now - 1000000), static_cast<double>(ms) * 1000 / speed - 1);
            EXPECT_LE(static_cast<double>(wall.now - 1000000), static_cast<double>(ms) * 1000 / speed + 1);
            EXPECT_EQ(wall.waits, 1);
        }
    }
}

TEST(VirtualClock, PacedShortWaitsRunAheadOfTheWallByAtMostTheLeadAndSleepItOff) {
    // A module exchange on the simulated bench is a row of short waits; each
    // slept alone costs a wake-up. Paced time may run ahead of the wall clock
    // by the lead, never more, and a wait beyond it sleeps to its own target.
    for (double speed : {1.0, 20.0}) {
        SCOPED_TRACE(testing::Message() << "speed " << speed);
        SimPlatform sim;
        FakeWall wall;
        sim.clock.setPacing(speed, &wall);
        const double leadVirtualUs = static_cast<double>(VirtualClock::paceLeadUs) * speed;
        double widest = 0;
        for (int i = 0; i < 2000; ++i) {
            if (i % 2) delayMs(1); else idle(1);
            const double ahead = static_cast<double>(nowUs()) - static_cast<double>(wall.now - 1000000) * speed;
            widest = std::max(widest, ahead);
            ASSERT_LE(ahead, leadVirtualUs + speed) << "after wait " << i;
        }
        EXPECT_EQ(nowUs(), 2000000);
        EXPECT_GT(widest, leadVirtualUs / 2) << "short waits are not slept one by one";
        // One sleep per lead's worth of time, give or take one.
        const double sleeps = 2000000 / leadVirtualUs;
        EXPECT_LE(wall.waits, sleeps + 2);
        EXPECT_GE(wall.waits, sleeps - 2);
        delayMs(1000);
        EXPECT_EQ(static_cast<double>(wall.now - 1000000), std::ceil(3000000 / speed)) << "a long wait ends in step with the wall";
    }
}

TEST(VirtualClock, PacedToneSoundsForItsWholeLengthOnTheWallClock) {
    SimPlatform sim;
    FakeWall wall;
    sim.clock.setPacing(1.0, &wall);
    delayMs(10);
    delayMs(10);
    ASSERT_EQ(wall.now, 1000000) << "short delays ran ahead (the premise)";
    sound(800);
    EXPECT_EQ(wall.now - 1000000, 20000) << "the tone starts at its own wall time";
    delayMs(20);
    EXPECT_EQ(wall.now - 1000000, 40000) << "and lasts its 20 ms";
    noSound();
    delayMs(20);
    EXPECT_EQ(wall.now - 1000000, 40000) << "after the tone, short waits run ahead again";
    EXPECT_EQ(nowUs(), 60000);
}

TEST(VirtualClock, PacedDelayWokenEarlyWaitsOnAndIsNotCutShort) {
    SimPlatform sim;
    FakeWall wall;
    wall.wakeFraction = 0.5;
    sim.clock.setPacing(2.0, &wall);
    delayMs(400);
    EXPECT_EQ(nowUs(), 400000);
    EXPECT_GE(wall.now - 1000000, 200000 - VirtualClock::paceLeadUs) << "cut short by more than the lead";
    EXPECT_LT(wall.waits, 40);
}

TEST(VirtualClock, PacedIdleSleepsOnceForItsStepOrUntilTheNextEvent) {
    SimPlatform sim;
    FakeWall wall;
    sim.clock.setPacing(0.25, &wall);
    idle(50);
    EXPECT_EQ(nowUs(), 50000);
    EXPECT_EQ(wall.now - 1000000, 200000);
    EXPECT_EQ(wall.waits, 1);

    sim.keyboard.type("A", 150000);
    idle(150);
    EXPECT_EQ(nowUs(), 150000) << "the wait ends when the key is due";
    EXPECT_EQ(wall.waits, 2);
    EXPECT_EQ(readKey(), 'A');
}

TEST(VirtualClock, PacedClockStopsAtTheLimit) {
    SimPlatform sim(1.0);
    FakeWall wall;
    sim.clock.setPacing(5.0, &wall);
    EXPECT_THROW(delayMs(2000), VirtualTimeLimit);
    EXPECT_THROW(readKey(), VirtualTimeLimit);
}
