// The terminal transfer for real: the termios line over a pseudo-terminal
// with the simulated hand-held terminal on its master side, on the real
// clock, in interrupt mode (line 3, the meters data screen) and polled mode
// (line 0, the manual test).
#include "platform/linux/real_clock.h"
#include "platform/linux/termios_serial.h"
#include "records/pty_terminal_peer.h"
#include "records/terminal_link.h"
#include "support/bench_folder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <sys/resource.h>

namespace {

double cpuSeconds() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
           static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

std::string fileText(const std::string& name) {
    const FileBytes b = readBytes(name);
    return std::string(b.begin(), b.end());
}

struct TerminalPty : ::testing::Test {
    BenchFolder folder;
    platform::RealClock clock;
    std::unique_ptr<PtyTerminalPeer> peer;
    std::unique_ptr<platform::SerialDevice> line;
    std::unique_ptr<BenchState> benchPtr = std::make_unique<BenchState>();
    BenchState& bench = *benchPtr;

    // A pseudo-terminal has no modem-control lines: the terminal counts as
    // there only with the installation's setting for a line without DSR.
    // The line is opened by the transfer itself.
    void start(bool paced, bool withoutDsr = true) {
        line.reset();
        peer = std::make_unique<PtyTerminalPeer>(sim::SimSettings(), paced);
        line = platform::termiosLineAt(peer->slavePath);
        install(withoutDsr);
    }
    void install(bool withoutDsr) {
        platform::Platform p;
        p.clock = &clock;
        p.com2 = line.get();
        p.terminalWithoutDsr = withoutDsr;
        platform::install(p);
    }
    platform::TermiosSerial& ttyLine() { return static_cast<platform::TermiosSerial&>(*line); }
    ~TerminalPty() override {
        portByIrqLine[3] = nullptr;
        platform::install(platform::Platform{});
        line.reset();
        peer.reset();
    }
};

TEST_F(TerminalPty, TransferInInterruptAndPolledMode) {
    for (std::uint8_t irq : {std::uint8_t{3}, std::uint8_t{0}}) {
        SCOPED_TRACE(static_cast<int>(irq));
        start(false);
        EXPECT_EQ(receiveFromTerminal(bench, 0x2F8, irq), Transfer::complete);
        EXPECT_EQ(peer->received(), "SDR\r");
        EXPECT_EQ(fileText("TEMP.TXT"), peer->answer());
        EXPECT_EQ(bench.terminalImport.terminalSerialNumber[3].str(), "SIM00003");
        EXPECT_EQ(bench.terminalImport.terminalInitialText[2][3].str(), "304.55");
        EXPECT_EQ(bench.terminalLineFault, "");
        // The port is held for the transfer only.
        EXPECT_FALSE(ttyLine().isOpen());
        bench.terminalImport = TerminalImport{};
    }
}

// Without the setting, a line that cannot tell DSR is no terminal: nothing is
// sent, TEMP.TXT is not made, the port is given back, and the error box
// names the port and says it has no DSR line.
TEST_F(TerminalPty, LineWithoutDsrIsNoTerminalUnlessTheInstallationSaysSo) {
    for (std::uint8_t irq : {std::uint8_t{3}, std::uint8_t{0}}) {
        SCOPED_TRACE(static_cast<int>(irq));
        std::remove("TEMP.TXT");
        start(false, false);
        EXPECT_EQ(receiveFromTerminal(bench, 0x2F8, irq), Transfer::noTerminal);
        EXPECT_EQ(peer->received(), "");
        EXPECT_FALSE(std::fopen("TEMP.TXT", "rb"));
        EXPECT_FALSE(ttyLine().isOpen());
        const std::string port = "PORT " + peer->slavePath;
        EXPECT_EQ(bench.terminalLineFault, port);
        EXPECT_EQ(bench.terminalLineFaultReason, "HAS NO DSR LINE");

        install(true);
        EXPECT_EQ(receiveFromTerminal(bench, 0x2F8, irq), Transfer::complete);
        EXPECT_EQ(peer->received(), "SDR\r");
        EXPECT_EQ(bench.terminalLineFault, "");
    }
}

// A port that cannot be opened fails the transfer (no run-time error), with
// the port and the reason for the box; a long path keeps its end.
TEST_F(TerminalPty, PortThatCannotBeOpenedFailsTheTransfer) {
    struct Case {
        std::string path, fault, reason;
    };
    const Case cases[] = {
        {"/dev/ttyNOSUCH", "CANNOT OPEN /dev/ttyNOSUCH", "NO SUCH FILE OR DIRECTORY"},
        {"/dev/null", "CANNOT OPEN /dev/null", "INAPPROPRIATE IOCTL FOR DEV"},
        {"/dev/serial/by-id/usb-FTDI_0042", "..erial/by-id/usb-FTDI_0042", "NO SUCH FILE OR DIRECTORY"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        line = platform::termiosLineAt(c.path);
        install(true);
        EXPECT_EQ(receiveFromTerminal(bench, 0x2F8, 3), Transfer::noTerminal);
        EXPECT_EQ(bench.terminalLineFault, c.fault);
        EXPECT_EQ(bench.terminalLineFaultReason, c.reason);
    }
}

// At the line's own pace the polled loop keeps up and blocks between bytes.
TEST_F(TerminalPty, PolledTransferAtLinePaceBlocksBetweenBytes) {
    // Never faster than the line; close to its pace on the best of a few
    // transfers (a loaded machine can hold up one of them).
    double bestWall = 1e9;
    for (int attempt = 0; attempt < 3; ++attempt) {
        start(true);
        std::filesystem::remove("TEMP.TXT");
        const double cpu0 = cpuSeconds();
        const std::int64_t t0 = clock.nowUs();
        const Transfer transfer = receiveFromTerminal(bench, 0x2F8, 0);
        const double wall = static_cast<double>(clock.nowUs() - t0) / 1e6;
        const double cpu = cpuSeconds() - cpu0;
        const double lineSeconds = static_cast<double>(peer->answer().size()) * PtyTerminalPeer::byteUs / 1e6;
        std::printf("terminal answer of %zu bytes over the pty, polled: wall %.1f ms (line %.1f ms), CPU %.2f ms\n",
                    peer->answer().size(), wall * 1000, lineSeconds * 1000, cpu * 1000);
        EXPECT_EQ(transfer, Transfer::complete);
        EXPECT_EQ(fileText("TEMP.TXT"), peer->answer());
        EXPECT_GE(wall, lineSeconds);
        EXPECT_LT(cpu, 0.2 * wall);
        bestWall = std::min(bestWall, wall - lineSeconds);
        if (bestWall < 0.2) break;
        bench.terminalImport = TerminalImport{};
    }
    EXPECT_LT(bestWall, 0.2);
}

}  // namespace
