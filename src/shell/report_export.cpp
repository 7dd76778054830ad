#include "shell/report_export.h"

#include "platform/child_program.h"
#include "platform/console.h"
#include "platform/platform.h"
#include "platform/whole_file.h"
#include "records/result_line.h"
#include "screen/file_warning.h"
#include "screen/saved_screen.h"
#include "screen/screen_kit.h"

#include <filesystem>

using namespace platform;

namespace {
constexpr const char* reportFile = "TEMP.DCE";
}  // namespace

namespace {

// While the opener runs, a line over the screen says what the bench is
// waiting for; keys typed meanwhile are no answer to anything and are
// dropped when it returns.
void openReport(const std::string& path) {
    SavedScreen under;
    saveScreen(under);
    drawBox(27, 11, 53, 13, white, lightCyan);
    fullScreenWindow();
    textColor(white);
    textBackground(lightCyan);
    writeAt(29, 12, "OPENING THE REPORT ...");
    setCursorVisible(false);
    runChildProgram(current().reportOpener, {path});
    dropWaitingKeys();
    fullScreenWindow();
    restoreScreen(under);
}

}  // namespace

bool exportReport(BenchState& bench, const std::string& stored) {
    // A TEMP.DCE that cannot be written is told to the operator instead of
    // ending the program, and no half file is left for the spreadsheet.
    const int error = writeWholeFile(reportFile, meterResultLines(bench, TestNotDone::empty), FileCreation::replace);
    if (error != 0) {
        showFileNotWritten(bench.savedScreen1, reportFile, error, stored,
                           "NO REPORT WAS MADE: PUT IT RIGHT AND PRESS F6.");
        return false;
    }
    // No document, no opener or an opener that fails: no report, and nothing
    // to tell; the tests menu goes on. The path is made absolute so that no
    // name can be taken for an option of the opener.
    const std::string& document = current().reportDocument;
    if (document.empty() || !fileExists(document)) return true;
    std::error_code ec;
    const std::filesystem::path path = std::filesystem::absolute(document, ec);
    if (ec) return true;
    openReport(path.string());
    return true;
}
