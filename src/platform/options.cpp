#include "platform/options.h"

#include "state/text_number.h"

#include <cstring>

namespace platform {

Options parseOptions(int argc, char** argv) {
    Options o;
    auto value = [&](int& i, const char* name) -> std::string {
        if (i + 1 >= argc) {
            o.error = std::string("option ") + name + " needs a value";
            return {};
        }
        return argv[++i];
    };
    for (int i = 1; i < argc && o.error.empty(); ++i) {
        std::string a = argv[i];
        if (a == "--help" || a == "-h") o.help = true;
        else if (a == "--bench") {
            std::string v = value(i, "--bench");
            if (v == "real") o.realBench = true;
            else if (v == "sim") o.realBench = false;
            else if (o.error.empty()) o.error = "--bench takes real or sim";
        } else if (a == "--com1") o.com1 = value(i, "--com1");
        else if (a == "--com2") o.com2 = value(i, "--com2");
        else if (a == "--ports") o.ports = value(i, "--ports");
        else if (a == "--sim-settings") o.simSettings = value(i, "--sim-settings");
        else if (a == "--trace") o.trace = value(i, "--trace");
        else if (a == "--tests-dir") o.testsFolder = value(i, "--tests-dir");
        else if (a == "--speed") {
            std::string v = value(i, "--speed");
            double s = 0;
            if (o.error.empty() && (!parseReal(v, s) || s <= 0 || s > 10000)) o.error = "--speed takes a factor above 0";
            o.speed = s;
        } else {
            o.error = "unknown option " + a;
        }
    }
    return o;
}

std::string optionsHelp() {
    return "Usage: gasbench [options]\n"
           "Control program of the bell-prover gas-meter test bench. Run it in the bench\n"
           "folder (the folder that holds DATOS.DAT, ENSAYOS.DAT, SPAN.DAT and TABLA.DAT).\n"
           "\n"
           "  --bench sim|real     the simulated bench (default) or the real devices\n"
           "  --com1 PATH          serial line of the remote I/O modules (real bench; default /dev/ttyS0)\n"
           "  --com2 PATH          serial line of the hand-held terminal (real bench; default /dev/ttyS1)\n"
           "  --ports PATH         port I/O device of the counter board (real bench; default /dev/port)\n"
           "  --speed N            run the simulated bench and the clock N times faster than real time\n"
           "  --sim-settings FILE  settings of the simulated bench (default SIMBENCH.INI)\n"
           "  --trace FILE         write a readable trace of the simulated bench to FILE\n"
           "  --tests-dir DIR      folder for the result files (default TESTS, or tests_dir in GASBENCH.CFG)\n"
           "  --help               this text\n"
           "\n"
           "The installation settings live in GASBENCH.CFG in the bench folder (key = value lines):\n"
           "  access_key = K       the key of the calibration access prompt (or GASBENCH_ACCESS_KEY)\n"
           "  tests_dir = TESTS    folder for the result files\n"
           "  com1 = /dev/ttyS0    com2 = /dev/ttyS1    ports = /dev/port\n";
}

}  // namespace platform
