// F.RATE ADJUST on the simulated bench: the prompt, the line's valves, the
// flow display, the minimum level and the valves switched off at the end.
#include "shell/flow_rate_adjustment.h"

#include "measurement/tests_panel.h"
#include "platform/console.h"
#include "platform/text_number.h"
#include "shell/menu_bench.h"
#include "shell/screen_timeline.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

using namespace platform;

namespace {

// Clock, event and tone times are whole microseconds; dividing as double keeps the fraction, so
// 500000 becomes 0.5.
double sec(std::int64_t us) { return static_cast<double>(us) / 1e6; }
// The cast cuts off any part of a microsecond: us(10.5) is 10500000.
std::int64_t us(double seconds) { return static_cast<std::int64_t>(seconds * 1e6); }

// The flow reading in the box: "F.RATE(l/h):" at box (8, 4), the value after it.
double shownFlowRate() {
    // 23 cells hold the 12 characters of the label and up to 11 of the value.
    std::string line = textAt(32, 13, 23);
    // EXPECT, since ASSERT cannot be used in a function that returns a value; after a wrong label
    // the rest is still read as a number.
    EXPECT_EQ(line.substr(0, 12), "F.RATE(l/h):");
    std::string value = line.substr(12);
    // For a value of blanks only, find_last_not_of gives npos, npos + 1 wraps to 0 and the whole
    // string is erased.
    value.erase(value.find_last_not_of(' ') + 1);
    return textToReal(value);
}

// The title is padded to 24 characters, the width of the prompt "ENTER THE LINE TO ADJUST", so
// this holds only once the whole prompt has been overwritten.
bool adjustmentTitleShown() { return textAt(28, 11, 24) == "  FLOW RATE ADJUSTMENT  "; }

// Each test calls start(), queues keys and probes at simulated times, then calls adjustFlowRate(),
// during which they take effect. Checks after the call see the finished run: commands sent, bench
// events, tones and the screen.
struct AdjustmentTest : ::testing::Test {
    // Called by the test rather than from SetUp(), so that a test can change the settings first.
    void start(const sim::SimSettings& s = quietBench()) {
        b = std::make_unique<MenuBench>(s);
        // The timeline runs on the bench's clock, so the bench has to exist first.
        timeline = std::make_unique<ScreenTimeline>(b->sim->clock);
        drawTestsPanel();
        // Taken after the panel is drawn: the adjustment has to leave exactly these bytes behind.
        before = screenBytes();
    }
    std::unique_ptr<MenuBench> b;
    // Declared after b and so destroyed before it, while the clock it was given still exists.
    std::unique_ptr<ScreenTimeline> timeline;
    std::vector<std::uint8_t> before;
};

}  // namespace

TEST_F(AdjustmentTest, Key2OpensV2ThenV4AndShowsTheFlowUntilEsc) {
    start();
    b->type("2", 0.5);
    // Keys other than ESC during the display must not end it; the probes at 10 and 14 s come after
    // these.
    b->type("ab", 5.0);
    b->type(keys::esc + "zz", 15.0);
    int probes = 0;
    // 0.2 s is before the key at 0.5 s, so the prompt is still waiting.
    timeline->at(us(0.2), [&] {
        ++probes;
        EXPECT_EQ(textAt(28, 11, 24), "ENTER THE LINE TO ADJUST");
        EXPECT_EQ(fgAt(28, 11), white);
        EXPECT_EQ(textAt(28, 13, 24), " 1:HIGH  2:MEDIUM  3:LOW");
        EXPECT_EQ(fgAt(29, 13), yellow);
        EXPECT_EQ(textAt(35, 15, 10), "<ESC> EXIT");
        EXPECT_EQ(fgAt(35, 15), red);
        EXPECT_FALSE(textState().cursorVisible);
        EXPECT_EQ(fgAt(5, 25), yellow);  // F.RATE ADJUST highlighted
        EXPECT_EQ(fgAt(5, 24), black);
    });
    for (double t : {10.0, 14.0}) {  // two gates of the flow counter after V4 opened
        // t is captured by value because the probe runs inside adjustFlowRate(), when the loop
        // variable is gone.
        timeline->at(us(t), [&, t] {
            ++probes;
            EXPECT_TRUE(adjustmentTitleShown());
            EXPECT_NEAR(shownFlowRate(), 1200, 2) << "at " << t << " s";
            EXPECT_EQ(fgAt(32, 13), yellow);
            EXPECT_EQ(bgAt(32, 13), cyan);
            EXPECT_TRUE(b->model().valveOpen(Valve::V2));
            EXPECT_TRUE(b->model().valveOpen(Valve::V4));
        });
    }
    adjustFlowRate(b->bench);
    // One probe at the prompt and two during the display; without this count, probes that never
    // ran would pass unnoticed.
    EXPECT_EQ(probes, 3);

    // Key 2 opens V2, then V4; a single command at the end shuts everything.
    EXPECT_EQ(b->outputCommands(), (std::vector<std::string>{"#021101", "#021301", "#020000"}));
    const sim::SimEvent* v2 = b->firstEvent("V2 open");
    const sim::SimEvent* v4 = b->firstEvent("V4 open");
    const sim::SimEvent* off = b->firstEvent("all outputs off");
    ASSERT_TRUE(v2 && v4 && off);
    EXPECT_NEAR(sec(v2->us), 0.5, 0.05);
    EXPECT_NEAR(sec(v4->us - v2->us), 1.0 + 0.3, 0.02);  // 1 s after V2's 300 ms
    EXPECT_NEAR(sec(off->us), 15.0, 0.4);                // the pass that reads ESC
    for (Valve v : allValves) EXPECT_FALSE(b->model().valveOpen(v));
    EXPECT_FALSE(keyPressed());  // the keys after ESC were drained
    EXPECT_TRUE(screenBytes() == before);
    EXPECT_FALSE(menuScreenSave().held());
}

