#include "e2e/tmux_screen.h"

#include "platform/linux/real_clock.h"

#include <array>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <stdexcept>
#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace {
// curses colour numbers (as the terminal reports them) to the bench's.
constexpr int benchColour[8] = {0, 4, 2, 6, 1, 5, 3, 7};

std::string shellQuote(const std::string& s) {
    std::string out = "'";
    for (char c : s) {
        if (c == '\'') out += "'\\''";
        else out += c;
    }
    return out + "'";
}

void appendUtf8(std::string& out, char32_t c) {
    if (c < 0x80) out += static_cast<char>(c);
    else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

struct Sgr {
    int fg = 7, bg = 0;
    bool bold = false, blink = false;
    void apply(const std::vector<int>& p) {
        for (std::size_t i = 0; i < p.size(); ++i) {
            int v = p[i];
            if (v == 0) *this = Sgr{};
            else if (v == 1) bold = true;
            else if (v == 22) bold = false;
            else if (v == 5) blink = true;
            else if (v == 25) blink = false;
            else if (v >= 30 && v <= 37) fg = benchColour[v - 30];
            else if (v == 39) fg = 7;
            else if (v >= 40 && v <= 47) bg = benchColour[v - 40];
            else if (v == 49) bg = 0;
            else if (v >= 90 && v <= 97) fg = benchColour[v - 90] + 8;
            else if (v >= 100 && v <= 107) bg = benchColour[v - 100];
            else if ((v == 38 || v == 48) && i + 2 < p.size() && p[i + 1] == 5) {
                int n = p[i + 2];
                int c = n < 8 ? benchColour[n] : (n < 16 ? benchColour[n - 8] + 8 : 7);
                if (v == 38) fg = c; else bg = c & 7;
                i += 2;
            }
        }
    }
};
}  // namespace

std::string TerminalScreen::text(int column, int line, int length) const {
    std::string out;
    for (int i = 0; i < length; ++i) appendUtf8(out, at(column + i, line).ch);
    return out;
}

void pauseRealMs(int ms) {
    platform::RealClock clock;
    clock.waitUntil(clock.nowUs() + ms * 1000LL, false);
}

TmuxSession::TmuxSession(const std::string& dir, const std::string& command, int columns, int lines) {
    // The server's socket lives in the session's own folder: no name in the
    // shared tmux folder that another run, or a server left by a killed one
    // whose process id came round again, could also use.
    socket_ = dir + "/tmux.socket";
    // Each session its own status file: a second start in the same folder
    // must not read the status its killed predecessor's shell wrote there
    // (it did: 137, SIGKILL, taken as the second program's exit).
    static std::atomic<int> sessions{0};
    statusFile_ = dir + "/.exit-status." + std::to_string(::getpid()) + "." + std::to_string(++sessions);
    std::remove(statusFile_.c_str());
    std::string inner = "cd " + shellQuote(dir) + " && LANG=C.UTF-8 " + command + "; echo $? > " + shellQuote(statusFile_);
    // The pane stays after the program ends, even one that ends at once
    // (set before the pane is made, in the same tmux command).
    run("-f /dev/null set-option -g remain-on-exit on \\; new-session -d -x " + std::to_string(columns) + " -y " +
        std::to_string(lines) + " -s e2e " + shellQuote(inner));
}

TmuxSession::~TmuxSession() { run("kill-server"); }

std::string TmuxSession::run(const std::string& args) {
    std::string cmd = "LANG=C.UTF-8 tmux -S " + shellQuote(socket_) + " " + args + " 2>/dev/null";
    std::FILE* p = ::popen(cmd.c_str(), "r");
    if (!p) throw std::runtime_error("cannot run tmux");
    std::string out;
    std::array<char, 4096> buf{};
    std::size_t n;
    while ((n = std::fread(buf.data(), 1, buf.size(), p)) > 0) out.append(buf.data(), n);
    ::pclose(p);
    return out;
}

void TmuxSession::sendKeys(const std::vector<std::string>& keys) {
    for (const std::string& k : keys) {
        run("send-keys -t e2e " + shellQuote(k));
        // Each key is read by the program before the next one is sent, and
        // before the test goes on: on a loaded machine the program may not
        // run for a while, and would then read a lone ESC together with the
        // next key, or read keys only after the test changed the terminal.
        waitUntilInputRead(10);
        pauseRealMs(60);  // lets a lone ESC stand apart from the next key
    }
}

bool TmuxSession::waitUntilInputRead(double timeoutSeconds) {
    const std::string tty = run("display-message -p -t e2e '#{pane_tty}'");
    const int fd = ::open(tty.substr(0, tty.find('\n')).c_str(), O_RDONLY | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) return false;  // the pane is gone: nobody reads any more
    platform::RealClock clock;
    const std::int64_t end = clock.nowUs() + static_cast<std::int64_t>(timeoutSeconds * 1e6);
    bool read = false;
    for (;;) {
        int waiting = 0;  // bytes the terminal holds that the program has not read
        read = ::ioctl(fd, FIONREAD, &waiting) != 0 || waiting == 0;
        if (read || clock.nowUs() >= end) break;
        pauseRealMs(10);
    }
    ::close(fd);
    return read;
}

