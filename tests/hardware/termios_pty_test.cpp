// The termios line for real, over a pseudo-terminal with the simulated
// modules on its master side, on the real clock.
#include "hardware/pty_module_peer.h"
#include "hardware/remote_modules.h"
#include "hardware/serial_driver.h"
#include "platform/linux/real_clock.h"
#include "platform/linux/termios_serial.h"
#include "platform/runtime_error.h"
#include "state/bench_state.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <sys/resource.h>
#include <termios.h>
#include <vector>

namespace {

double cpuSeconds() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
           static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

bool registered(int fd) {
    const std::vector<int>& fds = platform::inputFds();
    return std::find(fds.begin(), fds.end(), fd) != fds.end();
}

struct PtyTest : ::testing::Test {
    platform::RealClock clock;
    std::unique_ptr<PtyModulePeer> peer;
    std::unique_ptr<platform::SerialDevice> line;
    std::unique_ptr<BenchState> benchPtr = std::make_unique<BenchState>();
    BenchState& bench = *benchPtr;

    void start(const sim::SimSettings& settings = sim::SimSettings(), bool paced = false, std::uint8_t irq = 4) {
        peer = std::make_unique<PtyModulePeer>(settings, paced);
        line = platform::openTermiosLine(peer->slavePath);
        platform::Platform p;
        p.clock = &clock;
        p.com1 = line.get();
        platform::install(p);
        openPort(bench.modulePort, 0x3F8, 9600, noParity, false, irq);
    }
    platform::TermiosSerial& ttyLine() { return static_cast<platform::TermiosSerial&>(*line); }
    ~PtyTest() override {
        if (line) closePort(bench.modulePort);
        portByIrqLine[4] = nullptr;
        platform::install(platform::Platform{});
        line.reset();
        peer.reset();
    }
};

TEST_F(PtyTest, lineIsSetTo9600Baud8N1Raw) {
    start();
    struct termios t {};
    ASSERT_EQ(tcgetattr(ttyLine().descriptor(), &t), 0);
    EXPECT_EQ(cfgetospeed(&t), B9600);
    EXPECT_EQ(cfgetispeed(&t), B9600);
    EXPECT_EQ(t.c_cflag & CSIZE, static_cast<tcflag_t>(CS8));
    EXPECT_EQ(t.c_cflag & (PARENB | CSTOPB | CRTSCTS), 0u);
    EXPECT_EQ(t.c_cflag & (CLOCAL | CREAD), static_cast<tcflag_t>(CLOCAL | CREAD));
    EXPECT_EQ(t.c_lflag & (ICANON | ECHO | ISIG), 0u);
    EXPECT_EQ(t.c_oflag & OPOST, 0u);

    openPort(bench.modulePort, 0x3F8, 2400, evenParity, true, 4);
    ASSERT_EQ(tcgetattr(ttyLine().descriptor(), &t), 0);
    EXPECT_EQ(cfgetospeed(&t), B2400);
    // A pseudo-terminal keeps no parity bit (the kernel clears PARENB on
    // it); the stop bits, the odd/even choice and the parity check stay.
    EXPECT_EQ(t.c_cflag & (PARODD | CSTOPB), static_cast<tcflag_t>(CSTOPB));
    EXPECT_NE(t.c_iflag & INPCK, 0u);
    openPort(bench.modulePort, 0x3F8, 9600, oddParity, false, 4);
    ASSERT_EQ(tcgetattr(ttyLine().descriptor(), &t), 0);
    EXPECT_EQ(t.c_cflag & (PARODD | CSTOPB), static_cast<tcflag_t>(PARODD));
    // A pseudo-terminal has no modem-control lines: DSR cannot be told, and
    // the line does not count as ready.
    EXPECT_EQ(readDsr(bench.modulePort), platform::ModemLine::unreadable);
    EXPECT_FALSE(dataSetReady(bench.modulePort));
}

TEST_F(PtyTest, statusQueryAndValveCommandAnswered) {
    for (std::uint8_t irq : {std::uint8_t{4}, std::uint8_t{0}}) {
        SCOPED_TRACE(irq);
        sim::SimSettings s;
        s.benchNotReady = true;
        start(s, false, irq);
        const std::optional<BenchStatus> status = queryStatus(bench);
        ASSERT_TRUE(status);
        EXPECT_EQ(*status, peer->statusByte());
        EXPECT_TRUE(*status & statusBit::benchNotReady);
        EXPECT_EQ(moduleExchange(bench, "#021101\r", 100, ">", 0), Exchange::answered);
        EXPECT_EQ(bench.moduleAnswer.str(), "");
        EXPECT_TRUE(peer->valveOpen(Valve::V2));
        closePort(bench.modulePort);
        line.reset();
        EXPECT_EQ(peer->received(), "$026\r#021101\r");
    }
}

TEST_F(PtyTest, silentModuleGivesTimeOutAfterTheDeadline) {
    sim::SimSettings s;
    s.module02Fault = sim::ModuleFault::silent;
    start(s);
    // Never before the deadline; soon after it on the best of a few tries
    // (on a loaded machine a single wake-up can come late by chance).
    double best = 1e9;
    for (int attempt = 0; attempt < 5 && best >= 330.0; ++attempt) {
        std::int64_t t0 = clock.nowUs();
        EXPECT_EQ(moduleExchange(bench, "$026\r", 300, "!", 6), Exchange::timedOut);
        double ms = static_cast<double>(clock.nowUs() - t0) / 1000.0;
        std::printf("silent module: time-out after %.1f ms (deadline 300 ms)\n", ms);
        EXPECT_GE(ms, 300.0);
        best = std::min(best, ms);
    }
    EXPECT_LT(best, 330.0);
}

TEST_F(PtyTest, noiseBeforeTheFrameIsSkipped) {
    sim::SimSettings s;
    s.module02Fault = sim::ModuleFault::noise;  // 0xFF 0x00 '~' before the answer
    start(s);
    const std::optional<BenchStatus> status = queryStatus(bench);
    ASSERT_TRUE(status);
    EXPECT_EQ(*status, peer->statusByte());
    EXPECT_EQ(bench.moduleAnswer.length(), 6u);
}

TEST_F(PtyTest, bytesPassUnchangedIncludingFF) {
    for (std::uint8_t irq : {std::uint8_t{4}, std::uint8_t{0}}) {
        SCOPED_TRACE(irq);
        start(sim::SimSettings(), false, irq);
        peer->inject(std::string("\xFF\x00\xFF\xFFz\r", 6));
        std::string answer;
        EXPECT_EQ(receiveFramed(bench.modulePort, 300, "", "\r", -1, answer), Exchange::answered);
        EXPECT_EQ(answer, std::string("\xFF\x00\xFF\xFFz", 5));
    }
}

TEST_F(PtyTest, theLineWakesTheWaitsWhileOpenAndFillsTheRingInInterruptMode) {
    start();
    int fd = ttyLine().descriptor();
    // Interrupt mode: a wait that the line wakes hands what came to the ring.
    EXPECT_TRUE(registered(fd));
    peer->inject(">AB\r");
    EXPECT_FALSE(platform::waitForKey(200));
    EXPECT_EQ((bench.modulePort.writePos.load() + ringSlots - bench.modulePort.readPos.load()) % ringSlots, 4);
    std::string answer;
    // Already in the ring: taken at once, with no wait of its own.
    EXPECT_EQ(receiveFramed(bench.modulePort, 0, ">", "\r", 2, answer), Exchange::answered);
    EXPECT_EQ(answer, "AB");
    // closePort gives the line back: the descriptor is closed and wakes
    // nothing; openPort takes it again, polled.
    closePort(bench.modulePort);
    EXPECT_FALSE(ttyLine().isOpen());
    EXPECT_FALSE(registered(fd));
    openPort(bench.modulePort, 0x3F8, 9600, noParity, false, 0);
    fd = ttyLine().descriptor();
    EXPECT_TRUE(registered(fd));
    EXPECT_FALSE(platform::serviceInput(fd));  // polled: the driver reads the line itself
    EXPECT_TRUE(queryStatus(bench));
    openPort(bench.modulePort, 0x3F8, 9600, noParity, false, 4);
    EXPECT_TRUE(queryStatus(bench));
    std::size_t before = platform::inputFds().size();
    line.reset();
    EXPECT_EQ(platform::inputFds().size(), before - 1);
    EXPECT_FALSE(registered(fd));
}

TEST_F(PtyTest, openingAPathThatIsNoLineIsARunTimeError) {
    try {
        platform::openTermiosLine("/nonexistent/ttyS9");
        FAIL();
    } catch (const platform::RunTimeError& e) {
        EXPECT_EQ(e.code, 2);
        EXPECT_EQ(e.operation, "open");
    }
    try {
        platform::openTermiosLine("/dev/null");
        FAIL();
    } catch (const platform::RunTimeError& e) {
        EXPECT_EQ(e.code, ENOTTY);
    }
}

TEST_F(PtyTest, statusExchangeTimeAgainstTheLine) {
    sim::SimSettings s;
    s.turnaroundMs = 3;
    start(s, true);
    // 5 command bytes and 8 answer bytes on the line, plus the turnaround.
    const double physicalMs = 13 * PtyModulePeer::byteUs / 1000.0 + 3.0;
    // The median of a series of 15, judged on the best of up to five series:
    // a driver that adds a delay of its own slows every series, while other
    // work on a loaded machine slows one now and then.
    double bestMedian = 1e9;
    for (int series = 0; series < 5 && bestMedian > 1.2 * physicalMs; ++series) {
        std::vector<double> ms;
        for (int i = 0; i < 15; ++i) {
            std::int64_t t0 = clock.nowUs();
            const bool answered = queryStatus(bench).has_value();
            ms.push_back(static_cast<double>(clock.nowUs() - t0) / 1000.0);
            ASSERT_TRUE(answered);
        }
        std::sort(ms.begin(), ms.end());
        double median = ms[ms.size() / 2];
        std::printf("status exchange over the pty at 9600 baud: median %.2f ms, best %.2f ms, worst %.2f ms; "
                    "line limit %.2f ms, allowed %.2f ms\n",
                    median, ms.front(), ms.back(), physicalMs, 1.2 * physicalMs);
        EXPECT_GE(ms.front(), physicalMs - 1.5);  // the peer does pace the line
        bestMedian = std::min(bestMedian, median);
    }
    EXPECT_LE(bestMedian, 1.2 * physicalMs);
}

// The real clock, counting the waits that the program blocks in.
struct CountingClock : platform::ClockBackend {
    platform::RealClock real;
    int waits = 0;
    std::int64_t nowUs() override { return real.nowUs(); }
    void waitUntil(std::int64_t targetUs, bool wakeOnInput) override {
        ++waits;
        real.waitUntil(targetUs, wakeOnInput);
    }
    platform::WallClock wallClock() override { return real.wallClock(); }
};

// Every wake-up of a waiting program costs the processor more than reading
// a few characters: an answer paced at 9600 baud is taken in a wait for its
// first character and one for the rest, not one wait per character (the
// status answer has 8). A polled line keeps one character and is read as
// they come.
TEST_F(PtyTest, aPacedAnswerIsTakenInAFewWaitsNotOnePerCharacter) {
    start(sim::SimSettings(), true);
    CountingClock counting;
    platform::Platform p = platform::current();
    p.clock = &counting;
    platform::install(p);
    int fewest = 1000;
    for (int i = 0; i < 10; ++i) {
        counting.waits = 0;
        ASSERT_TRUE(queryStatus(bench));
        fewest = std::min(fewest, counting.waits);
    }
    std::printf("waits of a paced status exchange: fewest %d of 10\n", fewest);
    EXPECT_LE(fewest, 3);
    p.clock = &clock;
    platform::install(p);
}

TEST_F(PtyTest, silentWaitBlocksInsteadOfSpinning) {
    for (std::uint8_t irq : {std::uint8_t{4}, std::uint8_t{0}}) {
        SCOPED_TRACE(irq);
        sim::SimSettings s;
        s.module02Fault = sim::ModuleFault::silent;
        start(s, false, irq);
        double cpu0 = cpuSeconds();
        std::int64_t t0 = clock.nowUs();
        peer->inject("zz");  // bytes that wake the wait once, then silence
        std::string answer;
        EXPECT_EQ(receiveFramed(bench.modulePort, 300, "!", "\r", 6, answer), Exchange::timedOut);
        double wall = static_cast<double>(clock.nowUs() - t0) / 1e6;
        double cpu = cpuSeconds() - cpu0;
        std::printf("silent 300 ms wait (%s): wall %.1f ms, CPU %.2f ms\n", irq ? "interrupt" : "polled",
                    wall * 1000, cpu * 1000);
        EXPECT_LT(cpu, 0.1 * wall);
    }
}

// After an answered exchange the line may still hold what followed the
// frame: a wait that does not read the line (a key wait in a menu or a
// number field, a delay) must block all the same.
TEST_F(PtyTest, waitAfterAnAnsweredExchangeBlocks) {
    for (std::uint8_t irq : {std::uint8_t{4}, std::uint8_t{0}}) {
        SCOPED_TRACE(irq);
        start(sim::SimSettings(), false, irq);
        ASSERT_TRUE(queryStatus(bench));
        const double cpu0 = cpuSeconds();
        const std::int64_t t0 = clock.nowUs();
        EXPECT_FALSE(platform::waitForKey(300));
        platform::idle(100);
        const double wall = static_cast<double>(clock.nowUs() - t0) / 1e6;
        const double cpu = cpuSeconds() - cpu0;
        std::printf("key wait after an exchange (%s): wall %.1f ms, CPU %.2f ms\n", irq ? "interrupt" : "polled",
                    wall * 1000, cpu * 1000);
        EXPECT_GE(wall, 0.3);
        EXPECT_LT(cpu, 0.05 * wall);
    }
}

TEST_F(PtyTest, hungUpLineReadsSilentWithoutSpinning) {
    for (std::uint8_t irq : {std::uint8_t{4}, std::uint8_t{0}}) {
        SCOPED_TRACE(irq);
        start(sim::SimSettings(), false, irq);
        peer->hangUp();
        double cpu0 = cpuSeconds();
        std::int64_t t0 = clock.nowUs();
        EXPECT_EQ(moduleExchange(bench, "$026\r", 300, "!", 6), Exchange::timedOut);
        double wall = static_cast<double>(clock.nowUs() - t0) / 1e6;
        double cpu = cpuSeconds() - cpu0;
        std::printf("hung-up line, 300 ms wait (%s): wall %.1f ms, CPU %.2f ms\n", irq ? "interrupt" : "polled",
                    wall * 1000, cpu * 1000);
        EXPECT_LT(cpu, 0.1 * wall);
    }
}

TEST(MarkedInput, errorsAreMarkedAndFFIsDoubled) {
    platform::MarkedInputDecoder d;
    std::string in("a\xFF\xFF\xFF\x00q\xFF\x00\x00", 9);
    std::string bytes;
    std::vector<bool> errors;
    for (char c : in) {
        std::uint8_t b = 0;
        bool e = false;
        if (d.feed(static_cast<std::uint8_t>(c), b, e)) {
            bytes.push_back(static_cast<char>(b));
            errors.push_back(e);
        }
    }
    EXPECT_EQ(bytes, std::string("a\xFFq\x00", 4));
    EXPECT_EQ(errors, (std::vector<bool>{false, false, true, true}));
}

}  // namespace

