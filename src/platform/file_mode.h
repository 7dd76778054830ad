// The one mode of every file the program creates (logs, TEMP.DCE, TEMP.TXT,
// result files, certificates, the trace, the results database and its
// outbox), a setting of the installation: the process's file creation mask
// is set from it at start, so that no file comes out more open than it,
// whatever umask the program was started with. Files of a mode of their own
// (the bench's key, 0600) keep it; the settings files keep their old mode.
#pragma once

namespace platform {

constexpr unsigned defaultFileMode = 0640;

// Whether a mode can be the installation's: within rw-rw-rw-, read and
// write for the owner, never writable by others.
bool usableFileMode(unsigned mode);
void applyFileMode(unsigned mode);
// Creates an empty file of that name in the installation's mode where there
// is none, for a library that would create it with a mode of its own
// (SQLite: 0644; it gives its journal and WAL files the database's mode).
void createInFileMode(const char* path);
// The mask the program was started with, for its child programs.
unsigned startMask();

}  // namespace platform