std::string TmuxSession::plainText() { return run("capture-pane -p -S - -t e2e"); }

void TmuxSession::resize(int columns, int lines) {
    run("resize-window -t e2e -x " + std::to_string(columns) + " -y " + std::to_string(lines));
}

TerminalScreen TmuxSession::capture() {
    std::string raw = run("capture-pane -p -e -N -t e2e");
    TerminalScreen s;
    s.cells.assign(25, std::vector<TerminalCell>(80));
    Sgr sgr;
    int line = 0, col = 0;
    for (std::size_t i = 0; i < raw.size() && line < 25;) {
        unsigned char c = static_cast<unsigned char>(raw[i]);
        if (c == '\x1b' && i + 1 < raw.size() && raw[i + 1] == '[') {
            std::size_t j = i + 2;
            std::vector<int> params;
            int v = 0;
            bool any = false;
            while (j < raw.size() && ((raw[j] >= '0' && raw[j] <= '9') || raw[j] == ';')) {
                if (raw[j] == ';') { params.push_back(any ? v : 0); v = 0; any = false; }
                else { v = v * 10 + (raw[j] - '0'); any = true; }
                ++j;
            }
            params.push_back(any ? v : 0);
            if (j < raw.size() && raw[j] == 'm') sgr.apply(params);
            i = j + 1;
            continue;
        }
        if (c == '\n') { ++line; col = 0; ++i; continue; }
        char32_t cp = c;
        int len = 1;
        if (c >= 0xF0) { cp = c & 0x07; len = 4; }
        else if (c >= 0xE0) { cp = c & 0x0F; len = 3; }
        else if (c >= 0xC0) { cp = c & 0x1F; len = 2; }
        for (int k = 1; k < len && i + k < raw.size(); ++k) cp = (cp << 6) | (raw[i + k] & 0x3F);
        i += len;
        if (col < 80) {
            TerminalCell& cell = s.cells[line][col];
            cell.ch = cp;
            cell.fg = sgr.fg + ((sgr.bold && sgr.fg < 8) ? 8 : 0);
            cell.bg = sgr.bg;
            cell.blink = sgr.blink;
        }
        ++col;
    }
    return s;
}

bool TmuxSession::cursorVisible() { return run("display-message -p -t e2e '#{cursor_flag}'").rfind("1", 0) == 0; }
bool TmuxSession::alternateScreen() { return run("display-message -p -t e2e '#{alternate_on}'").rfind("1", 0) == 0; }
bool TmuxSession::dead() { return run("display-message -p -t e2e '#{pane_dead}'").rfind("1", 0) == 0; }
int TmuxSession::exitStatus() {
    // The shell around the program writes its exit status into a file:
    // tmux itself does not always learn it.
    platform::RealClock clock;
    std::int64_t end = clock.nowUs() + 5000000;
    while (clock.nowUs() < end) {
        std::ifstream in(statusFile_);
        int status;
        if (in >> status) return status;
        pauseRealMs(50);
    }
    return -1;
}
int TmuxSession::pid() {
    // The program is the one child of the pane's shell. It is looked for
    // until it is there (a loaded machine may not have started it yet) and
    // never answered by 0 or -1: kill() would take those for the test's own
    // process group or every process of the user.
    platform::RealClock clock;
    const std::int64_t end = clock.nowUs() + 20000000;
    do {
        const int shell = std::atoi(run("display-message -p -t e2e '#{pane_pid}'").c_str());
        if (shell > 1) {
            std::ifstream children("/proc/" + std::to_string(shell) + "/task/" + std::to_string(shell) + "/children");
            int child = 0;
            if (children >> child && child > 1) return child;
        }
        pauseRealMs(50);
    } while (clock.nowUs() < end);
    throw std::runtime_error("the program in the tmux pane has no process");
}

bool TmuxSession::waitFor(const std::function<bool(const TerminalScreen&)>& pred, double timeoutSeconds) {
    platform::RealClock clock;
    std::int64_t end = clock.nowUs() + static_cast<std::int64_t>(timeoutSeconds * 1e6);
    while (clock.nowUs() < end) {
        if (pred(capture())) return true;
        pauseRealMs(50);
    }
    return pred(capture());
}

bool TmuxSession::waitForExit(double timeoutSeconds) {
    // A program that ends at once can take its pane with it before the pane
    // is kept on exit; the status file the shell writes says it ended too.
    auto ended = [this] { return dead() || std::ifstream(statusFile_).good(); };
    platform::RealClock clock;
    std::int64_t end = clock.nowUs() + static_cast<std::int64_t>(timeoutSeconds * 1e6);
    while (clock.nowUs() < end) {
        if (ended()) return true;
        pauseRealMs(50);
    }
    return ended();
}
