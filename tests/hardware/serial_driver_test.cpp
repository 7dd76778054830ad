#include "hardware/deadlines.h"
#include "hardware/serial_driver.h"
#include "hardware/fake_serial_line.h"
#include "state/bench_state.h"
#include "support/sim_platform.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace {

// An empty start or end means that the frame has no such mark, and a negative count means that no
// length is given; the three together choose the rule.
struct FrameCase {
    std::string collected, start, end;
    int count;
    bool matched;
    std::string after;  // the answer, or what is left to be seen by the next call
};

class MatchFrameTable : public ::testing::TestWithParam<FrameCase> {};

TEST_P(MatchFrameTable, answerOrWhatIsLeft) {
    const FrameCase& c = GetParam();
    // matchFrame changes its text in place, on success to the answer and otherwise to what may
    // still become a frame, so it gets a copy of the case's text.
    std::string text = c.collected;
    EXPECT_EQ(matchFrame(text, c.start, c.end, c.count), c.matched);
    EXPECT_EQ(text, c.after);
}

// An unfinished frame and a false one leave different texts. ">+1.2" is kept whole, since the
// missing characters may still come. In ">+1.23456\r" a 6 stands where the end should follow seven
// characters, so that start is given up and, with no other start in the text, nothing is left.
INSTANTIATE_TEST_SUITE_P(
    AllSixRules, MatchFrameTable,
    ::testing::Values(
        // no start, no end: the first n characters
        FrameCase{"abcd", "", "", 3, true, "abc"}, FrameCase{"ab", "", "", 3, false, "ab"},
        FrameCase{"abcd", "", "", -1, false, "abcd"}, FrameCase{"", "", "", 0, true, ""},
        // start only: n characters after the start, leading characters dropped
        FrameCase{"xy>abcd", ">", "", 2, true, "ab"}, FrameCase{"xy>a", ">", "", 2, false, ">a"},
        FrameCase{"xy>", ">", "", 0, true, ""}, FrameCase{"noise", ">", "", 2, false, ""},
        // end only, n < 0: everything before the first end
        FrameCase{"ab\rcd\r", "", "\r", -1, true, "ab"}, FrameCase{"ab", "", "\r", -1, false, "ab"},
        FrameCase{"\r", "", "\r", -1, true, ""},
        // end only, n >= 0: the n characters before the end found after the first n
        FrameCase{"xxab\r", "", "\r", 2, true, "ab"}, FrameCase{"\rab\r", "", "\r", 2, true, "ab"},
        FrameCase{"a\r", "", "\r", 2, false, "a\r"},
        // start and end, n >= 0: the module frames
        FrameCase{">+1.2345\r", ">", "\r", 7, true, "+1.2345"}, FrameCase{">\r", ">", "\r", 0, true, ""},
        FrameCase{"?\r", ">", "\r", 0, false, ""}, FrameCase{"#a!000E00\r", "!", "\r", 6, true, "000E00"},
        FrameCase{">12>+1.2345\r", ">", "\r", 7, true, "+1.2345"},  // a false start is skipped
        FrameCase{">+1.2", ">", "\r", 7, false, ">+1.2"}, FrameCase{"zz>+1.2", ">", "\r", 7, false, ">+1.2"},
        FrameCase{">+1.23456\r", ">", "\r", 7, false, ""},
        FrameCase{"<<x>>", "<<", ">>", 1, true, "x"}, FrameCase{"ab<", "<<", ">>", 1, false, "<"},
        // start and end, n < 0: everything between them
        FrameCase{"xx<abc>yy>", "<", ">", -1, true, "abc"}, FrameCase{"xx<ab", "<", ">", -1, false, "<ab"},
        FrameCase{"<>", "<", ">", -1, true, ""},
        FrameCase{"##12#", "##", "#", -1, true, "12"}));  // the end is looked for after the start text

