/*
 * Turns the command line into an Options value and holds the usage text. One loop walks the
 * arguments from left to right and compares each with the known names; a small helper fetches the
 * value that follows an option and shares the loop's index. The first problem becomes a message in
 * Options::error and ends the loop. Nothing is thrown or printed here, so a caller has to look at
 * error before it uses the other fields.
 */
#include "platform/options.h"

#include "platform/text_number.h"

#include <cstring>

namespace platform {

// An option given twice keeps its last value. Parsing goes on after --help, so help and error can
// both be set.
Options parseOptions(int argc, char** argv) {
    Options o;
    // Moves i on to the value, so the loop's own ++i then lands on the next option. With argc 3
    // and --com1 at index 1, argv[2] is returned and i becomes 2; with --com1 at index 2 there is
    // no value, so error is set and the result is empty.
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
            // A missing value also arrives here as an empty string; the last test keeps the
            // helper's message from being overwritten.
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
            // The error test comes first, so a missing value is not parsed and keeps its own
            // message. The upper bound itself passes: 10000 is taken, 0 and 10001 are refused. The
            // message spells the limit out as text, so it has to change together with maxSpeed.
            if (o.error.empty() && (!parseReal(v, s) || s <= 0 || s > maxSpeed))
                o.error = "--speed takes a factor above 0 and up to 10000";
            // Stored even when refused, so speed means nothing while error is set; a missing value
            // leaves 0 here.
            o.speed = s;
        } else {
            // Names match only as a whole: --speed=5 ends up here, as does a bare word.
            o.error = "unknown option " + a;
        }
    }
    return o;
}

// The defaults and the speed limit in this text are typed by hand; a change to Options or maxSpeed
// in options.h has to be repeated here.
std::string optionsHelp() {
    return "Usage: gasbench [options]\n"
           "Control program of the bell-prover gas-meter test bench. Run it in the bench\n"
           "folder (the folder that holds DATOS.DAT, ENSAYOS.DAT, SPAN.DAT and TABLA.DAT).\n"
           "\n"
           "  --bench sim|real     the simulated bench (default) or the real devices\n"
           "  --com1 PATH          serial line of the remote I/O modules (real bench; default /dev/ttyS0)\n"
           "  --com2 PATH          serial line of the hand-held terminal (real bench; default /dev/ttyS1)\n"
           "  --ports PATH         port I/O device of the counter board (real bench; default /dev/port;\n"
           "                       else a file of the bench folder of the starting user, for tests)\n"
           "  --speed N            run the simulated bench and the clock N times faster than real time\n"
           "                       (N above 0 and up to 10000; default 1)\n"
           "  --sim-settings FILE  settings of the simulated bench (default SIMBENCH.INI, which may be\n"
           "                       left out; a FILE named here must exist)\n"
           "  --trace FILE         write a readable trace of the simulated bench to FILE\n"
           "  --tests-dir DIR      folder for the result files (default TESTS, or tests_dir in GASBENCH.CFG)\n"
           "  --help               this text\n"
           "\n"
           "The installation settings live in GASBENCH.CFG in the bench folder (key = value lines):\n"
           "  access_key = K       the key of the calibration access prompt (1 to 16 characters), or\n"
           "  access_key_hash = scrypt$...   only its hash, with access_key_length = N\n"
           "                       (gasbench access-key hash prints both lines)\n"
           "  access_key_from_environment = 0   1: GASBENCH_ACCESS_KEY overrides access_key\n"
           "  tests_dir = TESTS    folder for the result files\n"
           "  com1 = /dev/ttyS0    com2 = /dev/ttyS1    ports = /dev/port\n"
           "  operator = NAME      the user the real bench runs as once its devices are open\n"
           "  results_db = RESULTS.DB   the results database: a SQLite file or postgresql://...\n"
           "  bench_id = NAME      this bench in the results database (default the host name)\n"
           "\n"
           "gasbench results list|show|csv|verify reads the results database (gasbench results --help).\n"
           "gasbench access-key hash asks for a key twice and prints its lines for GASBENCH.CFG.\n"
           "\n"
           "Settings that cannot be used refuse the start, before the terminal, the serial\n"
           "lines or the simulated bench are touched, with one line naming the file, the line\n"
           "and what is wrong. Exit codes:\n"
           "  0      END OF PROGRAM (or three wrong keys at the access prompt)\n"
           "  64     an option that cannot be read (unknown, without its value, out of range)\n"
           "  66     the --sim-settings FILE is missing, or SIMBENCH.INI or GASBENCH.CFG is\n"
           "         there but cannot be read\n"
           "  73     the --trace FILE cannot be made (no such folder, no permission, a link)\n"
           "  77     root in a bench folder others may write; the real bench as root with no\n"
           "         operator to run as; a setuid start that the installation does not allow\n"
           "  78     a line of SIMBENCH.INI or GASBENCH.CFG that cannot be used (unknown key,\n"
           "         refused value, an access key not of 1 to 16 printable characters)\n"
           "  128+N  ended by signal N\n"
           "  other  a run-time error: a file operation failed, the code is the system's error\n"
           "         number (2 a missing DATOS.DAT, 13 no permission, 28 a full disk)\n";
}

}  // namespace platform