namespace {

// A line held at the start keeps its device for every later open: the
// program may no longer be allowed to open the path (here the path is gone),
// and an exchange still answers. A line not held opens the path again.
TEST_F(PtyTest, aHeldLineKeepsItsDeviceAcrossCloseAndOpen) {
    peer = std::make_unique<PtyModulePeer>(sim::SimSettings(), false);
    char folder[] = "/tmp/gasbench-held-XXXXXX";
    ASSERT_NE(::mkdtemp(folder), nullptr);
    const std::string path = std::string(folder) + "/ttyBENCH";
    ASSERT_EQ(::symlink(peer->slavePath.c_str(), path.c_str()), 0);
    auto held = std::make_unique<platform::TermiosSerial>(path);
    platform::TermiosSerial unheld(path);
    EXPECT_TRUE(held->hold());
    ASSERT_EQ(::unlink(path.c_str()), 0);
    ::rmdir(folder);
    line = std::move(held);
    platform::Platform p;
    p.clock = &clock;
    p.com1 = line.get();
    platform::install(p);
    for (int round = 1; round <= 2; ++round) {
        SCOPED_TRACE(round);
        openPort(bench.modulePort, 0x3F8, 9600, noParity, false, 4);
        EXPECT_TRUE(queryStatus(bench).has_value());
        closePort(bench.modulePort);
    }
    openPort(bench.modulePort, 0x3F8, 9600, noParity, false, 4);  // for the fixture's close
    EXPECT_FALSE(unheld.hold());
    try {
        unheld.open();
        ADD_FAILURE() << "a line not held opened a path that is gone";
    } catch (const platform::RunTimeError& e) {
        EXPECT_EQ(e.code, ENOENT);
    }
}

}  // namespace
