#include "shell/report_export.h"

#include "platform/child_program.h"
#include "platform/platform.h"
#include "platform/whole_file.h"
#include "records/result_line.h"
#include "screen/file_warning.h"

#include <filesystem>

using namespace platform;

namespace {
constexpr const char* reportFile = "TEMP.DCE";
constexpr const char* opener = "xdg-open";
}  // namespace

bool exportReport(BenchState& bench) {
    // A TEMP.DCE that cannot be written is told to the operator instead of
    // ending the program, and no half file is left for the spreadsheet.
    const int error = writeWholeFile(reportFile, meterResultLines(bench, TestNotDone::empty), FileCreation::replace);
    if (error != 0) {
        showFileNotWritten(bench.savedScreen1, reportFile, error);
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
    runChildProgram(opener, {path.string()});
    return true;
}
