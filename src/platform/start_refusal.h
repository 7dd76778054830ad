// A setting the program cannot use, found at start before anything is
// switched on (terminal, serial lines, simulated bench): main prints the one
// line and ends with the exit code. The codes are the usual ones of the
// system's command-line tools (sysexits) and lie apart from the operating
// system's error codes that a run-time I/O error ends with.
#pragma once
#include <string>

namespace platform {

namespace refusalCodes {
constexpr int options = 64;        // an option that cannot be read (unknown, no value, out of range)
constexpr int missingInput = 66;   // a settings file named or present that cannot be read
constexpr int cannotCreate = 73;   // --trace names a file that cannot be made
constexpr int notPermitted = 77;   // root in a bench folder that others may write in
constexpr int badSetting = 78;     // a line of SIMBENCH.INI or GASBENCH.CFG, or GASBENCH_ACCESS_KEY
}  // namespace refusalCodes

struct StartRefused {
    int exitCode;
    std::string message;  // one line, without the program name
};

// Reads a whole text file; false with errno set when it cannot be opened or read.
bool readTextFile(const std::string& path, std::string& text);

// Why a file could not be made at path for writing ("" when it can): the
// folder is missing or is no folder, the path is a folder, no permission.
// Nothing is created.
std::string fileCannotBeMade(const std::string& path);

}  // namespace platform
