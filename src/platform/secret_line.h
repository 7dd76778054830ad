// A secret typed at the terminal (a password, the access key): one line read
// from /dev/tty without echo, or from standard input when that is no terminal.
#pragma once
#include <string>

namespace platform {

// false when nothing could be read (end of input).
bool readSecretLine(const char* prompt, std::string& line);

}  // namespace platform
