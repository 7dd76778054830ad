// The real program on the real bench's path (--bench real): the modules
// answer on a pseudo-terminal at line pace, a plain file stands in for the
// counter board's ports, and the hand-held terminal's port does not exist.
#include "e2e/e2e_bench_folder.h"
#include "e2e/tmux_screen.h"
#include "hardware/pty_module_peer.h"
#include "support/command_output.h"
#include "support/unprivileged_user.h"

#include <gtest/gtest.h>

#include <pwd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

bool showsMainMenu(const TerminalScreen& s) { return s.text(36, 3, 9) == "MAIN MENU"; }

// Run as root, the real bench gives up root for the installation's operator
// once its devices are open: the bench folder and its files (all but the
// board's stand-in, which must be the starting user's) become nobody's.
// Otherwise it runs as the user who starts it. The user it runs as.
uid_t runAsNobody(const E2eBenchFolder& bench, const std::string& board) {
    if (::geteuid() != 0) return ::geteuid();
    const passwd* nobody = ::getpwnam("nobody");
    if (!nobody) return ::geteuid();
    std::ofstream(bench.path / "GASBENCH.CFG", std::ios::app) << "operator = nobody\n";
    for (const auto& e : std::filesystem::recursive_directory_iterator(bench.path)) {
        if (e.path() != board) {
            EXPECT_EQ(::lchown(e.path().c_str(), nobody->pw_uid, nobody->pw_gid), 0);
        }
    }
    EXPECT_EQ(::chown(bench.path.c_str(), nobody->pw_uid, nobody->pw_gid), 0);
    return nobody->pw_uid;
}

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
    const uid_t benchUser = runAsNobody(bench, board);
    TmuxSession tmux(bench.path.string(), std::string(GASBENCH_BINARY) + " --bench real --com1 " + modules.slavePath +
                                              " --com2 /dev/ttyNOSUCH --ports " + board);
    ASSERT_TRUE(tmux.waitFor(showsMainMenu, 30)) << tmux.plainText();
    // The devices were opened first; what the program wrote since is its user's.
    struct stat key {};
    ASSERT_EQ(::stat((bench.path / "BENCH.KEY").c_str(), &key), 0);
    EXPECT_EQ(key.st_uid, benchUser);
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

namespace {

// The program started without a screen; its exit code and what it printed.
std::string runToItsEnd(const E2eBenchFolder& bench, const std::string& arguments) {
    const std::string line = "cd " + bench.path.string() + " && env -u SUDO_UID -u SUDO_GID timeout 30 " +
                             std::string(GASBENCH_BINARY) + " " + arguments + " </dev/null 2>&1 >/dev/null";
    return exitCodeAndOutput(line);
}

}  // namespace

