// Options of the platform layer: which bench the program runs on and where
// its devices are. The bench program itself has no command line.
#pragma once
#include <string>

namespace platform {

constexpr double maxSpeed = 10000;

struct Options {
    bool realBench = false;          // --bench real | sim (default sim)
    std::string com1 = "/dev/ttyS0";  // --com1 PATH
    std::string com2 = "/dev/ttyS1";  // --com2 PATH
    std::string ports = "/dev/port";  // --ports PATH
    double speed = 1.0;               // --speed N (simulated bench only), above 0 and up to maxSpeed
    std::string simSettings;          // --sim-settings FILE (empty: SIMBENCH.INI, which may be missing)
    std::string trace;                // --trace FILE (simulated bench only)
    std::string testsFolder;          // --tests-dir DIR (default from the installation)
    bool help = false;
    std::string error;                // set when the options cannot be read
};

Options parseOptions(int argc, char** argv);
std::string optionsHelp();

}  // namespace platform
