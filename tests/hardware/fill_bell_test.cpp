// Filling the bell and the zero adjustment on the simulated bench.
#include "hardware/fill_bell.h"

#include "hardware/counter_board.h"
#include "platform/console.h"
#include "shell/menu_bench.h"
#include "shell/screen_timeline.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

using namespace platform;

namespace {

sim::SimSettings emptyBell() {
    sim::SimSettings s = quietBench();
    s.startLitres = 100;         // 104 litres below the full position
    s.startOffsetCounts = 5000;  // the bell counter not yet zero-adjusted
    return s;
}

// Something on the screen under the box, to see it come back.
void drawBackground() {
    textBackground(blue);
    clrScr();
    textColor(white);
    writeAt(20, 12, "THE SCREEN UNDER THE FILLING BOX");
}

// The stabilisation count at box (25, 4), while the box shows that line.
bool stabilisationShown() { return textAt(28, 13, 21) == " STABIL. TIME( 60s.):"; }

std::vector<std::string> counts(const CellWatcher& w) {
    std::vector<std::string> out;
    for (const auto& s : w.sightings)
        if (s.text.find_first_not_of(' ') != std::string::npos) out.push_back(s.text);
    return out;
}

double sec(std::int64_t us) { return static_cast<double>(us) / 1e6; }
double ms(std::int64_t us) { return static_cast<double>(us) / 1e3; }
double secondsBetween(const sim::SimEvent* a, const sim::SimEvent* b) { return sec(b->us - a->us); }

}  // namespace

