// The last handler of a fatal signal, in a forked copy of the test: the
// all-off command goes out on the module line (a termios line over a
// pseudo-terminal; the simulated bench's line, with its trace), and the
// process dies by the signal it got.
#include "support/bench_folder.h"
#include "hardware/remote_modules.h"
#include "platform/linux/termios_serial.h"
#include "platform/platform.h"
#include "sim/bench_model.h"

#include <gtest/gtest.h>

#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

namespace {

struct Fault {
    const char* name;
    int signal;
    void (*fail)();  // how the code goes wrong
};

// not instrumented, so that the write reaches the processor and faults
__attribute__((no_sanitize_undefined)) void nullWrite() {
    volatile int* nowhere = nullptr;
    *nowhere = 1;
}
void abortCall() { std::abort(); }
void raiseBus() { ::raise(SIGBUS); }
void raiseFpe() { ::raise(SIGFPE); }
void raiseIll() { ::raise(SIGILL); }
void raiseSegv() { ::raise(SIGSEGV); }
void deeper(int depth) {
    volatile char big[4096];
    big[0] = static_cast<char>(depth);
    if (depth >= 0) deeper(depth + 1);
    big[1] = big[0];
}
void stackOverflow() { deeper(0); }

const Fault faults[] = {
    {"null pointer write", SIGSEGV, nullWrite}, {"SIGSEGV sent", SIGSEGV, raiseSegv},
    {"stack overflow", SIGSEGV, stackOverflow}, {"abort", SIGABRT, abortCall},
    {"SIGBUS", SIGBUS, raiseBus},               {"SIGFPE", SIGFPE, raiseFpe},
    {"SIGILL", SIGILL, raiseIll},
};

// Runs `work` in a child without core dumps; gives back its wait status.
template <typename Work>
int inChild(Work work) {
    pid_t pid = ::fork();
    if (pid == 0) {
        rlimit none{0, 0};
        ::setrlimit(RLIMIT_CORE, &none);
        work();
        ::_exit(0);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    return status;
}

TEST(FatalSignals, LastHandlerSendsAllOffOnTheTermiosLineAndDiesByTheSignal) {
    for (const Fault& fault : faults) {
        int master = ::posix_openpt(O_RDWR | O_NOCTTY);
        ASSERT_GE(master, 0);
        ASSERT_EQ(::grantpt(master), 0);
        ASSERT_EQ(::unlockpt(master), 0);
        const std::string slave = ::ptsname(master);
        const int status = inChild([&] {
            std::unique_ptr<platform::SerialDevice> line = platform::openTermiosLine(slave);
            line->configure(12, 0x03);
            platform::Platform p;
            p.com1 = line.get();
            platform::install(p);
            platform::installSignalHandlers();
            armOutputsOffAtCrash();
            fault.fail();
        });
        EXPECT_TRUE(WIFSIGNALED(status)) << fault.name << ": status " << status;
        EXPECT_EQ(WTERMSIG(status), fault.signal) << fault.name;
        std::string sent;
        char chunk[64];
        pollfd p{master, POLLIN, 0};
        while (::poll(&p, 1, 0) > 0 && (p.revents & POLLIN)) {
            ssize_t n = ::read(master, chunk, sizeof chunk);
            if (n <= 0) break;
            sent.append(chunk, static_cast<std::size_t>(n));
        }
        EXPECT_EQ(sent, "#020000\r") << fault.name;
        ::close(master);
    }
}

TEST(FatalSignals, SimulatedModuleSwitchesEveryOutputOffInTheTrace) {
    BenchFolder folder;
    sim::SimSettings settings;
    settings.traceFile = "trace.txt";
    const int status = inChild([&] {
        sim::BenchModel model(settings);
        model.advanceTo(12'345'678);
        model.setOutput(Valve::V2, true);  // V2
        model.setOutput(Valve::V5, true);  // V5
        platform::Platform p;
        p.com1 = &model.moduleLine();
        platform::install(p);
        platform::installSignalHandlers();
        armOutputsOffAtCrash();
        nullWrite();
    });
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGSEGV) << status;
    const FileBytes trace = readBytes("trace.txt");
    EXPECT_EQ(std::string(trace.begin(), trace.end()),
              "      12.346  V2 open\n"
              "      12.346  V5 open\n"
              "      12.346  all outputs off\n"
              "      12.346  V2 closed\n"
              "      12.346  V5 closed\n");
}

// A silent valve module takes nothing, from the last handler neither.
TEST(FatalSignals, SilentModuleSwitchesNothing) {
    BenchFolder folder;
    sim::SimSettings settings;
    settings.traceFile = "trace.txt";
    settings.module02Fault = sim::ModuleFault::silent;
    inChild([&] {
        sim::BenchModel model(settings);
        model.setOutput(Valve::V2, true);
        platform::Platform p;
        p.com1 = &model.moduleLine();
        platform::install(p);
        platform::installSignalHandlers();
        armOutputsOffAtCrash();
        std::abort();
    });
    const FileBytes trace = readBytes("trace.txt");
    EXPECT_EQ(std::string(trace.begin(), trace.end()), "       0.000  V2 open\n");
}

}  // namespace
