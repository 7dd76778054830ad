// Child programs: a program of the desktop (the document opener) run from
// the bench program, which waits for it. The terminal is handed to the child
// while it runs and taken back after; the serial lines keep receiving.
#pragma once
#include <string>
#include <vector>

namespace platform {

// Runs `program` (looked up on PATH) with the given arguments, each passed
// as it is, without a shell, and waits until it ends. Returns its exit
// status, or -1 when it could not be started or was ended by a signal.
int runChildProgram(const std::string& program, const std::vector<std::string>& arguments);

}  // namespace platform