TEST(FillBell, FromAnEmptyBellFillsSettlesAndAdjustsTheZero) {
    MenuBench b(emptyBell());
    ScreenTimeline timeline(b.sim->clock);
    CellWatcher count(b.sim->clock, 49, 13, 2, stabilisationShown);
    drawBackground();
    const auto before = screenBytes();
    ASSERT_EQ(b.model().countAt(0), static_cast<std::uint32_t>(counterZero + 5000));

    bool boxSeen = false;
    timeline.at(3'000'000, [&] {
        boxSeen = true;
        EXPECT_EQ(textAt(28, 11, 24), "FILLING UP THE GASOMETER");
        EXPECT_EQ(fgAt(28, 11), white);
        EXPECT_EQ(bgAt(28, 11), cyan);
        EXPECT_EQ(textAt(28, 13, 22), " AND ADJUSTING 0 SCALE");
        EXPECT_EQ(fgAt(29, 13), yellow);
        EXPECT_EQ(fgAt(25, 10), magenta);
        EXPECT_EQ(bgAt(56, 16), black);
    });
    fillBell(b.bench);
    EXPECT_TRUE(boxSeen);

    EXPECT_EQ(b.outputCommands(),
              (std::vector<std::string>{"#021601", "#021001", "#021000", "#021600", "#021501", "#020000"}));
    const sim::SimEvent* v7 = b.firstEvent("V7 open");
    const sim::SimEvent* v1 = b.firstEvent("V1 open");
    const sim::SimEvent* v1Closed = b.firstEvent("V1 closed");
    const sim::SimEvent* v7Closed = b.firstEvent("V7 closed");
    ASSERT_TRUE(v7 && v1 && v1Closed && v7Closed);
    // Every output command is followed by the modules' 300 ms.
    EXPECT_NEAR(secondsBetween(v7, v1), 6.3, 0.02);
    EXPECT_NEAR(secondsBetween(v1Closed, v7Closed), 1.3, 0.02);
    EXPECT_NEAR(b.model().bellLitres(), 0, 0.05);  // filled, then let down to the mark

    // Stabilisation: 1, 1, 2, 2, ... 60, 60, one every 500 ms.
    std::vector<std::string> expected;
    for (int i = 1; i <= 120; ++i) expected.push_back(std::to_string((i + 1) / 2));
    EXPECT_EQ(counts(count), expected);
    ASSERT_EQ(count.sightings.size(), 121u);
    EXPECT_NEAR(ms(count.sightings[1].us - v7Closed->us), 300 + 500, 20);  // V7 off, then the first step
    for (std::size_t i = 2; i < count.sightings.size(); ++i)
        EXPECT_NEAR(ms(count.sightings[i].us - count.sightings[i - 1].us), 500, 2) << i;

    // Zero adjustment: the board's settings, V6 down to the mark, all off,
    // the board programmed again; the bell count reads 8388608 at the mark.
    std::vector<sim::SimEvent> writes = b.eventsStartingWith("board ");
    ASSERT_EQ(writes.size(), 6u + 16u);
    const char* settings[] = {"board 0x203 = 10", "board 0x204 = 10", "board 0x205 = 10",
                              "board 0x213 = 10", "board 0x214 = 10", "board 0x215 = 10"};
    for (int i = 0; i < 6; ++i) EXPECT_EQ(writes[i].text, settings[i]);
    EXPECT_GT(writes[5].us, count.sightings.back().us);
    const sim::SimEvent* v6 = b.firstEvent("V6 open");
    const sim::SimEvent* zeroed = b.firstEvent("bell counter zeroed at the mark");
    const sim::SimEvent* allOff = b.firstEvent("all outputs off");
    ASSERT_TRUE(v6 && zeroed && allOff);
    EXPECT_LT(writes[5].us, v6->us);
    EXPECT_LT(v6->us, zeroed->us);
    EXPECT_LT(zeroed->us, allOff->us);
    EXPECT_EQ(writes[6].text, "board 0x200 = 11");
    EXPECT_EQ(writes.back().text, "board 0x21A = 4");
    EXPECT_GE(writes[6].us, allOff->us + 10'000);
    EXPECT_EQ(b.model().countAt(0), static_cast<std::uint32_t>(counterZero));
    const std::int32_t pastMark = readCounter24(boardPort::bellCounter) - counterZero;
    EXPECT_GE(pastMark, 0);
    EXPECT_LT(pastMark, 40);  // the few counts the bell went on until V6 shut

    for (Valve v : allValves) EXPECT_FALSE(b.model().valveOpen(v)) << valveName(v);
    EXPECT_TRUE(screenBytes() == before);
    EXPECT_FALSE(b.bench.fillingScreenSave.held());
    EXPECT_EQ(textState().windowX1, 1);
    EXPECT_EQ(textState().windowY2, 25);
}

TEST(FillBell, EscDuringTheFillingClosesV1ThenV7AndSkipsTheZero) {
    MenuBench b(emptyBell());
    CellWatcher count(b.sim->clock, 49, 13, 2, stabilisationShown);
    drawBackground();
    const auto before = screenBytes();
    b.type(keys::esc, 10.0);
    fillBell(b.bench);

    EXPECT_EQ(b.outputCommands(), (std::vector<std::string>{"#021601", "#021001", "#021000", "#021600"}));
    const sim::SimEvent* v1Closed = b.firstEvent("V1 closed");
    const sim::SimEvent* v7Closed = b.firstEvent("V7 closed");
    ASSERT_TRUE(v1Closed && v7Closed);
    EXPECT_NEAR(sec(v1Closed->us), 10.0, 0.05);
    EXPECT_NEAR(secondsBetween(v1Closed, v7Closed), 1.3, 0.02);
    EXPECT_EQ(counts(count), std::vector<std::string>{"1"});
    EXPECT_NEAR(sec(b.nowUs() - v7Closed->us), 0.3 + 0.5, 0.02);  // V7's 300 ms, one step
    EXPECT_TRUE(b.eventsStartingWith("board ").empty());
    EXPECT_GT(b.model().bellLitres(), 50);  // part filled only
    EXPECT_TRUE(screenBytes() == before);
}

TEST(FillBell, EscDuringTheStabilisationSkipsTheZero) {
    MenuBench b(emptyBell());
    CellWatcher count(b.sim->clock, 49, 13, 2, stabilisationShown);
    drawBackground();
    const auto before = screenBytes();
    b.type(keys::esc, 40.0);
    fillBell(b.bench);

    EXPECT_EQ(b.outputCommands(), (std::vector<std::string>{"#021601", "#021001", "#021000", "#021600"}));
    EXPECT_NEAR(b.model().bellLitres(), -4, 0.1);  // full
    const std::vector<std::string> shown = counts(count);
    ASSERT_GT(shown.size(), 10u);
    EXPECT_LT(shown.size(), 60u);
    EXPECT_NEAR(sec(b.nowUs()), 40.0, 0.51);
    EXPECT_TRUE(b.eventsStartingWith("board ").empty());
    EXPECT_EQ(b.model().countAt(0), static_cast<std::uint32_t>(counterZero + 5000));
    EXPECT_TRUE(screenBytes() == before);
}

TEST(FillBell, AnyKeyEndsTheZeroSearchAndStaysWaiting) {
    sim::SimSettings s = emptyBell();
    s.ventFlow = 60;  // four litres down to the mark take four minutes
    MenuBench b(s);
    ScreenTimeline timeline(b.sim->clock);
    // What box line 4 shows, and in which colour, every half second.
    struct Sample {
        std::string text;
        int colour, countColour;
    };
    std::vector<Sample> line4;
    for (int i = 1; i < 240; ++i)
        timeline.at(i * 500'000, [&] { line4.push_back({textAt(28, 13, 27), fgAt(28, 13), fgAt(49, 13)}); });
    b.type("x", 120.0);
    // The reads of the zero mark's port, counted on their way to the board.
    struct CountedPorts : PortIoDevice {
        PortIoDevice* board = nullptr;
        long markReads = 0;
        std::uint8_t inb(std::uint16_t port) override {
            if (port == boardPort::zeroMark) ++markReads;
            return board->inb(port);
        }
        void outb(std::uint16_t port, std::uint8_t value) override { board->outb(port, value); }
    } ports;
    ports.board = current().ports;
    current().ports = &ports;
    fillBell(b.bench);
    current().ports = ports.board;

    auto firstShowing = [&](const std::string& text) {
        for (std::size_t i = 0; i < line4.size(); ++i)
            if (line4[i].text.rfind(text, 0) == 0) return i;
        return line4.size();
    };
    const std::size_t stabilisation = firstShowing(" STABIL. TIME( 60s.):1     ");
    const std::size_t zeroSearch = firstShowing("   ADJUSTING 0 SCALE       ");
    ASSERT_LT(stabilisation, zeroSearch);
    ASSERT_LT(zeroSearch, line4.size());
    EXPECT_EQ(line4[stabilisation].colour, red);
    EXPECT_EQ(line4[stabilisation].countColour, red);
    EXPECT_EQ(line4[zeroSearch].colour, yellow);

    EXPECT_EQ(b.outputCommands(),
              (std::vector<std::string>{"#021601", "#021001", "#021000", "#021600", "#021501", "#020000"}));
    const sim::SimEvent* allOff = b.firstEvent("all outputs off");
    ASSERT_TRUE(allOff);
    EXPECT_NEAR(sec(allOff->us), 120.0, 0.05);
    // The search blocks a millisecond between two reads of the mark: about a
    // thousand reads a second, not a core's worth.
    const sim::SimEvent* v6 = b.firstEvent("V6 open");
    ASSERT_TRUE(v6);
    const double searchSeconds = secondsBetween(v6, allOff) - 0.3;
    EXPECT_GT(searchSeconds, 30);
    EXPECT_LE(ports.markReads, static_cast<long>(searchSeconds * 1000) + 2);
    EXPECT_GE(ports.markReads, static_cast<long>(searchSeconds * 900));
    EXPECT_EQ(b.firstEvent("bell counter zeroed at the mark"), nullptr);
    std::vector<sim::SimEvent> writes = b.eventsStartingWith("board ");
    ASSERT_EQ(writes.size(), 22u);
    EXPECT_EQ(writes[6].text, "board 0x200 = 11");
    EXPECT_NEAR(sec(b.nowUs() - allOff->us), 0.3 + 0.01 + 1.6, 0.02);
    ASSERT_TRUE(keyPressed());
    EXPECT_EQ(readKey(), 'x');
}

TEST(FillBell, BellAlreadyFullDoesNothing) {
    MenuBench b;  // the bell stands full
    drawBackground();
    const auto before = screenBytes();
    b.type("k", 0);
    fillBell(b.bench);
    EXPECT_EQ(b.model().moduleLine().sentByProgram(), "$026\r");
    EXPECT_TRUE(screenBytes() == before);
    EXPECT_LT(b.nowUs(), 100'000);
    ASSERT_TRUE(keyPressed());
    EXPECT_EQ(readKey(), 'k');
}

TEST(FillBell, FanBreakerTrippedShowsTheMessageAndSwitchesNothing) {
    sim::SimSettings s = emptyBell();
    s.fanBreakerTripped = true;
    MenuBench b(s);
    ScreenTimeline timeline(b.sim->clock);
    drawBackground();
    const auto before = screenBytes();
    bool seen = false;
    timeline.at(3'000'000, [&] {
        seen = true;
        EXPECT_EQ(textAt(27, 13, 25), "FAN THERMAL BREAKER IS ON");
        EXPECT_EQ(fgAt(27, 13), yellow);
        EXPECT_EQ(textAt(28, 11, 24), "FILLING UP THE GASOMETER");
    });
    fillBell(b.bench);
    EXPECT_TRUE(seen);
    EXPECT_EQ(b.model().moduleLine().sentByProgram(), "$026\r$026\r");
    ASSERT_EQ(b.sim->speaker.tones.size(), 1u);
    EXPECT_EQ(b.sim->speaker.tones[0].hz, 900);
    EXPECT_EQ(b.sim->speaker.tones[0].durationUs, 1'000'000);
    EXPECT_NEAR(sec(b.nowUs()), 4.0, 0.1);  // two status queries, 1 s tone, 3 s
    EXPECT_TRUE(screenBytes() == before);
}

namespace {
// Module 02 stays silent to one status query, the first one asked once
// `from` holds; the probes look every millisecond up to the given time.
void silenceOneStatusQuery(MenuBench& b, ScreenTimeline& timeline, std::function<bool()> from, double untilSeconds) {
    for (std::int64_t t = 1000; t < static_cast<std::int64_t>(untilSeconds * 1e6); t += 1000)
        timeline.at(t, [&b, from] {
            sim::ModuleFault& fault = b.model().settings().module02Fault;
            if (b.firstEvent("module silent to $026")) fault = sim::ModuleFault::none;
            else if (from()) fault = sim::ModuleFault::silent;
        });
}
}  // namespace

// Each check masks the status in place, so a query without answer is judged
// on the value the previous check left.
TEST(FillBell, NoAnswerToTheFanCheckShowsTheFanMessage) {
    MenuBench b(emptyBell());
    ScreenTimeline timeline(b.sim->clock);
    silenceOneStatusQuery(b, timeline, [&] { return b.model().moduleLine().sentByProgram().size() > 5; }, 1.0);
    fillBell(b.bench);
    EXPECT_EQ(b.model().moduleLine().sentByProgram(), "$026\r$026\r");
    EXPECT_EQ(b.eventsStartingWith("module silent").size(), 1u);
    ASSERT_EQ(b.sim->speaker.tones.size(), 1u);
    EXPECT_EQ(b.sim->speaker.tones[0].hz, 900);
}

TEST(FillBell, NoAnswerToTheFirstFillingQueryEndsTheFillingAsIfFull) {
    MenuBench b(emptyBell());
    ScreenTimeline timeline(b.sim->clock);
    silenceOneStatusQuery(b, timeline, [&] { return b.firstEvent("V1 open") != nullptr; }, 8.0);
    b.type(keys::esc, 20.0);  // ends the stabilisation
    fillBell(b.bench);

    const sim::SimEvent* v1 = b.firstEvent("V1 open");
    const sim::SimEvent* v1Closed = b.firstEvent("V1 closed");
    ASSERT_TRUE(v1 && v1Closed);
    EXPECT_EQ(b.eventsStartingWith("module silent").size(), 1u);
    EXPECT_NEAR(secondsBetween(v1, v1Closed), 0.3 + 0.3, 0.05);  // V1's wait, the silent query
    EXPECT_GT(b.model().bellLitres(), 90);                        // hardly filled
    EXPECT_EQ(b.outputCommands(), (std::vector<std::string>{"#021601", "#021001", "#021000", "#021600"}));
}

TEST(FillBell, NoAnswerToTheFirstStatusQueryLeavesTheBellAlone) {
    sim::SimSettings s = emptyBell();
    s.module02Fault = sim::ModuleFault::silent;
    MenuBench b(s);
    drawBackground();
    const auto before = screenBytes();
    EXPECT_EQ(fillBell(b.bench), Filling::noStatus);  // the caller says why
    EXPECT_EQ(b.model().moduleLine().sentByProgram(), "$026\r");
    EXPECT_TRUE(b.eventsStartingWith("V").empty());
    EXPECT_TRUE(screenBytes() == before);
    EXPECT_NEAR(sec(b.nowUs()), 0.3, 0.1);  // the status query's time-out
}

namespace {
int allOffCommands(MenuBench& b) {
    int n = 0;
    for (const std::string& c : b.outputCommands()) n += c == "#020000";
    return n;
}
}  // namespace

// Module 02 falls silent in the middle of the filling: 3 s after its last
// answer the filling stops, all off is asked and asked again until the
// module acknowledges it (here when it answers again, inside the box's 4 s),
// the box says why, and there is no stabilisation and no zero adjustment.
TEST(FillBell, ModuleSilentDuringTheFillingStopsItWithEveryOutputOff) {
    MenuBench b(emptyBell());
    ScreenTimeline timeline(b.sim->clock);
    timeline.at(10'000'000, [&] { b.model().settings().module02Fault = sim::ModuleFault::silent; });
    timeline.at(15'000'000, [&] { b.model().settings().module02Fault = sim::ModuleFault::none; });
    std::string line2, line4;
    int line2Colour = 0;
    timeline.at(14'000'000, [&] {
        line2 = textAt(26, 11, 29);
        line2Colour = fgAt(26, 11);
        line4 = textAt(26, 13, 29);
    });
    drawBackground();
    const auto before = screenBytes();
    EXPECT_EQ(fillBell(b.bench), Filling::moduleSilent);

    EXPECT_EQ(line2, "VALVE MODULE DOES NOT ANSWER ");
    EXPECT_EQ(line2Colour, white);
    EXPECT_EQ(line4, "FILLING STOPPED: ALL OFF     ");
    const sim::SimEvent* allOff = b.firstEvent("all outputs off");
    ASSERT_TRUE(allOff);
    EXPECT_GE(sec(allOff->us), 15.0);
    EXPECT_LT(sec(allOff->us), 15.5);
    EXPECT_GE(allOffCommands(b), 3);
    EXPECT_FALSE(b.bench.outputsUnconfirmed);
    for (Valve v : allValves) EXPECT_FALSE(b.model().valveOpen(v)) << valveName(v);
    EXPECT_EQ(b.firstEvent("V6 open"), nullptr);
    EXPECT_TRUE(b.eventsStartingWith("board ").empty());
    // The last answer came just before 10 s, the stop 3 s later, then the
    // first all off (0.4 s), the 1 s tone and the rest of the box's 4 s.
    EXPECT_NEAR(sec(b.nowUs()), 9.9 + 3.0 + 4.4, 0.4);
    ASSERT_EQ(b.sim->speaker.tones.size(), 1u);
    EXPECT_EQ(b.sim->speaker.tones[0].hz, 900);
    EXPECT_TRUE(screenBytes() == before);
}

// Silent for good: all off is asked for the whole box, and the tests menu is
// left to go on asking (the outputs count as unconfirmed).
TEST(FillBell, ModuleSilentForGoodLeavesTheOutputsToBeSwitchedOffAgain) {
    MenuBench b(emptyBell());
    ScreenTimeline timeline(b.sim->clock);
    timeline.at(10'000'000, [&] { b.model().settings().module02Fault = sim::ModuleFault::silent; });
    EXPECT_EQ(fillBell(b.bench), Filling::moduleSilent);
    EXPECT_TRUE(b.bench.outputsUnconfirmed);
    EXPECT_GE(allOffCommands(b), 6);  // 0.4 s each over the box's 4 s, less the tone
    b.model().settings().module02Fault = sim::ModuleFault::none;
    confirmOutputsOff(b.bench);
    EXPECT_FALSE(b.bench.outputsUnconfirmed);
    for (Valve v : allValves) EXPECT_FALSE(b.model().valveOpen(v)) << valveName(v);
}

// A fan that fills far too slowly: twice the time the fan needs for the whole
// bell (2 x 500 L at 20000 l/h = 180 s) after V1 opened, the filling stops
// the same way, with its own text.
TEST(FillBell, FillingPastTwiceTheTimeOfAWholeFillingIsStopped) {
    EXPECT_EQ(fillingTimeLimitUs(), 180'000'000);
    sim::SimSettings s = emptyBell();
    s.fillFlow = 1000;  // 104 litres would take over six minutes
    MenuBench b(s);
    ScreenTimeline timeline(b.sim->clock);
    std::string line2;
    timeline.at(188'000'000, [&] { line2 = textAt(26, 11, 29); });
    EXPECT_EQ(fillBell(b.bench), Filling::tooLong);
    EXPECT_EQ(line2, "FILLING TAKES TOO LONG       ");
    const sim::SimEvent* v1 = b.firstEvent("V1 open");
    const sim::SimEvent* allOff = b.firstEvent("all outputs off");
    ASSERT_TRUE(v1 && allOff);
    EXPECT_NEAR(secondsBetween(v1, allOff), 180.0 + 0.3, 0.5);  // the limit, within a status query
    EXPECT_GT(b.model().bellLitres(), 40);  // far from full
    EXPECT_FALSE(b.bench.outputsUnconfirmed);
    for (Valve v : allValves) EXPECT_FALSE(b.model().valveOpen(v)) << valveName(v);
    EXPECT_EQ(b.firstEvent("V6 open"), nullptr);
}
