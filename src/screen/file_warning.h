// The warning box for a file of results that could not be written (the
// result folder missing or read-only, the disk full): it names the file and
// the system's reason and waits for a key. The results stay in memory, so the
// operator can put it right and press F6 again.
#pragma once
#include "screen/saved_screen.h"

#include <string>

// under: the slot that keeps the screen beneath the box.
void showFileNotWritten(SavedScreen& under, const std::string& file, int errorCode);
