// The real program on the simulated bench at real speed in a pseudo-terminal
// of 80 x 25: the CPU it uses while it waits in the main menu and in the
// tests menu, and the bytes it sends to the terminal per live refresh of the
// tests menu (a refresh is a burst of output after a quiet spell).
#include "figures.h"
#include "hardware/pty_module_peer.h"
#include "platform/linux/real_clock.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <pwd.h>
#include <stdexcept>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

struct Output {
    long bytes = 0;
    int bursts = 0;
    std::string text;
};

class ProgramInPty {
public:
    ProgramInPty(const std::string& binary, const std::filesystem::path& folder,
                 const std::vector<std::string>& options = {}) {
        winsize size{};
        size.ws_row = 25;
        size.ws_col = 80;
        pid_ = ::forkpty(&master_, nullptr, nullptr, &size);
        if (pid_ < 0) throw std::runtime_error("forkpty failed");
        if (pid_ == 0) {
            if (::chdir(folder.c_str()) != 0) ::_exit(126);
            ::setenv("TERM", "xterm-256color", 1);
            ::setenv("LANG", "C.UTF-8", 1);
            std::vector<char*> argv{const_cast<char*>(binary.c_str())};
            for (const std::string& o : options) argv.push_back(const_cast<char*>(o.c_str()));
            argv.push_back(nullptr);
            ::execv(binary.c_str(), argv.data());
            ::_exit(127);
        }
    }
    ~ProgramInPty() {
        ::kill(pid_, SIGTERM);
        int status = 0;
        ::waitpid(pid_, &status, 0);
        ::close(master_);
    }
    void send(const std::string& keys) { (void)!::write(master_, keys.data(), keys.size()); }
    // Reads what the program sends for the given seconds; a burst starts
    // after at least quietMs without output.
    Output read(double seconds, double quietMs = 40) {
        Output out;
        const std::int64_t end = clock_.nowUs() + static_cast<std::int64_t>(seconds * 1e6);
        std::int64_t last = 0;
        for (;;) {
            std::int64_t left = end - clock_.nowUs();
            if (left <= 0) break;
            pollfd p{master_, POLLIN, 0};
            if (::poll(&p, 1, static_cast<int>(left / 1000) + 1) <= 0) continue;
            char buffer[4096];
            ssize_t n = ::read(master_, buffer, sizeof buffer);
            if (n <= 0) break;
            const std::int64_t now = clock_.nowUs();
            if (last == 0 || now - last > static_cast<std::int64_t>(quietMs * 1000)) ++out.bursts;
            last = now;
            out.bytes += n;
            out.text.append(buffer, static_cast<std::size_t>(n));
        }
        return out;
    }
    bool readUntil(const std::string& text, double seconds) {
        const std::int64_t end = clock_.nowUs() + static_cast<std::int64_t>(seconds * 1e6);
        std::string seen;
        while (clock_.nowUs() < end) {
            seen += read(0.2).text;
            if (seen.find(text) != std::string::npos) return true;
        }
        return false;
    }
    // Seconds the program has spent on a processor so far, from the
    // scheduler's own account in nanoseconds (the 10 ms ticks of
    // /proc/PID/stat are too coarse for a few hundredths of a percent).
    double cpuSeconds() const {
        // Every thread of the program (the live state's writer too):
        // /proc/PID/schedstat alone is the main thread's.
        unsigned long long total = 0;
        const std::filesystem::path tasks = "/proc/" + std::to_string(pid_) + "/task";
        std::error_code error;
        for (const auto& task : std::filesystem::directory_iterator(tasks, error)) {
            std::FILE* f = std::fopen((task.path() / "schedstat").c_str(), "r");
            if (!f) continue;
            unsigned long long ns = 0;
            if (std::fscanf(f, "%llu", &ns) == 1) total += ns;
            std::fclose(f);
        }
        return static_cast<double>(total) / 1e9;
    }

private:
    platform::RealClock clock_;
    pid_t pid_ = -1;
    int master_ = -1;
};

std::filesystem::path freshBenchFolder() {
    char name[] = "/tmp/gasbench-figures-XXXXXX";
    if (!::mkdtemp(name)) throw std::runtime_error("no temporary folder");
    std::filesystem::path folder = name;
    for (const auto& entry : std::filesystem::directory_iterator(std::filesystem::path(GASBENCH_SOURCE_DIR) / "data"))
        std::filesystem::copy_file(entry.path(), folder / entry.path().filename());
    std::filesystem::create_directory(folder / "TESTS");
    return folder;
}

}  // namespace

