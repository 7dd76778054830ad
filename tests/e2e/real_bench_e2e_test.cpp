// The real program on the real bench's path (--bench real): the modules
// answer on a pseudo-terminal at line pace, a plain file stands in for the
// counter board's ports, and the hand-held terminal's port does not exist.
#include "e2e/e2e_bench_folder.h"
#include "e2e/tmux_screen.h"
#include "hardware/pty_module_peer.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

bool showsMainMenu(const TerminalScreen& s) { return s.text(36, 3, 9) == "MAIN MENU"; }

}  // namespace

// The start opens only the module line: a missing COM2 is met at the first
// transfer (F3 of METERS DATA), which fails with the box naming the port and
// the reason; the program goes on.
TEST(EndToEnd, RealBenchStartsWithoutTheTerminalPortAndTheTransferNamesIt) {
    E2eBenchFolder bench;
    PtyModulePeer modules(sim::SimSettings(), true);
    const std::string board = (bench.path / "PORTS.BIN").string();
    {
        std::FILE* f = std::fopen(board.c_str(), "wb");
        ASSERT_NE(f, nullptr);
        std::vector<unsigned char> ports(0x220, 0);
        ports[0x20E] = 0x08;  // the bell at its zero mark
        std::fwrite(ports.data(), 1, ports.size(), f);
        std::fclose(f);
    }
    TmuxSession tmux(bench.path.string(), std::string(GASBENCH_BINARY) + " --bench real --com1 " + modules.slavePath +
                                              " --com2 /dev/ttyNOSUCH --ports " + board);
    ASSERT_TRUE(tmux.waitFor(showsMainMenu, 30)) << tmux.plainText();
    tmux.sendKeys({"F1"});
    ASSERT_TRUE(tmux.waitFor([](const TerminalScreen& s) { return s.text(33, 2, 14) == "AUTOMATIC TEST"; }, 15));
    tmux.sendKeys({"F1"});  // METERS DATA
    pauseRealMs(1500);
    tmux.sendKeys({"F3"});  // the import from the hand-held terminal
    ASSERT_TRUE(tmux.waitFor(
        [](const TerminalScreen& s) {
            return s.text(28, 11, 22) == "   COMMUNICATION ERROR" && s.text(28, 12, 26) == "CANNOT OPEN /dev/ttyNOSUCH" &&
                   s.text(28, 13, 25) == "NO SUCH FILE OR DIRECTORY";
        },
        15))
        << tmux.plainText();
    EXPECT_FALSE(tmux.dead());
}
