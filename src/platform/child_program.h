// Child programs: a program of the desktop (the document opener) run from
// the bench program, which waits for it. The screen stays as the program
// left it, the child's standard input and output are /dev/null, so it can
// neither write over the screen nor take the operator's keys; the serial
// lines keep receiving.
#pragma once
#include <string>
#include <vector>

namespace platform {

// Runs `program` (looked up on PATH) with the given arguments, each passed
// as it is, without a shell, and waits until it ends. Returns its exit
// status, or -1 when it could not be started or was ended by a signal.
int runChildProgram(const std::string& program, const std::vector<std::string>& arguments);

}  // namespace platform
