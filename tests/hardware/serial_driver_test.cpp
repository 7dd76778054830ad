#include "hardware/deadlines.h"
#include "hardware/serial_driver.h"
#include "hardware/fake_serial_line.h"
#include "state/bench_state.h"
#include "support/sim_platform.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct FrameCase {
    std::string collected, start, end;
    int count;
    bool matched;
    std::string after;  // the answer, or what is left to be seen by the next call
};

class MatchFrameTable : public ::testing::TestWithParam<FrameCase> {};

TEST_P(MatchFrameTable, answerOrWhatIsLeft) {
    const FrameCase& c = GetParam();
    std::string text = c.collected;
    EXPECT_EQ(matchFrame(text, c.start, c.end, c.count), c.matched);
    EXPECT_EQ(text, c.after);
}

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
        FrameCase{"<>", "<", ">", -1, true, ""}));

struct DriverTest : ::testing::Test {
    SimPlatform sim{60};
    FakeSerialLine line;
    SerialPort port;
    DriverTest() { platform::current().com1 = &line; }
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
    line.arrive("A");
    bool nothing = true;
    EXPECT_EQ(readByte(port, nothing), 'A');
    EXPECT_FALSE(nothing);

    closePort(port);
    EXPECT_FALSE(static_cast<bool>(line.handler));
}

TEST_F(DriverTest, polledOpenInstallsNoHandlerAndClearsPendingBytes) {
    line.polled = {{'x', false}, {'y', false}};
    openPort(port, 0x3F8, 9600, noParity, false, 0);
    EXPECT_FALSE(static_cast<bool>(line.handler));
    EXPECT_TRUE(line.polled.empty());
}

TEST_F(DriverTest, ringWrapsFromSlot1000ToSlot1WithoutLossWhileTheReaderKeepsUp) {
    openPort(port, 0x3F8, 9600, noParity, false, 4);
    std::string got;
    for (int i = 0; i < 2500; ++i) {
        line.arrive(std::string(1, static_cast<char>(i % 251)));
        if (i == 999) {
            EXPECT_EQ(port.writePos.load(), 1);  // slot 1000 filled, wrapped
        }
        if (i % 7 == 6) {
            bool nothing = false;
            for (std::uint8_t b = readByte(port, nothing); !nothing; b = readByte(port, nothing))
                got.push_back(static_cast<char>(b));
        }
    }
    bool nothing = false;
    for (std::uint8_t b = readByte(port, nothing); !nothing; b = readByte(port, nothing))
        got.push_back(static_cast<char>(b));
    ASSERT_EQ(got.size(), 2500u);
    for (int i = 0; i < 2500; ++i) ASSERT_EQ(static_cast<std::uint8_t>(got[i]), i % 251) << i;
}

TEST_F(DriverTest, aThousandUnreadBytesReadAsAnEmptyRing) {
    openPort(port, 0x3F8, 9600, noParity, false, 4);
    line.arrive(std::string(999, 'a'));
    EXPECT_NE(port.readPos.load(), port.writePos.load());
    line.arrive("b");  // the 1000th unread byte: the write position reaches the read position
    bool nothing = false;
    readByte(port, nothing);
    EXPECT_TRUE(nothing);
    line.arrive("c");
    EXPECT_EQ(readByte(port, nothing), 'c');
    EXPECT_FALSE(nothing);
}

TEST_F(DriverTest, polledModeDropsAByteThatCameWithALineError) {
    openPort(port, 0x3F8, 9600, noParity, false, 0);
    line.polled = {{'a', false}, {'b', true}, {'c', false}};
    std::string got;
    int nothings = 0;
    for (int i = 0; i < 4; ++i) {
        bool nothing = false;
        std::uint8_t b = readByte(port, nothing);
        if (nothing) {
            ++nothings;
        } else {
            got.push_back(static_cast<char>(b));
        }
    }
    EXPECT_EQ(got, "ac");
    EXPECT_EQ(nothings, 2);  // the errored byte and the empty line
}

TEST_F(DriverTest, flushEmptiesThePolledLineAndTheRing) {
    openPort(port, 0x3F8, 9600, noParity, false, 0);
    line.polled = {{'a', false}, {'b', true}, {'c', false}, {'d', false}};
    flushPort(port);
    EXPECT_TRUE(line.polled.empty());

    openPort(port, 0x3F8, 9600, noParity, false, 4);
    line.arrive("stale answer");
    flushPort(port);
    bool nothing = false;
    readByte(port, nothing);
    EXPECT_TRUE(nothing);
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
    EXPECT_EQ(receiveFramed(port, 100, ">", "\r", 7, answer), 1);
    EXPECT_EQ(answer, "+1.2345");
    EXPECT_EQ(platform::nowMs(), t0);  // no idle while bytes were there
    // What follows the frame stays in the ring.
    EXPECT_EQ(receiveFramed(port, 100, ">", "\r", 7, answer), 1);
    EXPECT_EQ(answer, "9.99999");
}

TEST_F(DriverTest, silentLineTimesOutAfterTheDeadlineAndLeavesTheAnswer) {
    openPort(port, 0x3F8, 9600, noParity, false, 4);
    for (std::int32_t timeout : {300, 100, 0}) {
        std::string answer = "keep";
        double t0 = platform::nowMs();
        EXPECT_EQ(receiveFramed(port, timeout, "!", "\r", 6, answer), 2);
        EXPECT_EQ(answer, "keep");
        double waited = platform::nowMs() - t0;
        EXPECT_GE(waited, timeout);
        EXPECT_LE(waited, timeout + 1.0);
    }
    EXPECT_GT(line.wakeAcks, 0);
}

TEST_F(DriverTest, unmatchedAnswerTimesOut) {
    openPort(port, 0x3F8, 9600, noParity, false, 4);
    line.arrive("?\r");
    std::string answer = "keep";
    EXPECT_EQ(receiveFramed(port, 100, ">", "\r", 0, answer), 2);
    EXPECT_EQ(answer, "keep");
}

TEST_F(DriverTest, noiseLongerThanTheCollectedTextDoesNotHideALaterFrame) {
    openPort(port, 0x3F8, 9600, noParity, false, 4);
    line.arrive(std::string(600, 'x') + "!000E00\r");
    std::string answer;
    EXPECT_EQ(receiveFramed(port, 300, "!", "\r", 6, answer), 1);
    EXPECT_EQ(answer, "000E00");
}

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
    start.hundredths = 90;
    platform::VirtualClock clock(start);
    platform::Platform p;
    p.clock = &clock;
    platform::install(p);

    double before = clockMs();
    Deadline d;
    setDeadline(d, 300);
    EXPECT_FALSE(deadlineExpired(d));
    clock.advanceTo(299999);
    EXPECT_FALSE(deadlineExpired(d));
    EXPECT_LT(clockMs(), before);  // the calendar clock fell back on the 1st
    clock.advanceTo(300000);
    EXPECT_TRUE(deadlineExpired(d));

    setDeadline(d, 0);
    EXPECT_TRUE(deadlineExpired(d));
    setDeadline(d, -50);
    EXPECT_TRUE(deadlineExpired(d));
    platform::install(platform::Platform{});
}

}  // namespace
