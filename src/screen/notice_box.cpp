/*
 * Draws a box over a saved copy of the screen, sounds a tone, then polls until a key or the
 * deadline ends the wait, and puts the copy back.
 */
#include "screen/notice_box.h"

#include "platform/console.h"
#include "platform/platform.h"
#include "screen/saved_screen.h"
#include "screen/screen_kit.h"

#include <algorithm>

using namespace platform;

namespace {

constexpr int left = 20, right = 60, top = 9;
// 60 - 20 - 3 = 37 cells, columns 22 to 58, which leaves one blank cell inside each side of the
// frame.
constexpr std::size_t textWidth = right - left - 3;
constexpr std::size_t mostLines = 6;

}  // namespace

void showNotice(const std::string& title, std::initializer_list<std::string> lines, long shownMs) {
    SavedScreen under;
    saveScreen(under);
    const int count = static_cast<int>(std::min(lines.size(), mostLines));
    drawBox(left, top, right, top + count + 3, white, lightCyan);
    fullScreenWindow();
    textBackground(lightCyan);
    textColor(red);
    writeAt(left + 2, top, " " + title.substr(0, textWidth - 2) + " ");
    textColor(white);
    int line = top + 2;
    for (const std::string& text : lines) {
        if (line > top + 1 + count) break;
        writeAt(left + 2, line++, text.substr(0, textWidth));
    }
    beep(900, 500);
    // The time runs from the end of the half-second tone, which is not part of shownMs.
    const double until = nowMs() + static_cast<std::int32_t>(shownMs);
    while (nowMs() - until < 0) {
        if (keyPressed()) {
            dropWaitingKeys();
            break;
        }
        idle(100);
    }
    fullScreenWindow();
    restoreScreen(under);
}
