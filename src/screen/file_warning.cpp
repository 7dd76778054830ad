#include "screen/file_warning.h"

#include "platform/console.h"
#include "platform/platform.h"
#include "platform/whole_file.h"
#include "screen/screen_kit.h"

using namespace platform;

namespace {
constexpr int textColumn = 13;
constexpr std::size_t textRoom = 56;  // columns 13 to 68

// A long path keeps its end, where the file's own name is.
std::string fitted(const std::string& text) {
    if (text.size() <= textRoom) return text;
    return "..." + text.substr(text.size() - (textRoom - 3));
}
}  // namespace

void showFileNotWritten(SavedScreen& under, const std::string& file, int errorCode, const std::string& stored,
                        const std::string& whatNow) {
    saveScreen(under);
    drawBox(10, 9, 70, 17, white, lightCyan);
    fullScreenWindow();
    textColor(red + blinkBit);
    writeAt(37, 8, "WARNING");
    sound(700);
    textColor(brown);
    writeAt(textColumn, 11, "THE FILE COULD NOT BE WRITTEN:");
    textColor(red);
    writeAt(textColumn, 12, fitted(file));
    writeAt(textColumn, 13, fitted(systemReason(errorCode)));
    textColor(brown);
    writeAt(textColumn, 14, stored.substr(0, textRoom));
    writeAt(textColumn, 15, whatNow.substr(0, textRoom));
    textColor(white);
    writeAt(textColumn, 16, "PRESS A KEY");
    setCursorVisible(false);
    delayMs(500);
    noSound();
    dropWaitingKeys();  // a key typed before the box came is no answer to it
    if (readKey() == 0) readKey();
    fullScreenWindow();
    restoreScreen(under);
}