// The six frame rules exactly as the bench's design states them, keeping
// every character that is not dropped by a rule. matchFrame also drops noise
// when the start text does not occur; fed the same bytes one by one, both
// must succeed at the same byte with the same answer.
bool literalFrameRules(std::string& collected, const std::string& start, const std::string& end, int n) {
    // A negative count must not be cast as it is: it would become a huge unsigned length. It
    // counts as 0 here, and the rules that treat it differently test n itself.
    const std::size_t ns = n > 0 ? static_cast<std::size_t>(n) : 0;
    if (start.empty() && end.empty()) {
        if (n < 0 || collected.size() < ns) return false;
        collected = collected.substr(0, ns);
        return true;
    }
    if (end.empty()) {
        std::size_t p = collected.find(start);
        if (p == std::string::npos) return false;
        collected.erase(0, p);
        // Compared as signed numbers because n may be negative. With start "<" and n = -1 the
        // needed length is 0, so the frame is complete as soon as the start is found and the
        // answer is empty.
        if (static_cast<long>(collected.size()) < static_cast<long>(start.size()) + n) return false;
        collected = collected.substr(start.size(), ns);
        return true;
    }
    if (start.empty()) {
        if (n < 0) {
            std::size_t p = collected.find(end);
            if (collected.size() < end.size() || p == std::string::npos) return false;
            collected = collected.substr(0, p);
            return true;
        }
        if (collected.size() < ns + end.size()) return false;
        // Searching from position ns keeps p - ns from going below zero. For "\rab\r" and n = 2
        // the search skips the first end, finds the one at 3 and takes the two characters from 1.
        std::size_t p = collected.find(end, ns);
        if (p == std::string::npos) return false;
        collected = collected.substr(p - ns, ns);
        return true;
    }
    // Each pass returns or removes a start text, which is not empty here, so the loop comes to an
    // end.
    for (;;) {
        std::size_t p = collected.find(start);
        if (p == std::string::npos) return false;
        collected.erase(0, p);
        if (n < 0) {
            // Looked for behind the start text, because the end may be part of it: in "##12#" a
            // search from 0 would find the first character.
            std::size_t q = collected.find(end, start.size());
            if (q == std::string::npos) return false;
            collected = collected.substr(start.size(), q - start.size());
            return true;
        }
        // Too short to judge yet. The text is kept from the start on, so the next byte can
        // complete it.
        if (collected.size() < start.size() + ns + end.size()) return false;
        if (collected.substr(start.size() + ns, end.size()) == end) {
            collected = collected.substr(start.size(), ns);
            return true;
        }
        // Removes the start alone and not the characters after it, since the real start may be
        // among them: ">12>+1.2345\r" becomes "12>+1.2345\r", and the next pass finds the second
        // mark.
        collected.erase(0, start.size());
    }
}

TEST(MatchFrame, droppingNoiseKeepsEveryRulesResults) {
    // A small alphabet made of the marks' own characters and little else, so that whole, partial
    // and false marks turn up often within 40 random bytes.
    const std::string alphabet = "<>!\rab";
    const char* starts[] = {"", "<", "<<", "!", "ab", "<a<"};
    const char* ends[] = {"", "\r", ">", ">>", "a>"};
    // The fixed seed gives the same bytes in every run, so a failure can be repeated.
    unsigned seed = 12345;
    auto next = [&] {
        seed = seed * 1103515245u + 12345u;
        // The upper bits are used because the low bits of such a generator repeat after a short
        // period.
        return (seed >> 16) & 0x7FFF;
    };
    int successes = 0, drops = 0;
    // 6 starts, 5 ends and 5 counts make 150 combinations, and 60 trials of each give 9000 runs of
    // up to 40 bytes.
    for (const char* start : starts)
        for (const char* end : ends)
            for (int n : {-1, 0, 1, 2, 5})
                for (int trial = 0; trial < 60; ++trial) {
                    std::string mine, literal;
                    for (int i = 0; i < 40; ++i) {
                        char c = alphabet[next() % alphabet.size()];
                        mine.push_back(c);
                        literal.push_back(c);
                        bool a = matchFrame(mine, start, end, n);
                        bool b = literalFrameRules(literal, start, end, n);
                        ASSERT_EQ(a, b) << '"' << start << "\" \"" << end << "\" " << n << " byte " << i;
                        if (a) {
                            ASSERT_EQ(mine, literal);
                            ++successes;
                            // The texts now hold the answer and no longer the collected bytes, so
                            // feeding them further would compare something else.
                            break;
                        }
                        // The literal rules keep noise while no start has been seen, so a shorter
                        // text here means that matchFrame dropped some.
                        if (mine.size() < literal.size()) ++drops;
                    }
                }
    // Both paths were exercised.
    EXPECT_GT(successes, 1000);
    EXPECT_GT(drops, 1000);
}

struct DriverTest : ::testing::Test {
    SimPlatform sim{60};
    FakeSerialLine line;
    SerialPort port;
    DriverTest() { platform::current().com1 = &line; }
    // The table would otherwise keep the address of a port that is destroyed with the fixture.
    ~DriverTest() override { portByIrqLine[4] = nullptr; }
};

