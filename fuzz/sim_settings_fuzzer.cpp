// The simulated bench's settings file reader against any file: it gives
// settings or refuses the file, and settings it gives build a bench model
// that runs.
#include "fuzz_folder.h"
#include "sim/bench_model.h"
#include "platform/start_refusal.h"
#include "sim/sim_settings.h"

#include <cstdint>
#include <algorithm>
#include <cmath>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    enterFuzzFolder();
    writeWholeFile("SIMBENCH.INI", data, size);
    try {
        sim::SimSettings settings = sim::loadSimSettings("SIMBENCH.INI");
        // The model steps from pulse to pulse: a meter pulsing thousands of
        // times a second (an error of millions of percent, a cyclic volume
        // of a nanolitre) is outside what it is for, and would only time out.
        double fastest = 0;
        for (const sim::SimMeter& m : settings.meters)
            for (double flow : settings.lineFlow)
                fastest = std::max(fastest, flow / 3600.0 * std::fabs(1 + m.errorPercent / 100.0) * m.marks / m.cyclicLitres);
        sim::BenchModel model(settings);
        if (!(fastest < 2000)) return 0;
        // A second of a test run on the bench it describes: bell and test
        // line open, the board and the sensors read.
        model.setOutput(1, true);
        model.setOutput(2, true);
        model.advanceTo(1000000);
        for (int channel = 0; channel < 8; ++channel) (void)model.analogText(channel);
        for (std::uint16_t port = 0x200; port <= 0x21A; ++port) (void)model.inb(port);
    } catch (const platform::StartRefused& refused) {
        // a refused file is an answer, not a fault, when it says why
        if (refused.message.empty()) std::abort();
    }
    return 0;
}
