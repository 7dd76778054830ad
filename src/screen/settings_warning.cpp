/*
 * Runs the caller's load or save and turns a run-time I/O error into a notice and a false return;
 * other exceptions pass through. Both steps share one set of file names: a failed save adds the
 * name, a later good save removes it, and a load in between returns true without calling
 * loadOrSave.
 */
#include "screen/settings_warning.h"

#include "platform/runtime_error.h"
#include "platform/whole_file.h"
#include "screen/notice_box.h"

#include <set>

namespace {
std::set<std::string> notSaved;  // settings files whose last save from a screen failed
}  // namespace

bool settingsFileDone(SettingsFileStep step, const std::string& file, const std::function<void()>& loadOrSave) {
    if (step == SettingsFileStep::load && notSaved.count(file) != 0) return true;
    try {
        loadOrSave();
        if (step == SettingsFileStep::save) notSaved.erase(file);
        return true;
    } catch (const platform::RunTimeError& error) {
        const std::string reason = error.why().substr(0, 37);
        if (step == SettingsFileStep::save) {
            notSaved.insert(file);
            showNotice("SETTINGS NOT SAVED", {error.file + " " + error.operation + ":", reason,
                                              "WHAT THE SCREEN SHOWS IS KEPT.", "PUT IT RIGHT AND PRESS F1 AGAIN;",
                                              "A SECOND FAILURE LEAVES UNSAVED."});
        } else {
            showNotice("SETTINGS NOT READ", {error.file + " " + error.operation + ":", reason,
                                             "THE SCREEN SHOWS THE SETTINGS", "IN USE SINCE THE LAST READ."});
        }
        return false;
    }
}

bool leaveAfterSave(const std::string& file, int& failedSaves, const std::function<void()>& save) {
    if (settingsFileDone(SettingsFileStep::save, file, save)) return true;
    // The caller keeps the count, which is only raised here: from 0, the first failure gives 1 and
    // stays, the second gives 2 and leaves.
    return ++failedSaves >= 2;
}