TEST_F(AdjustmentTest, OtherKeyAtThePromptChangesTheTitleOnly) {
    start();
    // 9 is none of the three lines: the display starts, but no valve is opened for it.
    b->type("9", 0.5);
    b->type(keys::esc, 6.0);
    bool seen = false;
    timeline->at(us(5.0), [&] {
        seen = true;
        EXPECT_TRUE(adjustmentTitleShown());
        EXPECT_EQ(textAt(28, 13, 24), std::string(24, ' '));
        EXPECT_EQ(textAt(35, 15, 10), "<ESC> EXIT");
        EXPECT_TRUE(b->outputCommands().empty());
    });
    adjustFlowRate(b->bench);
    EXPECT_TRUE(seen);
    // All outputs are switched off on leaving even though none was switched on.
    EXPECT_EQ(b->outputCommands(), std::vector<std::string>{"#020000"});
}

TEST_F(AdjustmentTest, EscAtThePromptShowsOneReadingAndSwitchesAllOff) {
    start();
    // Twelve cells cover the label alone, so the comparison below does not depend on the value
    // shown.
    CellWatcher flow(b->sim->clock, 32, 13, 12, adjustmentTitleShown);
    b->type(keys::esc, 0.5);
    adjustFlowRate(b->bench);
    const auto readings = std::count_if(flow.sightings.begin(), flow.sightings.end(),
                                        [](const CellWatcher::Sighting& s) { return s.text == "F.RATE(l/h):"; });
    // ESC at the prompt does not skip the display: one pass is made and shown before it ends.
    EXPECT_EQ(readings, 1);
    EXPECT_EQ(b->outputCommands(), std::vector<std::string>{"#020000"});
    const std::string& sent = b->model().moduleLine().sentByProgram();
    EXPECT_EQ(sent, "$026\r$026\r#020000\r");  // ready check, one status pass, all off
    EXPECT_TRUE(screenBytes() == before);
}

