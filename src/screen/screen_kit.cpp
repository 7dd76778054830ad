#include "screen/screen_kit.h"

#include "platform/platform.h"

#include <algorithm>
#include <cstring>

using namespace platform;

namespace {
// One frame cell at a window position; a position outside the window is
// ignored. The window's bottom-right cell is set in place: writing it would
// scroll the window.
void putAt(int x, int y, std::uint8_t c) {
    gotoXY(x, y);
    if (whereX() != x || whereY() != y) return;
    const TextState& t = textState();
    if (t.cursorX == t.windowX2 && t.cursorY == t.windowY2) {
        video().character(t.cursorX, t.cursorY) = c;
        video().attribute(t.cursorX, t.cursorY) = t.textAttr;
        return;
    }
    writeChar(c);
}

constexpr std::uint16_t colourSegment = 0xB800;
}  // namespace

void drawFrame(int x1, int y1, int x2, int y2, int fg, int bg) {
    textBackground(bg);
    textColor(fg);
    putAt(x1, y1, frameChars::topLeft);
    putAt(x2, y2, frameChars::bottomRight);
    putAt(x1, y2, frameChars::bottomLeft);
    putAt(x2, y1, frameChars::topRight);
    for (int i = 1; i <= x2 - x1 - 1; ++i) putAt(x1 + i, y1, frameChars::horizontal);
    for (int i = 1; i <= x2 - x1 - 1; ++i) putAt(x1 + i, y2, frameChars::horizontal);
    for (int i = 1; i <= y2 - y1 - 1; ++i) putAt(x1, y1 + i, frameChars::vertical);
    for (int i = 1; i <= y2 - y1 - 1; ++i) putAt(x2, y1 + i, frameChars::vertical);
}

void drawBox(int x1, int y1, int x2, int y2, int fg, int bg) {
    // The shadow is cut at the screen's edge (a window off the screen would
    // be refused and the clearing would fall on the previous window).
    window(x1 + 1, y1 + 1, std::min(x2 + 2, screenColumns), std::min(y2 + 1, screenLines));
    textBackground(black);
    clrScr();
    window(x1, y1, x2, y2);
    textBackground(bg);
    clrScr();
    fullScreenWindow();
    drawFrame(x1, y1, x2, y2, fg, bg);
    window(x1, y1, x2, y2);
}

void setCursorVisible(bool on) { setCursorShown(on); }

void saveScreen(SavedScreen& slot) {
    const std::uint16_t size = videoBytes;
    slot.block.assign(4 + size, 0);
    slot.block[0] = colourSegment & 0xFF;
    slot.block[1] = colourSegment >> 8;
    slot.block[2] = size & 0xFF;
    slot.block[3] = size >> 8;
    std::memcpy(slot.block.data() + 4, video().bytes.data(), size);
}

void restoreScreen(SavedScreen& slot) {
    if (!slot.held()) return;
    std::size_t size = slot.block[2] | (slot.block[3] << 8);
    if (size > videoBytes || slot.block.size() < size + 4) size = 0;
    std::memcpy(video().bytes.data(), slot.block.data() + 4, size);
    slot.block.clear();
    slot.block.shrink_to_fit();
}

void writeInColours(int column, int line, int colour, int background, const std::string& text) {
    textBackground(background);
    textColor(colour);
    writeAt(column, line, text);
}

bool answerYesOrNo() {
    for (;;) {
        const std::uint8_t key = readKey();
        if (key == 0) {
            readKey();  // the scan code of an extended key is no answer
            continue;
        }
        if (key == 'Y' || key == 'y') return true;
        if (key == 'N' || key == 'n') return false;
    }
}

void beep(int hz, long ms) {
    sound(hz);
    delayMs(ms);
    noSound();
}
