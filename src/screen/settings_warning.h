// A settings file read or saved from a screen (METERS DATA, TEST DATA, the
// calibrations): a run-time I/O error is shown in a warning box that names
// the file and the system's reason, instead of ending the program with every
// result not yet stored. What the screen holds stays in memory: the operator
// can put it right and leave the screen again; a second save that fails in a
// row leaves the screen unsaved (a disk that cannot be mended must not keep
// him there), and the next visit of the screen shows what memory holds
// instead of reading the older file.
#pragma once
#include <functional>
#include <string>

enum class SettingsFileStep { load, save };

// Runs the load or save of the settings file `file`; true when it went
// through, false after the box. A load is skipped (true) while the last save
// of that file failed.
bool settingsFileDone(SettingsFileStep step, const std::string& file, const std::function<void()>& loadOrSave);

// The leaving of a screen by its save: true when the screen may be left
// (saved, or the second failure in a row counted in failedSaves).
bool leaveAfterSave(const std::string& file, int& failedSaves, const std::function<void()>& save);