// The board's writes go only to the port device or to a stand-in file of the
// bench folder that the starting user owns: a privileged start can be pointed
// at no other file. Root with no one to become refuses to run the real bench.
TEST(EndToEnd, RealBenchRefusesPortsElsewhereAndRootWithNoOneToBecome) {
    E2eBenchFolder bench;
    PtyModulePeer modules(sim::SimSettings(), true);
    const std::string folder = bench.path.string();
    std::ofstream(bench.path / "PORTS.BIN") << std::string(0x220, '\0');
    std::ofstream(bench.path / "OTHERS.BIN") << std::string(0x220, '\0');
    std::filesystem::create_symlink(bench.path / "PORTS.BIN", bench.path / "LINK.BIN");
    const bool root = ::geteuid() == 0;
    const passwd* nobody = ::getpwnam("nobody");
    if (root && nobody) {
        ASSERT_EQ(::chown((bench.path / "OTHERS.BIN").c_str(), nobody->pw_uid, nobody->pw_gid), 0);
    }
    const std::string devices = "--bench real --com1 " + modules.slavePath + " --com2 /dev/ttyNOSUCH --ports ";
    struct Case {
        const char* what;
        bool needsRoot;
        std::string ports;
        std::string result;
    } cases[] = {
        {"root with no operator and no sudo caller", true, folder + "/PORTS.BIN",
         "77|gasbench: the real bench runs as root only to open its devices: name the user it then runs as in "
         "GASBENCH.CFG (operator = NAME) or start it through sudo\n"},
        {"a file outside the bench folder", false, "/etc/hostname",
         "13|Runtime error 13: open /etc/hostname: neither the port device /dev/port nor a file of the bench folder\n"},
        {"a device that is not the port device", false, "/dev/null",
         "13|Runtime error 13: open /dev/null: neither the port device /dev/port nor a file of the bench folder\n"},
        {"a link in the bench folder", false, folder + "/LINK.BIN",
         "40|Runtime error 40: open " + folder + "/LINK.BIN: Too many levels of symbolic links\n"},
        {"a file of another user", true, folder + "/OTHERS.BIN",
         "13|Runtime error 13: open " + folder + "/OTHERS.BIN: a file of another user (uid " +
             std::to_string(nobody ? nobody->pw_uid : 0) + ")\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.needsRoot && (!root || !nobody)) continue;
        std::ofstream(bench.path / "GASBENCH.CFG") << (c.what == cases[0].what || !root ? "" : "operator = nobody\n");
        EXPECT_EQ(runToItsEnd(bench, devices + c.ports), c.result);
    }
    EXPECT_FALSE(std::filesystem::exists(bench.path / "BENCH.KEY")) << "the program went on past its devices";
}

// Installed setuid root (AT_SECURE), the program is refused unless it runs the
// real bench and a GASBENCH.CFG that root keeps, in a folder only root may
// write, allows it. Allowed, it goes on as the user who started it, who may
// not write root's bench folder: the start ends on that.
TEST(EndToEnd, ASetuidStartIsRefusedUnlessTheInstallationAllowsIt) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to make a setuid program";
    E2eBenchFolder bench;
    PtyModulePeer modules(sim::SimSettings(), true);
    const std::filesystem::path program = bench.path / "gasbench-setuid";
    std::filesystem::copy_file(GASBENCH_BINARY, program);
    ASSERT_EQ(::chmod(program.c_str(), 04755), 0);
    ASSERT_EQ(::chmod(bench.path.c_str(), 0755), 0);
    ::chmod(modules.slavePath.c_str(), 0666);
    const std::filesystem::path board = bench.path / "PORTS.BIN";
    std::ofstream(board) << std::string(0x220, '\0');
    giveToUnprivilegedUser(board);  // the stand-in is the starting user's
    const std::string real = " --bench real --com1 " + modules.slavePath + " --com2 /dev/ttyNOSUCH --ports " +
                             board.string();
    const std::string refused = "77|gasbench: started setuid or with file capabilities: refused";
    const std::string allowsIt = " (privileged_start = 1 in a GASBENCH.CFG of root's, in a folder only root may "
                                 "write, allows it for the real bench)\n";
    struct Case {
        const char* what;
        std::string settings;
        unsigned settingsMode;
        std::string arguments;
        std::string result;
    } cases[] = {
        {"the simulated bench", "privileged_start = 1\n", 0644, "", refused + "\n"},
        {"a command", "privileged_start = 1\n", 0644, "results list", refused + "\n"},
        {"the real bench, not allowed", "", 0644, real, refused + allowsIt},
        {"allowed in settings others may write", "privileged_start = 1\n", 0666, real, refused + allowsIt},
        {"allowed in a folder of another owner", "privileged_start = 1\n", 0644, real, refused + allowsIt},
        {"allowed", "privileged_start = 1\n", 0644, real,
         "73|gasbench: the bench folder " + bench.path.string() + " cannot be written: Permission denied\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const bool othersFolder = std::string(c.what) == "allowed in a folder of another owner";
        ASSERT_EQ(::chown(bench.path.c_str(), othersFolder ? unusedUserId() : 0, 0), 0);
        std::ofstream(bench.path / "GASBENCH.CFG", std::ios::trunc) << c.settings;
        ::chmod((bench.path / "GASBENCH.CFG").c_str(), c.settingsMode);
        const std::string line = "timeout 30 " + program.string() + " " + c.arguments + " </dev/null 2>&1 >/dev/null";
        const std::string result = runAsUnprivilegedUser(bench.path, [&] { return exitCodeAndOutput(line); });
        EXPECT_EQ(result, c.result);
    }
    ASSERT_EQ(::chown(bench.path.c_str(), 0, 0), 0);
    EXPECT_FALSE(std::filesystem::exists(bench.path / "BENCH.KEY"));
}
