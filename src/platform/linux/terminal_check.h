// The terminal the program runs in must be one the terminal database knows
// and that can place the cursor; otherwise the start ends with one line.
#pragma once

namespace platform {

// Throws std::runtime_error naming the terminal when it cannot show the
// bench screen.
void refuseUnusableTerminal();

// Asks the terminal to mark pasted text (where its description says it can),
// so that a paste is told from typed keys; off again before the terminal is
// given back.
void bracketPastes(bool on);

}  // namespace platform
