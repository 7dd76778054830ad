/*
 * Prompts on the terminal and reads one line byte by byte with echo off, then puts the saved
 * terminal settings back.
 */
#include "platform/secret_line.h"

#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

namespace platform {

bool readSecretLine(const char* prompt, std::string& line) {
    const int tty = ::isatty(STDIN_FILENO) ? ::open("/dev/tty", O_RDWR | O_CLOEXEC) : -1;
    const int in = tty >= 0 ? tty : STDIN_FILENO;
    termios saved{};
    const bool quiet = tty >= 0 && ::tcgetattr(tty, &saved) == 0;
    if (tty >= 0) {
        (void)!::write(tty, prompt, std::char_traits<char>::length(prompt));
        if (quiet) {
            termios silent = saved;
            silent.c_lflag &= static_cast<tcflag_t>(~ECHO);
            // ECHONL still echoes the newline, so the cursor leaves the prompt line.
            silent.c_lflag |= ECHONL;
            ::tcsetattr(tty, TCSAFLUSH, &silent);
        }
    }
    line.clear();
    char c = 0;
    // Tells an empty line (true, with line empty) from end of input (false).
    bool any = false;
    while (::read(in, &c, 1) == 1) {
        any = true;
        if (c == '\n') break;
        if (c != '\r') line += c;
    }
    if (quiet) ::tcsetattr(tty, TCSAFLUSH, &saved);
    if (tty >= 0) ::close(tty);
    return any;
}

}  // namespace platform
