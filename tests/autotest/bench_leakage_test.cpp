// The leakage test (F7) on the simulated bench: the leakage volume against
// the simulated leak, F1 during the stabilisation, a test time of 0 or
// less, a test across midnight, and the box that stays with the result.
#include "autotest/bench_leakage.h"

#include "autotest/auto_bench.h"
#include "platform/console.h"
#include "platform/text_number.h"
#include "shell/menu_bench.h"
#include "shell/screen_timeline.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

using namespace platform;

namespace {

std::int64_t us(double seconds) { return static_cast<std::int64_t>(seconds * 1e6); }
constexpr double stabilised = 15.0;  // 75 passes of 200 ms, without the key checks

sim::SimSettings leakingBench(double leakLitresPerHour) {
    sim::SimSettings s = quietBench();
    s.leakFlow = leakLitresPerHour;
    s.startLitres = 100;
    return s;
}

std::string fieldAt(int column, int line) {
    std::string text = textAt(column, line, 56 - column);
    return text.substr(0, text.find(' '));
}

double eventSeconds(MenuBench& b, const std::string& text) {
    const sim::SimEvent* e = b.firstEvent(text);
    return e ? static_cast<double>(e->us) / 1e6 : -1;
}

int countOf(MenuBench& b, const std::string& text) {
    int n = 0;
    for (const sim::SimEvent& e : b.model().events()) n += e.text == text;
    return n;
}

}  // namespace

TEST(LeakageTest, VolumeOfTheSimulatedLeakOverTheTypedTimeThenTheBoxWaitsForAKey) {
    const double leak = 7.2;  // l/h: 0.002 l a second
    MenuBench b(leakingBench(leak));
    const std::vector<std::uint8_t> before = screenBytes();
    bool stabilising = false, promptShown = false;
    std::string shownTime, shownVolume;
    int timeColour = -1, volumeColour = -1;
    ScreenTimeline timeline(b.sim->clock);
    timeline.at(us(1), [&] {
        stabilising = textAt(28, 14, 25) == "STABILIZING THE GASOMETER" && textAt(32, 11, 13) == "LEAKEAGE TEST" &&
                      textAt(25, 17, 10) == "<F1> ABORT" && fgAt(32, 11) == red && bgAt(30, 14) == (lightCyan & 7);
    });
    b.type("60\r", 16);
    timeline.at(us(90), [&] {
        shownTime = fieldAt(49, 14);
        shownVolume = fieldAt(49, 15);
        timeColour = fgAt(49, 14);
        volumeColour = fgAt(49, 15);
        promptShown = textAt(30, 16, 20) == "PRESS A KEY TO CLOSE" && textAt(25, 13, 24) == "TEST TIME(seg).........:";
    });
    b.type("x", 95);
    runLeakageTest(b.bench);

    EXPECT_TRUE(stabilising);
    EXPECT_TRUE(promptShown);
    EXPECT_EQ(shownTime, "60");
    EXPECT_EQ(timeColour, blue);
    EXPECT_EQ(volumeColour, yellow);
    // 60 s of the leak; the display rounds to 0.01 l, one bell count is
    // 0.001 l and the last reading may come up to half a second late.
    const double expected = leak / 3600.0 * 60.0;
    EXPECT_NEAR(textToReal(shownVolume), expected, 0.005 + 0.001 + leak / 3600.0 * 0.5) << shownVolume;
    // V2 opened once at the start, closed once at the end of the time, before
    // the key; the screen is back as it was.
    EXPECT_EQ(countOf(b, "V2 open"), 1);
    EXPECT_EQ(countOf(b, "V2 closed"), 1);
    EXPECT_LT(eventSeconds(b, "V2 open"), 0.1);
    EXPECT_GT(eventSeconds(b, "V2 closed"), 16 + 60);
    EXPECT_LT(eventSeconds(b, "V2 closed"), 16 + 61);
    EXPECT_GE(b.sim->seconds(), 95);
    EXPECT_EQ(screenBytes(), before);
    // kept for the series stored after it, as the box showed it
    EXPECT_EQ(b.bench.lastLeakageTest.seconds, 60);
    EXPECT_EQ(formatReal(b.bench.lastLeakageTest.litres, 0, 2), shownVolume);
    EXPECT_EQ(b.bench.lastLeakageTest.testedAtUtc.size(), 20u);
}

TEST(LeakageTest, F1InTheThirdSecondEndsItAfterTheWholeStabilisation) {
    MenuBench b(leakingBench(1.2));
    const std::vector<std::uint8_t> before = screenBytes();
    bool stillStabilising = false;
    ScreenTimeline timeline(b.sim->clock);
    b.type(keys::f(1) + "abc", 2.5);
    timeline.at(us(14.9), [&] { stillStabilising = textAt(28, 14, 25) == "STABILIZING THE GASOMETER"; });
    runLeakageTest(b.bench);
    EXPECT_TRUE(stillStabilising);
    EXPECT_GE(b.sim->seconds(), 15.0);
    EXPECT_LT(b.sim->seconds(), stabilised + 0.8);
    EXPECT_GE(eventSeconds(b, "V2 closed"), 15.0);
    EXPECT_EQ(screenBytes(), before);  // no time was asked, no key is waited for
    EXPECT_TRUE(b.bench.lastLeakageTest.testedAtUtc.empty()) << "an aborted test is no leakage test";
}

