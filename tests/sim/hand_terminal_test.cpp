// The simulated hand-held terminal on COM2: DSR, the request, the block
// answer ended by EOT, its readings, the pause and the disconnection.
#include "sim/bench_model.h"
#include "support/sim_bench.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace {

struct Answer {
    std::string text;
    // Measured between successive bytes, so the wait before the first one is not included.
    std::int64_t longestGapUs = 0;
};

// Sends a command and polls the line on the virtual clock until EOT arrives or 10 s pass. A
// terminal that stays silent therefore gives an empty text and not an endless loop.
Answer request(SimBench& bench, const std::string& command = "SDR\r") {
    sim::SimSerialLine& line = bench.model.terminalLine();
    for (char c : command) line.transmit(static_cast<std::uint8_t>(c));
    Answer a;
    // Negative means that no byte has come yet, so there is no gap to measure.
    std::int64_t lastUs = -1;
    const std::int64_t end = bench.clock.nowUs() + 10000000;
    while (bench.clock.nowUs() < end) {
        // Jumping from event to event shows each byte at its own instant, which makes the gaps
        // exact. The min keeps the clock from passing the deadline when the next event lies beyond
        // it.
        const std::int64_t next = std::min(end, bench.model.nextEventUs(bench.clock.nowUs()));
        bench.clock.advanceTo(next);
        std::uint8_t b = 0;
        bool error = false;
        // Takes every byte that is ready at this instant before the clock moves on.
        while (line.receive(b, error)) {
            EXPECT_FALSE(error);
            if (lastUs >= 0) a.longestGapUs = std::max(a.longestGapUs, bench.clock.nowUs() - lastUs);
            lastUs = bench.clock.nowUs();
            a.text.push_back(static_cast<char>(b));
        }
        if (!a.text.empty() && a.text.back() == '\x04') break;
    }
    return a;
}

// Splits at CR LF and leaves the line ends out. What follows the last one must be EOT alone, so a
// cut or empty answer fails the check below.
std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (true) {
        const std::size_t crlf = text.find("\r\n", start);
        if (crlf == std::string::npos) break;
        lines.push_back(text.substr(start, crlf - start));
        start = crlf + 2;
    }
    EXPECT_EQ(text.substr(start), "\x04") << "every line ends with CR LF, then EOT";
    return lines;
}

TEST(SimTerminal, AnswerHasThreeMeterBlocksAndThreeTestsOfThreeReadingsEndedByEot) {
    SimBench bench;
    EXPECT_EQ(bench.model.terminalLine().dsr(), platform::ModemLine::on);
    const std::vector<std::string> l = linesOf(request(bench).text);
    // 1 + 27 + 42 + 1 = 71 lines. This is an ASSERT because the indexing below would run past the
    // end of a shorter answer.
    ASSERT_EQ(l.size(), 1u + 3 * 9 + 3 * (2 + 3 * 4) + 1);
    std::size_t i = 0;
    EXPECT_EQ(l[i++], "#BL");
    for (int m = 1; m <= 3; ++m) {
        EXPECT_EQ(l[i++], "#CT");
        EXPECT_EQ(l[i++], "G4");
        EXPECT_EQ(l[i++], "SIM-G4");
        EXPECT_EQ(l[i++], "SIMULATED");
        EXPECT_EQ(l[i++], "SIM0000" + std::to_string(m));
        EXPECT_EQ(l[i++], "TEST LAB");
        EXPECT_EQ(l[i++], "2");
        EXPECT_EQ(l[i++], "0.5");
        EXPECT_EQ(l[i++], "#CTEND");
    }
    const char* index[3] = {"120.37", "304.55", "86.12"};
    for (int t = 1; t <= 3; ++t) {
        EXPECT_EQ(l[i++], "#EN");
        for (int m = 0; m < 3; ++m) {
            EXPECT_EQ(l[i++], "#CE");
            EXPECT_EQ(l[i++], index[m]) << "no run yet: the meter's index";
            EXPECT_EQ(l[i++], index[m]);
            EXPECT_EQ(l[i++], "#CEEND");
        }
        EXPECT_EQ(l[i++], "#ENEND");
    }
    EXPECT_EQ(l[i++], "#BLEND");
}

TEST(SimTerminal, ReadingsAreTheIndexesAtTheStartAndEndOfEachTestsRun) {
    SimBench bench;
    sim::BenchModel& m = bench.model;
    m.setOutput(Valve::V2, true);  // V2
    m.setOutput(Valve::V4, true);  // V4: test 2
    bench.run(150);        // 50 L
    // The line is closed before the request, so the index no longer moves while the answer is
    // being sent.
    m.setOutput(Valve::V4, false);
    const std::vector<std::string> l = linesOf(request(bench).text);
    // Test 2, meter 1 readings block: after #BL, 3 * 9 meter lines, test 1's 14 lines, "#EN", "#CE".
    const std::size_t at = 1 + 27 + 14 + 2;
    // at is 44: the opening line, 27 meter lines, 14 lines of test 1 and the two tags before the
    // reading.
    EXPECT_EQ(l[at], "120.37");
    EXPECT_EQ(l[at + 1], sim::BenchModel::indexText(m.meterIndex(1)));
    // Meter 1 registers 0.8 % more than the gas that passes through it. The tolerance covers the
    // digits that indexText cuts off after the second decimal.
    EXPECT_NEAR(std::stod(l[at + 1]) - 120.37, 50 * m.gasFactor(1) * 1.008, 0.011);
    EXPECT_EQ(l[1 + 27 + 2], l[at + 1]) << "test 1 had no run: the current index";
    EXPECT_EQ(l[1 + 27 + 3], l[at + 1]);
}

