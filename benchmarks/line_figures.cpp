// Exchanges with the simulated modules over a pseudo-terminal, paced like a
// 9600-baud line, through the program's termios backend on the real clock.
#include "figures.h"
#include "hardware/pty_module_peer.h"
#include "hardware/remote_modules.h"
#include "hardware/serial_driver.h"
#include "platform/console.h"
#include "platform/linux/real_clock.h"
#include "platform/linux/termios_serial.h"
#include "sim/headless_console.h"
#include "state/bench_state.h"

#include <algorithm>
#include <memory>
#include <vector>

namespace {

constexpr double byteMs = PtyModulePeer::byteUs / 1000.0;
// Feeds both the simulated modules' setting and the reference times below, so the measured and
// expected delays change together.
constexpr double turnaroundMs = 3.0;

// Owns both ends of the pseudo-terminal and the bench state. The installed platform holds raw
// pointers into this object, so the destructor detaches it before anything is freed.
struct PtyLine {
    platform::RealClock clock;
    platform::HeadlessFrontEnd frontEnd;
    std::unique_ptr<PtyModulePeer> peer;
    std::unique_ptr<platform::SerialDevice> line;
    std::unique_ptr<BenchState> bench = std::make_unique<BenchState>();

    PtyLine() {
        sim::SimSettings s;
        s.turnaroundMs = turnaroundMs;
        peer = std::make_unique<PtyModulePeer>(s, true);
        // Needs the peer first: the path opened here is the slave side the peer created.
        line = platform::openTermiosLine(peer->slavePath);
        platform::Platform p;
        p.clock = &clock;
        p.frontEnd = &frontEnd;
        p.com1 = line.get();
        platform::install(p);
        platform::resetConsole();
        for (int c = 1; c <= 8; ++c) bench->spanFactor[c] = 1.0;
        openPort(bench->modulePort, 0x3F8, 9600, noParity, false, 4);
    }
    ~PtyLine() {
        closePort(bench->modulePort);
        // The table outlives this object, while the bench and its port are freed with it.
        portByIrqLine[4] = nullptr;
        // An empty platform replaces the one pointing at clock, frontEnd and line, before line is
        // destroyed.
        platform::install(platform::Platform{});
        line.reset();
        peer.reset();
    }
};

// Times each call separately in microseconds and returns the middle one in milliseconds, so a few
// slow outliers do not shift the figure. Repeats must be at least 1.
template <typename Operation>
double medianMs(platform::RealClock& clock, int repeats, Operation operation) {
    std::vector<double> ms;
    for (int i = 0; i < repeats; ++i) {
        std::int64_t t0 = clock.nowUs();
        operation();
        ms.push_back(static_cast<double>(clock.nowUs() - t0) / 1000.0);
    }
    std::sort(ms.begin(), ms.end());
    // With an even count this is the upper of the two middle values: for 30 repeats index 15, the
    // 16th smallest.
    return ms[ms.size() / 2];
}

}  // namespace

void lineFigures(std::vector<Figure>& figures) {
    // One open line serves both figures; its destructor undoes the platform installation even if a
    // measurement throws.
    PtyLine pty;
    // "$026" CR out, "!" and 6 characters and CR back.
    const double statusLineMs = 13 * byteMs + turnaroundMs;
    double status = medianMs(pty.clock, 30, [&] { (void)queryStatus(*pty.bench); });
    figures.push_back({"status exchange over a pty at 9600 baud", status, statusLineMs, "ms",
                       "line time: 13 bytes and the module's turnaround", 1.2});
    // Per channel "#01n" CR out, ">" and 7 characters and CR back, and the
    // program's 20 ms pause after each channel.
    const double scanLineMs = 8 * (14 * byteMs + turnaroundMs + 20.0);
    double scan = medianMs(pty.clock, 8, [&] { readAnalogInputs(*pty.bench); });
    // Of the reference, 8 x (3 + 20) = 184 ms is turnaround and pauses; the rest is 112 byte
    // times.
    figures.push_back({"eight-channel analog scan over a pty", scan, scanLineMs, "ms",
                       "line time: 8 x (14 bytes, turnaround, 20 ms pause)", 1.2});
}
