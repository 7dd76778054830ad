// Run-time errors: a failed file operation ends the program with the
// operating system's error code, after the valves are off and the terminal
// is restored (main catches RunTimeError).
#pragma once
#include <string>

namespace platform {

struct RunTimeError {
    int code;               // errno; the program's exit code
    std::string operation;  // "open", "read", "write", "close", "rename"
    std::string file;
    std::string reason;           // what is wrong, where the system's text for the code would mislead; "" for that text
    std::string message() const;  // the one line printed at the end
    std::string why() const;      // reason, or the system's text for the code
};

// Throws RunTimeError with the current errno (EIO when errno is 0).
[[noreturn]] void failIo(const std::string& operation, const std::string& file);

}  // namespace platform
