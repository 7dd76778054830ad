#include "platform/platform.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace platform {

namespace {
// Signals after which the program cannot go on: the code itself went wrong.
constexpr int fatalSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGABRT, SIGILL, SIGTRAP, SIGSYS};
// Signals that would end the program by default; each ends it in order.
constexpr int endingSignals[] = {SIGINT,  SIGTERM, SIGHUP,    SIGQUIT, SIGUSR1, SIGUSR2, SIGALRM,
                                 SIGVTALRM, SIGPROF, SIGPOLL, SIGPWR, SIGXCPU, SIGSTKFLT};
// Signals that would stop or kill it for a write; ignored.
constexpr int ignoredSignals[] = {SIGPIPE, SIGXFSZ, SIGTSTP, SIGTTIN, SIGTTOU};

std::atomic<int> pendingSignal{0};
int signalPipe[2] = {-1, -1};

// What the last handler uses; set outside any handler, read inside one.
std::atomic<SerialDevice*> lastLines[2]{nullptr, nullptr};  // COM1, COM2
std::atomic<ConsoleFrontEnd*> lastFrontEnd{nullptr};
char lastCommand[2][32];
std::atomic<std::size_t> lastCommandLength[2]{0, 0};
alignas(16) char lastHandlerStack[64 * 1024];

int lineIndex(std::uint16_t basePort) { return basePort == 0x2F8 ? 1 : 0; }

void onSignal(int sig) {
    pendingSignal.store(sig);
    wakeWaitsFromHandler();
}

// The handler runs once (SA_RESETHAND): a second fault inside it ends the
// program at once by the signal's default.
void onFatalSignal(int sig) {
    const int savedErrno = errno;
    for (int i = 0; i < 2; ++i) {
        SerialDevice* line = lastLines[i].load();
        const std::size_t n = lastCommandLength[i].load();
        if (line && n > 0) line->transmitInLastHandler(lastCommand[i], n);
    }
    if (ConsoleFrontEnd* frontEnd = lastFrontEnd.load()) frontEnd->restoreInLastHandler();
    errno = savedErrno;
    ::raise(sig);
}
}  // namespace

void installSignalHandlers() {
    if (signalPipe[0] < 0 && ::pipe2(signalPipe, O_NONBLOCK | O_CLOEXEC) != 0) signalPipe[0] = signalPipe[1] = -1;

    struct sigaction ending {};
    ending.sa_handler = onSignal;
    sigemptyset(&ending.sa_mask);
    for (int sig : endingSignals) sigaction(sig, &ending, nullptr);
    for (int sig = SIGRTMIN; sig <= SIGRTMAX; ++sig) sigaction(sig, &ending, nullptr);

    struct sigaction ignored {};
    ignored.sa_handler = SIG_IGN;
    sigemptyset(&ignored.sa_mask);
    for (int sig : ignoredSignals) sigaction(sig, &ignored, nullptr);

    // A stack of its own, so that a stack overflow still reaches the handler.
    stack_t stack{};
    stack.ss_sp = lastHandlerStack;
    stack.ss_size = sizeof lastHandlerStack;
    (void)::sigaltstack(&stack, nullptr);
    struct sigaction fatal {};
    fatal.sa_handler = onFatalSignal;
    fatal.sa_flags = SA_RESETHAND | SA_NODEFER | SA_ONSTACK;
    sigemptyset(&fatal.sa_mask);
    for (int sig : fatalSignals) sigaction(sig, &fatal, nullptr);
}

void setLastCommand(std::uint16_t basePort, const std::string& bytes) {
    const int i = lineIndex(basePort);
    lastCommandLength[i].store(0);
    const std::size_t n = std::min(bytes.size(), sizeof lastCommand[i] - 1);
    std::memcpy(lastCommand[i], bytes.data(), n);
    lastCommandLength[i].store(n);
}

void armLastHandler(const Platform& p) {
    lastLines[0].store(p.com1);
    lastLines[1].store(p.com2);
    lastFrontEnd.store(p.frontEnd);
}

int signalWakeFd() { return signalPipe[0]; }

void wakeWaitsFromHandler() {
    if (signalPipe[1] < 0) return;
    const int savedErrno = errno;
    char c = 1;
    ssize_t ignored = ::write(signalPipe[1], &c, 1);
    (void)ignored;
    errno = savedErrno;
}

bool signalPending() { return pendingSignal.load() != 0; }

void checkSignals() {
    int sig = pendingSignal.exchange(0);
    if (sig != 0) throw SignalExit{sig};
}

}  // namespace platform