TEST(LeakageTest, ATestTimeOfZeroOrLessShowsOnePass) {
    for (const char* typed : {"0\r", "-5\r", "\r", "-\r"}) {
        MenuBench b(leakingBench(1.2));
        ScreenTimeline timeline(b.sim->clock);
        bool inTimedPhase = false;
        CellWatcher elapsedWrites(b.sim->clock, 49, 14, 3, [&] { return inTimedPhase; });
        b.type(typed, 16);
        timeline.at(us(16.001), [&] { inTimedPhase = true; });
        b.type("x", 21);
        runLeakageTest(b.bench);
        std::vector<std::string> written;  // leaving out the blanks that cleared the message
        for (const CellWatcher::Sighting& w : elapsedWrites.sightings)
            if (w.text.find_first_not_of(' ') != std::string::npos) written.push_back(w.text);
        EXPECT_EQ(written, std::vector<std::string>{"0"}) << typed;
        EXPECT_LT(eventSeconds(b, "V2 closed"), 17.0) << typed;
    }
}

TEST(LeakageTest, ATestAcrossMidnightRunsItsTime) {
    MenuBench b(leakingBench(1.2));
    WallClock late;
    late.year = 2026;
    late.month = 12;
    late.day = 22;
    late.hour = 23;
    late.minute = 59;
    late.second = 40;
    b.sim->clock.setStart(late);
    b.type("30\r", 16);  // the time starts at 23:59:56 and ends after midnight
    std::string shownTime;
    ScreenTimeline timeline(b.sim->clock);
    timeline.at(us(60), [&] { shownTime = fieldAt(49, 14); });
    b.type("x", 61);
    runLeakageTest(b.bench);
    EXPECT_EQ(shownTime, "30");
    EXPECT_NEAR(eventSeconds(b, "V2 closed"), 16 + 30, 1.0);
}

// The bell reaching its minimum level in the timed phase: the bell cannot go
// on delivering what leaks, so the test stops there with V2 closed, and the
// box keeps the time and volume measured up to then beside the reason.
TEST(LeakageTest, TheBellAtItsMinimumLevelStopsTheTimedPhase) {
    const struct {
        const char* name;
        double startLitres;
        bool inputAtMinimum;  // the minimum-level input reports it wherever the bell is
        double stopsAfter;    // seconds of the timed phase
    } cases[] = {{"reached after 84 s", 501.0, false, 84}, {"already there", 100.0, true, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        sim::SimSettings s = leakingBench(36);  // 0.01 l a second
        s.startLitres = c.startLitres;
        s.bellAtMinimum = c.inputAtMinimum;
        MenuBench b(s);
        const std::vector<std::uint8_t> before = screenBytes();
        b.type("200\r", 16);
        std::string stop, shownTime, shownVolume;
        int stopColour = -1;
        bool prompt = false;
        double promptAt = -1;
        ScreenWatch watch(b.sim->clock, [] { return textAt(30, 16, 20) == "PRESS A KEY TO CLOSE"; }, [&] {
            prompt = true;
            promptAt = b.sim->seconds();
            stop = textAt(26, 12, 29);
            stopColour = fgAt(26, 12);
            shownTime = fieldAt(49, 14);
            shownVolume = fieldAt(49, 15);
            b.sim->keyboard.type("x", b.nowUs() + 1000000);
        });
        runLeakageTest(b.bench);
        ASSERT_TRUE(prompt);
        EXPECT_EQ(stop, "TEST STOPPED: BELL AT MINIMUM");
        EXPECT_EQ(stopColour, red);
        EXPECT_NEAR(textToReal(shownTime), c.stopsAfter, 1.0) << shownTime;
        EXPECT_NEAR(textToReal(shownVolume), 36 / 3600.0 * c.stopsAfter, 0.015) << shownVolume;
        // V2 closed within a pass of the minimum, long before the 200 s.
        const double minimumAt = c.inputAtMinimum ? 16 : eventSeconds(b, "bell at minimum level");
        ASSERT_GT(minimumAt, 0);
        EXPECT_GT(eventSeconds(b, "V2 closed"), minimumAt);
        EXPECT_LT(eventSeconds(b, "V2 closed"), minimumAt + 1.0);
        EXPECT_LT(promptAt, minimumAt + 1.5);
        EXPECT_EQ(countOf(b, "V2 closed"), 1);
        EXPECT_FALSE(b.model().valveOpen(Valve::V2));
        EXPECT_EQ(screenBytes(), before);
    }
}