TEST_F(DriverTest, openProgramsTheLineAndRegistersTheInterruptPort) {
    struct Case {
        std::uint16_t baud;
        std::uint8_t parity;
        bool twoStop;
        std::uint16_t divisor;
        std::uint8_t format;
    };
    // The divisor is 115200 / baud: 12 for 9600 and 48 for 2400. The format starts from 0x03,
    // eight data bits; even parity adds 0x18, odd parity 0x08 and a second stop bit 0x04, so odd
    // parity with two stop bits gives 0x0F.
    for (Case c : {Case{9600, noParity, false, 12, 0x03}, Case{2400, noParity, false, 48, 0x03},
                   Case{9600, evenParity, false, 12, 0x1B}, Case{9600, oddParity, true, 12, 0x0F}}) {
        openPort(port, 0x3F8, c.baud, c.parity, c.twoStop, 4);
        EXPECT_EQ(line.divisor, c.divisor);
        EXPECT_EQ(line.format, c.format);
    }
    EXPECT_FALSE(line.rtsOn);
    EXPECT_EQ(portByIrqLine[4], &port);
    EXPECT_EQ(port.irqLine, 4);
    ASSERT_TRUE(static_cast<bool>(line.handler));
    // The byte reaches readByte only by way of the installed handler and the ring, so this checks
    // that the two are connected.
    line.arrive("A");
    const std::optional<std::uint8_t> a = readByte(port);
    ASSERT_TRUE(a.has_value());
    EXPECT_EQ(*a, 'A');

    closePort(port);
    EXPECT_FALSE(static_cast<bool>(line.handler));
}

TEST_F(DriverTest, polledOpenInstallsNoHandlerAndClearsPendingBytes) {
    // Queued before the port is opened, so these are bytes left from earlier that must not be
    // taken for an answer.
    line.polled = {{'x', false}, {'y', false}};
    openPort(port, 0x3F8, 9600, noParity, false, 0);
    EXPECT_FALSE(static_cast<bool>(line.handler));
    EXPECT_TRUE(line.polled.empty());
}

TEST_F(DriverTest, ringWrapsFromSlot1000ToSlot1WithoutLossWhileTheReaderKeepsUp) {
    openPort(port, 0x3F8, 9600, noParity, false, 4);
    std::string got;
    for (int i = 0; i < 2500; ++i) {
        // The values repeat every 251 bytes, which does not divide 1000, so a slot gets a
        // different value on each pass and a stale byte would be noticed.
        line.arrive(std::string(1, static_cast<char>(i % 251)));
        if (i == 999) {
            EXPECT_EQ(port.writePos.load(), 1);  // slot 1000 filled, wrapped
        }
        // Reading after every seventh byte leaves at most seven unread, far from a full ring,
        // while the positions pass the wrap twice.
        if (i % 7 == 6) {
            while (const std::optional<std::uint8_t> b = readByte(port)) got.push_back(static_cast<char>(*b));
        }
    }
    while (const std::optional<std::uint8_t> b = readByte(port)) got.push_back(static_cast<char>(*b));
    // 2500 is 357 x 7 + 1, so the last byte was still in the ring until the final loop took it.
    ASSERT_EQ(got.size(), 2500u);
    for (int i = 0; i < 2500; ++i) ASSERT_EQ(static_cast<std::uint8_t>(got[i]), i % 251) << i;
}

// Equal read and write positions mean an empty ring, so of the 1000 slots at most 999 can hold
// unread bytes. One more brings the positions together and the whole thousand can no longer be
// read.
TEST_F(DriverTest, aThousandUnreadBytesReadAsAnEmptyRing) {
    openPort(port, 0x3F8, 9600, noParity, false, 4);
    line.arrive(std::string(999, 'a'));
    EXPECT_NE(port.readPos.load(), port.writePos.load());
    line.arrive("b");  // the 1000th unread byte: the write position reaches the read position
    EXPECT_FALSE(readByte(port).has_value());
    line.arrive("c");
    // Only the byte that came after the positions met is found; the earlier ones do not come back.
    const std::optional<std::uint8_t> c = readByte(port);
    ASSERT_TRUE(c.has_value());
    EXPECT_EQ(*c, 'c');
}

TEST_F(DriverTest, polledModeDropsAByteThatCameWithALineError) {
    openPort(port, 0x3F8, 9600, noParity, false, 0);
    line.polled = {{'a', false}, {'b', true}, {'c', false}};
    std::string got;
    int nothings = 0;
    // The four reads give a, nothing, c, nothing. In polled mode an empty result therefore does
    // not prove that the line is empty.
    for (int i = 0; i < 4; ++i) {
        const std::optional<std::uint8_t> b = readByte(port);
        if (!b) {
            ++nothings;
        } else {
            got.push_back(static_cast<char>(*b));
        }
    }
    EXPECT_EQ(got, "ac");
    EXPECT_EQ(nothings, 2);  // the errored byte and the empty line
}