void terminalFigures(std::vector<Figure>& figures, const std::string& binary) {
    const double seconds = 20;
    const std::filesystem::path folder = freshBenchFolder();
    {
        ProgramInPty program(binary, folder);
        if (!program.readUntil("MAIN MENU", 30)) throw std::runtime_error("the program did not reach the MAIN MENU");
        program.read(2);
        double c0 = program.cpuSeconds();
        program.read(seconds);
        double mainMenu = 100.0 * (program.cpuSeconds() - c0) / seconds;
        figures.push_back({"idle CPU in the main menu", mainMenu, 0.1, "% of a core", "budget: 0.1 % of one core"});

        program.send("\033OP");  // F1: the tests menu
        program.read(3);
        c0 = program.cpuSeconds();
        Output tests = program.read(seconds);
        double testsMenu = 100.0 * (program.cpuSeconds() - c0) / seconds;
        figures.push_back({"idle CPU in the tests menu", testsMenu, 0.3, "% of a core", "budget: 0.3 % of one core"});
        double perRefresh = tests.bursts > 0 ? static_cast<double>(tests.bytes) / tests.bursts : 0;
        // A refresh changes the flow rate, the bell volume and the eight
        // sensor values: ten places of at most 10 characters, each with its
        // cursor move and colour, about 400 bytes; a whole screen is 2000
        // cells and more.
        figures.push_back({"bytes to the terminal per live refresh (" + std::to_string(tests.bursts) + " refreshes)",
                           perRefresh, 400, "bytes", "budget: ten values with cursor moves and colours"});
    }
    // The real bench's path: the modules answer on a pseudo-terminal (the
    // peer here, no bench model in the program), the counter board is a
    // plain file in place of /dev/port, and the hand-held terminal's port is
    // missing (it is opened only for a transfer).
    {
        PtyModulePeer modules(sim::SimSettings(), true);
        const std::string board = (folder / "PORTS.BIN").string();
        {
            std::FILE* f = std::fopen(board.c_str(), "wb");
            if (!f) throw std::runtime_error("no board file");
            std::vector<unsigned char> zeros(0x220, 0);
            zeros[0x20E] = 0x08;  // at the zero mark
            std::fwrite(zeros.data(), 1, zeros.size(), f);
            std::fclose(f);
        }
        // Run as root, the real bench gives up root for its operator once
        // its devices are open: the folder and its files become nobody's
        // (the board's stand-in stays the starting user's).
        if (const passwd* nobody = ::geteuid() == 0 ? ::getpwnam("nobody") : nullptr) {
            std::ofstream(folder / "GASBENCH.CFG", std::ios::app) << "operator = nobody\n";
            for (const auto& e : std::filesystem::recursive_directory_iterator(folder))
                if (e.path() != board && ::lchown(e.path().c_str(), nobody->pw_uid, nobody->pw_gid) != 0)
                    throw std::runtime_error("cannot give the bench folder to nobody");
            if (::chown(folder.c_str(), nobody->pw_uid, nobody->pw_gid) != 0)
                throw std::runtime_error("cannot give the bench folder to nobody");
        }
        ProgramInPty program(binary, folder,
                             {"--bench", "real", "--com1", modules.slavePath, "--com2", "/dev/ttyNOSUCH", "--ports", board});
        if (!program.readUntil("MAIN MENU", 30)) throw std::runtime_error("the real bench did not reach the MAIN MENU");
        auto idleCpu = [&](const std::string& what) {
            program.read(3);
            const double c0 = program.cpuSeconds();
            program.read(seconds);
            figures.push_back({"idle CPU on the real bench (modules on a pty): " + what,
                               100.0 * (program.cpuSeconds() - c0) / seconds, 0.1, "% of a core",
                               "budget: 0.1 % of one core"});
        };
        idleCpu("main menu");
        program.send("\033OP");  // F1: the tests menu
        idleCpu("tests menu");
        program.send("\033OQ");  // F2: TEST DATA, the cursor in its first number field
        idleCpu("a number field of TEST DATA");
    }
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
}
