#include "platform/linux/terminal_check.h"

#include <cstdio>
#include <cstdlib>
#include <curses.h>
#include <stdexcept>
#include <string>
#include <term.h>
#include <unistd.h>

namespace platform {

// The bench screen is drawn cell by cell at its places: a terminal that
// cannot place the cursor (TERM=dumb, a printing terminal) would put the
// whole screen on one line. Such a terminal, and one the terminal database
// does not know, is refused before anything is drawn.
void refuseUnusableTerminal() {
    const char* term = std::getenv("TERM");
    if (term == nullptr || *term == 0)
        throw std::runtime_error("TERM is not set: set it to the terminal in use (xterm, linux, ...)");
    const std::string name = term;
    int status = 0;
    if (setupterm(nullptr, STDOUT_FILENO, &status) != OK)
        throw std::runtime_error("unknown terminal type \"" + name + "\": set TERM to the terminal in use (xterm, linux, ...)");
    const char* cursorAddress = tigetstr("cup");
    const bool placesCursor = cursorAddress != nullptr && cursorAddress != reinterpret_cast<char*>(-1);
    del_curterm(cur_term);
    if (!placesCursor)
        throw std::runtime_error("the terminal \"" + name +
                                 "\" cannot place the cursor; the bench screen needs a full-screen terminal (xterm, linux, ...)");
}

void bracketPastes(bool on) {
    const char* command = tigetstr(on ? "BE" : "BD");
    if (command == nullptr || command == reinterpret_cast<char*>(-1)) return;
    putp(command);
    std::fflush(stdout);
}

}  // namespace platform
