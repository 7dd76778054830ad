#include "records/result_files.h"

#include "platform/console.h"
#include "platform/platform.h"
#include "platform/text_number.h"
#include "platform/whole_file.h"
#include "records/result_line.h"
#include "screen/file_warning.h"
#include "screen/screen_kit.h"

using namespace platform;

namespace {
constexpr std::size_t nameLength = 8;
constexpr int lastCounter = 99;

void showTooManyFiles(BenchState& bench) {
    saveScreen(bench.savedScreen1);
    drawBox(25, 12, 55, 19, white, lightCyan);
    fullScreenWindow();
    textColor(red + blinkBit);
    writeAt(36, 11, "WARNING");
    sound(700);
    textColor(brown);
    textBackground(lightCyan);
    writeAt(28, 14, "TO MANY FILES WITH THE ");
    writeAt(28, 15, "SAME DATE. EXIT TO MAIN");
    writeAt(28, 16, "MENU AND CHANGE THE AC-");
    writeAt(28, 17, "TUAL DATE           ");
    delayMs(500);
    noSound();
    delayMs(5000);
    fullScreenWindow();
    restoreScreen(bench.savedScreen1);
}

// The question box; true for Y.
bool operatorWantsFile(BenchState& bench, const std::string& name) {
    saveScreen(bench.savedScreen1);
    drawBox(28, 13, 52, 17, white, lightCyan);
    fullScreenWindow();
    sound(700);
    textColor(yellow);
    writeAt(32, 14, "FILE STORED WITH");
    writeAt(32, 15, "THE KEY  ");
    textColor(white);
    writeText("Y/N ?");
    textColor(red);
    writeAt(32, 16, "   " + name);
    delayMs(100);
    noSound();
    const bool answer = answerYesOrNo();
    fullScreenWindow();
    restoreScreen(bench.savedScreen1);
    return answer;
}
}  // namespace

std::string firstResultFileName(const std::string& testDate) {
    std::string name;
    for (char c : testDate)
        if (c >= '0' && c <= '9' && name.size() < nameLength) name += c;
    return (name + "00").substr(0, nameLength);
}

std::string nextResultFileName(const std::string& name, int& counter) {
    counter = static_cast<int>(textToInteger(name.size() > 6 ? name.substr(6, 2) : std::string())) + 1;
    std::string digits = std::to_string(counter).substr(0, 2);
    if (digits.size() == 1) digits = "0" + digits;
    return name.substr(0, 6) + digits;
}

std::string resultFilePath(const std::string& name) { return current().testsFolder + "/" + name + ".DCE"; }

ResultFileOutcome storeResults(BenchState& bench) {
    ResultFileOutcome result;
    std::string name = firstResultFileName(bench.metersData.testDate.str());
    bool warned = false;
    while (fileExists(resultFilePath(name))) {
        int counter = 0;
        std::string next = nextResultFileName(name, counter);
        if (counter >= lastCounter && !warned) {
            showTooManyFiles(bench);
            warned = true;
        }
        // Counter 99 is the last name of the date: once it is taken too, the
        // search ends and nothing is stored (the counter would wrap to 10 and
        // search the taken names for ever).
        if (counter > lastCounter) {
            result.outcome = StoreOutcome::allNamesTaken;
            return result;
        }
        name = next;
    }
    result.fileName = name;
    result.path = resultFilePath(name);
    if (!operatorWantsFile(bench, name)) return result;

    // A file that cannot be written is told to the operator instead of ending
    // the program: the results of the series exist only in memory. A file of
    // that name that came after the search is left alone, never emptied.
    const int error = writeWholeFile(result.path, meterResultLines(bench, TestNotDone::blanks),
                                     FileCreation::mustBeNew);
    if (error != 0) {
        showFileNotWritten(bench.savedScreen1, result.path, error, "NOTHING WAS STORED; THE RESULTS ARE KEPT.",
                           "PUT IT RIGHT AND PRESS F6.");
        result.outcome = StoreOutcome::failed;
        return result;
    }
    result.outcome = StoreOutcome::stored;
    return result;
}
