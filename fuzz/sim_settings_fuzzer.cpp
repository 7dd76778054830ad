// The simulated bench's settings file reader against any file: it gives
// settings or refuses the file, and every bench it gives builds a model that
// runs, its meters pulsing no faster than the reader held them to.
#include "fuzz_folder.h"
#include "platform/start_refusal.h"
#include "sim/bench_model.h"
#include "sim/sim_settings.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    enterFuzzFolder();
    writeWholeFile("SIMBENCH.INI", data, size);
    try {
        sim::SimSettings settings = sim::loadSimSettings("SIMBENCH.INI");
        sim::BenchModel model(settings);
        // A second at the bench's highest flow: V2 and every line open, the
        // board and the sensors read.
        for (Valve v : {Valve::V2, Valve::V3, Valve::V4, Valve::V5}) model.setOutput(v, true);
        model.advanceTo(1000000);
        for (int channel = 0; channel < 8; ++channel) (void)model.analogText(channel);
        for (std::uint16_t port = 0x200; port <= 0x21A; ++port) (void)model.inb(port);
        for (int m = 1; m <= 3; ++m)
            if (static_cast<double>(model.meterPulses(m)) > sim::maxPulseRate + 1) std::abort();
        // Then a second of filling and one of letting down, the lines shut.
        model.allOutputsOff();
        model.setOutput(Valve::V1, true);
        model.setOutput(Valve::V7, true);
        model.advanceTo(2000000);
        model.allOutputsOff();
        model.setOutput(Valve::V6, true);
        model.advanceTo(3000000);
        (void)model.statusByte();
    } catch (const platform::StartRefused& refused) {
        // a refused file is an answer, not a fault, when it says why
        if (refused.message.empty()) std::abort();
    }
    return 0;
}