TEST(SimTerminal, SettableReadingsReplaceTheIndexes) {
    sim::SimSettings s;
    // The leading spaces must come through unchanged: the terminal sends these texts as they are
    // set.
    s.meters[2].terminalInitial[0] = "  100.5";
    s.meters[2].terminalFinal[0] = "110.6";
    SimBench bench(s);
    const std::vector<std::string> l = linesOf(request(bench).text);
    // This is 38: the opening line, 27 meter lines, "#EN", two blocks of four lines for meters 1
    // and 2, then "#CE".
    const std::size_t meter3test1 = 1 + 27 + 1 + 2 * 4 + 1;
    EXPECT_EQ(l[meter3test1], "  100.5");
    EXPECT_EQ(l[meter3test1 + 1], "110.6");
}

TEST(SimTerminal, PacedAtTheLineWithAPauseWhenAsked) {
    {
        SimBench bench;
        const Answer a = request(bench);
        // Exactly one byte time means that the bytes follow each other without idle time on the
        // line.
        EXPECT_EQ(a.longestGapUs, bench.model.terminalLine().byteUs());
    }
    sim::SimSettings s;
    s.terminalPauseMs = 1500;
    SimBench bench(s);
    const Answer a = request(bench);
    EXPECT_EQ(a.text.back(), '\x04');
    EXPECT_GE(a.longestGapUs, 1500000);
    // The upper limit leaves 10 ms above the pause, so there is one pause and not a slower line or
    // a second wait run into it.
    EXPECT_LT(a.longestGapUs, 1510000);
}

TEST(SimTerminal, DisconnectedMeansNoDsrAndNoAnswer) {
    SimBench bench;
    bench.model.settings().terminalConnected = false;
    EXPECT_EQ(bench.model.terminalLine().dsr(), platform::ModemLine::off);
    // The empty text comes back only after the full 10 s of virtual time.
    EXPECT_EQ(request(bench).text, "");
}

// What the terminal line brings in interrupt mode, with the time of each byte.
struct Collected {
    std::string text;
    std::vector<std::int64_t> us;
};

// The handler keeps references to both arguments. Callers remove it at the end of the test, before
// got is destroyed.
void collect(SimBench& bench, Collected& got) {
    bench.model.terminalLine().setReceiveHandler([&bench, &got](std::uint8_t b) {
        got.text.push_back(static_cast<char>(b));
        got.us.push_back(bench.clock.nowUs());
    });
}

// Only hands the bytes to the line; the clock must run before the terminal can answer.
void send(SimBench& bench, const std::string& text) {
    for (char c : text) bench.model.terminalLine().transmit(static_cast<std::uint8_t>(c));
}

// The program's retry after an answer that paused too long: the second
// request gets a fresh answer from its start, not the rest of the first.
TEST(SimTerminal, ANewRequestStartsTheAnswerAgain) {
    sim::SimSettings s;
    s.terminalPauseMs = 1500;
    SimBench bench(s);
    Collected got;
    collect(bench, got);
    send(bench, "SDR\r");
    // One second is shorter than the pause of 1.5 s, so the second request falls into the pause.
    bench.run(1.0);  // the first half, then the pause
    const std::string firstHalf = got.text;
    ASSERT_FALSE(firstHalf.empty());
    ASSERT_LT(firstHalf.size(), 600u);
    // The handler refers to this same object, so it goes on filling it from empty.
    got = {};
    send(bench, "SDR\r");
    bench.run(10);
    EXPECT_EQ(got.text.substr(0, firstHalf.size()), firstHalf) << "the new answer from its first line";
    // The first EOT found is also the last character, so there can be no second one.
    EXPECT_EQ(got.text.find('\x04'), got.text.size() - 1) << "one answer, one EOT";
    bench.model.terminalLine().setReceiveHandler({});
}

TEST(SimTerminal, DisconnectedMidAnswerSendsNoMore) {
    SimBench bench;
    Collected got;
    collect(bench, got);
    send(bench, "SDR\r");
    // Long enough for some bytes to arrive but too short for the whole answer, so the
    // disconnection falls in the middle of it.
    bench.run(0.1);
    const std::size_t before = got.text.size();
    ASSERT_GT(before, 10u);
    bench.model.settings().terminalConnected = false;
    bench.run(5);
    EXPECT_LE(got.text.size(), before + 1) << "at most the byte on the wire";
    EXPECT_EQ(got.text.find('\x04'), std::string::npos);
    EXPECT_EQ(bench.model.terminalLine().dsr(), platform::ModemLine::off);
    bench.model.terminalLine().setReceiveHandler({});
}

TEST(SimTerminal, OnlyTheRequestIsAnswered) {
    SimBench bench;
    EXPECT_EQ(request(bench, "SDX\r").text, "");
    // Characters ahead of the request do not spoil it, while one wrong letter inside it, as above,
    // gets no answer.
    EXPECT_EQ(request(bench, "xxSDR\r").text.back(), '\x04');
}

}  // namespace
