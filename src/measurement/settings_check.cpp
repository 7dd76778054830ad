#include "measurement/settings_check.h"

#include "platform/console.h"
#include "screen/notice_box.h"
#include "state/value_ranges.h"

#include <optional>

namespace {
bool refuse(const std::optional<SettingOutOfRange>& outside) {
    if (!outside) return true;
    showNotice("SETTING OUT OF RANGE",
               {outside->item + ": " + outside->text, "RANGE: " + outside->range, "CORRECT IT BEFORE A TEST."});
    platform::fullScreenWindow();
    return false;
}
}  // namespace

bool settingsFitForATest(const BenchState& bench) {
    // A settings file may hold a value outside its range (it loads as it
    // is, and its screen keeps it untouched); the errors of a test run with
    // it would be wrong without a word, so the test does not start.
    return refuse(settingOutOfRange(bench));
}

bool chosenTestFitForARun(const BenchState& bench, int testNumber) {
    return refuse(chosenTestOutOfRange(bench, testNumber));
}