TEST_F(DriverTest, flushEmptiesThePolledLineAndTheRing) {
    openPort(port, 0x3F8, 9600, noParity, false, 0);
    // The errored byte stands in the middle on purpose: a flush that stopped at the first empty
    // read would leave c and d behind.
    line.polled = {{'a', false}, {'b', true}, {'c', false}, {'d', false}};
    flushPort(port);
    EXPECT_TRUE(line.polled.empty());

    openPort(port, 0x3F8, 9600, noParity, false, 4);
    line.arrive("stale answer");
    flushPort(port);
    EXPECT_FALSE(readByte(port).has_value());
}

TEST_F(DriverTest, sendTextSendsEveryCharacterAndNothingMore) {
    openPort(port, 0x3F8, 9600, noParity, false, 4);
    sendText(port, "$026\r");
    sendText(port, "");
    EXPECT_EQ(line.sent, "$026\r");
    line.dsrOn = true;
    EXPECT_TRUE(dataSetReady(port));
    setRts(port, true);
    EXPECT_TRUE(line.rtsOn);
}

TEST_F(DriverTest, framedAnswerAlreadyThereIsTakenWithoutWaiting) {
    openPort(port, 0x3F8, 9600, noParity, false, 4);
    line.arrive("x?>+1.2345\r>9.99999\r");
    std::string answer = "old";
    double t0 = platform::nowMs();
    // The first call drops the noise "x?" and stops reading at the end of its frame, so the second
    // frame is not swallowed with it.
    EXPECT_EQ(receiveFramed(port, 100, ">", "\r", 7, answer), Exchange::answered);
    EXPECT_EQ(answer, "+1.2345");
    EXPECT_EQ(platform::nowMs(), t0);  // no idle while bytes were there
    // What follows the frame stays in the ring.
    EXPECT_EQ(receiveFramed(port, 100, ">", "\r", 7, answer), Exchange::answered);
    EXPECT_EQ(answer, "9.99999");
}

TEST_F(DriverTest, silentLineTimesOutAfterTheDeadlineAndLeavesTheAnswer) {
    openPort(port, 0x3F8, 9600, noParity, false, 4);
    for (std::int32_t timeout : {300, 100, 0}) {
        std::string answer = "keep";
        double t0 = platform::nowMs();
        EXPECT_EQ(receiveFramed(port, timeout, "!", "\r", 6, answer), Exchange::timedOut);
        EXPECT_EQ(answer, "keep");
        double waited = platform::nowMs() - t0;
        // The wait may not be shorter than asked, and may be at most 1 ms longer; a time-out of 0
        // returns almost at once.
        EXPECT_GE(waited, timeout);
        EXPECT_LE(waited, timeout + 1.0);
    }
    EXPECT_GT(line.wakeAcks, 0);
}

TEST_F(DriverTest, unmatchedAnswerTimesOut) {
    openPort(port, 0x3F8, 9600, noParity, false, 4);
    // The end mark alone is no frame. Without a start the text is dropped, and the call goes on
    // waiting until the deadline.
    line.arrive("?\r");
    std::string answer = "keep";
    EXPECT_EQ(receiveFramed(port, 100, ">", "\r", 0, answer), Exchange::timedOut);
    EXPECT_EQ(answer, "keep");
}

TEST_F(DriverTest, noiseLongerThanTheCollectedTextDoesNotHideALaterFrame) {
    openPort(port, 0x3F8, 9600, noParity, false, 4);
    // 600 characters are more than the 255 that the collected text can hold. The frame is still
    // found because noise without a start is dropped as it comes and does not fill the text.
    line.arrive(std::string(600, 'x') + "!000E00\r");
    std::string answer;
    EXPECT_EQ(receiveFramed(port, 300, "!", "\r", 6, answer), Exchange::answered);
    EXPECT_EQ(answer, "000E00");
}

TEST_F(DriverTest, bytesAlreadyWaitingAreReadPastTheDeadline) {
    openPort(port, 0x3F8, 9600, noParity, false, 4);
    // A time-out of 0 has passed at the first look; the deadline is only
    // consulted when no byte is waiting.
    line.arrive("noise>+1.2345\r");
    std::string answer = "old";
    EXPECT_EQ(receiveFramed(port, 0, ">", "\r", 7, answer), Exchange::answered);
    EXPECT_EQ(answer, "+1.2345");
    line.arrive(">+1.23");  // the line falls silent before the frame is whole
    EXPECT_EQ(receiveFramed(port, 0, ">", "\r", 7, answer), Exchange::timedOut);
    // The unfinished frame does not touch the caller's string, which still holds the earlier
    // answer; only the returned result tells the two apart.
    EXPECT_EQ(answer, "+1.2345");
}

