// A full automatic sequence (tests 1, 2 and 3 with their fillings) on the
// virtual clock: the wall time the program and the bench model take for it.
#include "autotest/auto_bench.h"
#include "figures.h"

#include "platform/linux/real_clock.h"

#include <algorithm>

void sequenceFigures(std::vector<Figure>& figures) {
    // The machine's monotonic clock is the benchmark's own stopwatch around
    // a run on virtual time.
    platform::RealClock stopwatch;
    double best = 1e9, simulated = 0;
    for (int i = 0; i < 3; ++i) {
        AutoBench b{sim::SimSettings(), 4 * 3600.0};
        const std::int64_t t0 = stopwatch.nowUs();
        runAutomaticSequence(b.bench);
        best = std::min(best, static_cast<double>(stopwatch.nowUs() - t0) / 1e6);
        simulated = b.seconds();
    }
    figures.push_back({"automatic sequence on the virtual clock (" + std::to_string(static_cast<int>(simulated)) +
                           " s of bench time)",
                       best * 1000.0, 1000.0, "ms", "budget: one second of wall time"});
}