TEST_F(AdjustmentTest, BellMinimumLevelSwitchesOffSoundsAndSwitchesOffAgain) {
    sim::SimSettings s = quietBench();
    s.startLitres = 490;  // 12 litres above the minimum level: 7.2 s at 6000 l/h
    start(s);
    b->type("1", 0.5);
    bool seen = false;
    // V3 opens at about 1.8 s and the 12 litres last 7.2 s, so the minimum comes near 9 s; 11 s
    // falls within the 4 s tone that follows.
    timeline->at(us(11.0), [&] {
        seen = true;
        EXPECT_EQ(textAt(32, 13, 20), "BELL MINIMUM LEVEL  ");
        EXPECT_EQ(fgAt(32, 13), yellow);
        EXPECT_EQ(bgAt(32, 13), cyan);
        EXPECT_FALSE(b->model().valveOpen(Valve::V2));
    });
    adjustFlowRate(b->bench);
    EXPECT_TRUE(seen);

    // The first switch-off answers the minimum level, the second is the one made on leaving. No
    // ESC is typed: the level itself ends the display.
    EXPECT_EQ(b->outputCommands(), (std::vector<std::string>{"#021101", "#021201", "#020000", "#020000"}));
    const sim::SimEvent* minimum = b->firstEvent("bell at minimum level");
    std::vector<sim::SimEvent> offs = b->eventsStartingWith("all outputs off");
    ASSERT_TRUE(minimum);
    // ASSERT, because offs[0] and offs[1] are read below.
    ASSERT_EQ(offs.size(), 2u);
    EXPECT_LT(minimum->us, offs[0].us);
    EXPECT_LT(sec(offs[0].us - minimum->us), 0.4);  // the next status pass
    ASSERT_EQ(b->sim->speaker.tones.size(), 1u);
    EXPECT_EQ(b->sim->speaker.tones[0].hz, 700);
    EXPECT_EQ(b->sim->speaker.tones[0].durationUs, 4'000'000);
    EXPECT_NEAR(sec(b->sim->speaker.tones[0].startUs - offs[0].us), 0.3, 0.02);
    // The second switch-off waits for the 0.3 s after the first and for the whole tone, 4.3 s in
    // all.
    EXPECT_NEAR(sec(offs[1].us - offs[0].us), 0.3 + 4.0, 0.02);
    EXPECT_TRUE(screenBytes() == before);
}

TEST_F(AdjustmentTest, BenchNotReadyShowsTheBoxAndTouchesNoValve) {
    sim::SimSettings s = quietBench();
    s.benchNotReady = true;
    start(s);
    b->type("2", 0.5);
    bool seen = false;
    timeline->at(us(2.0), [&] {
        seen = true;
        EXPECT_EQ(textAt(28, 11, 22), " TEST BENCH NOT READY ");
    });
    adjustFlowRate(b->bench);
    EXPECT_TRUE(seen);
    // Not even the closing all-off command is sent here, unlike after ESC at the prompt.
    EXPECT_TRUE(b->outputCommands().empty());
    EXPECT_TRUE(screenBytes() == before);
    ASSERT_TRUE(keyPressed());  // the key was not taken
    EXPECT_EQ(readKey(), '2');
}

TEST_F(AdjustmentTest, StatusWithoutAnswerDuringTheDisplayKeepsItRunning) {
    start();
    b->type("3", 0.5);
    // Module 02 falls silent once V5 is open (about 1.83 s) and before the
    // display's first status pass (about 2.13 s): no status answer comes.
    timeline->at(us(2.0), [&] { b->model().settings().module02Fault = sim::ModuleFault::silent; });
    bool seen = false;
    timeline->at(us(10.5), [&] {
        seen = true;
        EXPECT_TRUE(adjustmentTitleShown());
        EXPECT_NEAR(shownFlowRate(), 40, 1);
        // A missing status answer must not be taken for the minimum level, which would have shut
        // V5.
        EXPECT_TRUE(b->model().valveOpen(Valve::V5));
    });
    b->type(keys::esc, 11.0);
    adjustFlowRate(b->bench);
    EXPECT_TRUE(seen);
    EXPECT_TRUE(b->sim->speaker.tones.empty());  // no minimum level
    EXPECT_EQ(b->outputCommands(), (std::vector<std::string>{"#021101", "#021401", "#020000"}));
    EXPECT_GT(b->eventsStartingWith("V5 open").size(), 0u);
}

TEST_F(AdjustmentTest, TheBlanksAfterTheReadingEraseALongerOne) {
    start();
    b->type("1", 0.5);
    timeline->at(us(10.5), [&] {
        EXPECT_NEAR(shownFlowRate(), 6000, 20);  // "6000.0", two figures more than "0.0"
        // Set in the model, not by a program command, so the display learns of it only through the
        // falling flow.
        b->model().setOutput(Valve::V2, false);          // V2 and V3 shut at the bench
        b->model().setOutput(Valve::V3, false);
    });
    bool seen = false;
    timeline->at(us(19.0), [&] {  // two gates after the shut
        seen = true;
        // 12 characters of label, 3 of value and 7 blanks make 22. Without the blanks, "0.0"
        // written over "6000.0" would read "0.00.0".
        EXPECT_EQ(textAt(32, 13, 22), "F.RATE(l/h):0.0       ");
    });
    b->type(keys::esc, 20.0);
    adjustFlowRate(b->bench);
    EXPECT_TRUE(seen);
}