TEST_F(DriverTest, collectedTextKeepsItsFirst255Characters) {
    openPort(port, 0x3F8, 9600, noParity, false, 4);
    std::string answer;
    line.arrive("<" + std::string(253, 'x') + ">");  // 255 characters: the end fits
    EXPECT_EQ(receiveFramed(port, 100, "<", ">", -1, answer), Exchange::answered);
    EXPECT_EQ(answer, std::string(253, 'x'));
    // The start and 254 characters fill the text to 255, so the end has no room and the frame can
    // never match. The call must still end at its deadline.
    line.arrive("<" + std::string(254, 'x') + ">");  // the end is the 256th: dropped
    answer = "keep";
    double t0 = platform::nowMs();
    EXPECT_EQ(receiveFramed(port, 100, "<", ">", -1, answer), Exchange::timedOut);
    EXPECT_EQ(answer, "keep");
    EXPECT_GE(platform::nowMs() - t0, 100);  // it still ends when the line is silent
}

// Counts the steps of virtual time, one per wake-up of a waiting loop.
struct WakeCounter : platform::TimeSource {
    int steps = 0;
    // No event of its own, so the counter does not cut the waits it is counting into smaller
    // steps.
    std::int64_t nextEventUs(std::int64_t) override { return platform::never; }
    void advanceTo(std::int64_t) override { ++steps; }
};

TEST_F(DriverTest, silentLineBlocksUntilTheDeadlineInsteadOfPolling) {
    // Interrupt mode and polled mode wait on different paths, and both must sleep until the
    // deadline.
    for (std::uint8_t irq : {std::uint8_t{4}, std::uint8_t{0}}) {
        SCOPED_TRACE(static_cast<int>(irq));
        openPort(port, 0x3F8, 9600, noParity, false, irq);
        WakeCounter wakes;
        sim.clock.addSource(&wakes);
        std::string answer;
        EXPECT_EQ(receiveFramed(port, 300, "!", "\r", 6, answer), Exchange::timedOut);
        // The counter is local to this pass, and the clock would otherwise keep a pointer to it.
        sim.clock.removeSource(&wakes);
        // A loop that looked at the line every millisecond would take some 300 steps for this
        // time-out.
        EXPECT_LE(wakes.steps, 2);
    }
}

// The figure is the day of the month x 86400000 plus the milliseconds since midnight. Day 5 at
// 10:00 gives 432000000 + 36000000 = 468000000.
TEST(Deadlines, calendarClockFigures) {
    platform::WallClock w;
    w.day = 5;
    w.hour = 10;
    EXPECT_EQ(clockMsAt(w), 468000000.0);
    w = {};
    w.day = 17;
    w.hour = 23;
    w.minute = 59;
    w.second = 59;
    w.hundredths = 99;
    EXPECT_EQ(clockMsAt(w), 17 * 86400000.0 + 86399990.0);
}

TEST(Deadlines, expireOnThePlatformClockAcrossTheChangeOfMonth) {
    platform::WallClock start;
    start.year = 2026;
    start.month = 1;
    start.day = 31;
    start.hour = 23;
    start.minute = 59;
    start.second = 59;
    // The clock starts 100 ms before midnight on the last of January, so a deadline of 300 ms
    // falls 200 ms into February, where the calendar figure drops from day 31 to day 1.
    start.hundredths = 90;
    platform::VirtualClock clock(start);
    platform::Platform p;
    p.clock = &clock;
    platform::install(p);

    double before = clockMs();
    Deadline d;
    setDeadline(d, 300);
    EXPECT_FALSE(deadlineExpired(d));
    // One microsecond before the 300 ms are over. The deadline must neither expire early nor be
    // upset by the new month.
    clock.advanceTo(299999);
    EXPECT_FALSE(deadlineExpired(d));
    EXPECT_LT(clockMs(), before);  // the calendar clock fell back on the 1st
    clock.advanceTo(300000);
    EXPECT_TRUE(deadlineExpired(d));

    // Zero and negative times have expired at the first look, without the clock moving.
    setDeadline(d, 0);
    EXPECT_TRUE(deadlineExpired(d));
    setDeadline(d, -50);
    EXPECT_TRUE(deadlineExpired(d));
    // The clock is a local variable, so the platform must not go on pointing at it after the test.
    platform::install(platform::Platform{});
}

}  // namespace
