// The warning box for a file of results that could not be written (the
// result folder missing or read-only, the disk full): it names the file and
// the system's reason, then says in two lines what was stored and what to do,
// and waits for a key. The results stay in memory, so the operator can put it
// right and press F6 again.
#pragma once
#include "screen/saved_screen.h"

#include <string>

// under: the slot that keeps the screen beneath the box.
// Lines of at most 56 characters.
void showFileNotWritten(SavedScreen& under, const std::string& file, int errorCode, const std::string& stored,
                        const std::string& whatNow);
