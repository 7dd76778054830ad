/*
 * Keeps the text screen in two shared objects, theVideo for the cells and theText for the window,
 * cursor and colours, and formats numbers for display. Text goes through writeChar, which fills
 * the cell at the cursor, moves the cursor on and scrolls the window when it would leave the last
 * line. Window and cursor are held in screen positions, while gotoXY, whereX and whereY count from
 * the window's corner.
 */
#include "platform/console.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

namespace platform {

namespace {
VideoMemory theVideo;
TextState theText;

void scrollWindowUp() {
    TextState& t = theText;
    // Goes from the top down, so that a line is copied before it is overwritten. The window's top
    // line is lost; cells outside the window stay as they are.
    for (int y = t.windowY1; y < t.windowY2; ++y)
        for (int x = t.windowX1; x <= t.windowX2; ++x) {
            theVideo.character(x, y) = theVideo.character(x, y + 1);
            theVideo.attribute(x, y) = theVideo.attribute(x, y + 1);
        }
    for (int x = t.windowX1; x <= t.windowX2; ++x) {
        theVideo.character(x, t.windowY2) = ' ';
        theVideo.attribute(x, t.windowY2) = t.textAttr;
    }
}
}  // namespace

VideoMemory& video() { return theVideo; }
TextState& textState() { return theText; }

void resetConsole() {
    theText = TextState{};
    for (int y = 1; y <= screenLines; ++y)
        for (int x = 1; x <= screenColumns; ++x) {
            theVideo.character(x, y) = ' ';
            theVideo.attribute(x, y) = 7;
        }
}

void window(int x1, int y1, int x2, int y2) {
    // A window that is off the screen or has its corners swapped is ignored: the old window and
    // cursor stay.
    if (x1 < 1 || y1 < 1 || x2 > screenColumns || y2 > screenLines || x1 > x2 || y1 > y2) return;
    theText.windowX1 = x1;
    theText.windowY1 = y1;
    theText.windowX2 = x2;
    theText.windowY2 = y2;
    theText.cursorX = x1;
    theText.cursorY = y1;
}

void fullScreenWindow() { window(1, 1, screenColumns, screenLines); }

void gotoXY(int x, int y) {
    // In a window that starts at column 10, x = 3 is screen column 12. A position outside the
    // window leaves the cursor where it was.
    int sx = theText.windowX1 + x - 1;
    int sy = theText.windowY1 + y - 1;
    if (x < 1 || y < 1 || sx > theText.windowX2 || sy > theText.windowY2) return;
    theText.cursorX = sx;
    theText.cursorY = sy;
}

int whereX() { return theText.cursorX - theText.windowX1 + 1; }
int whereY() { return theText.cursorY - theText.windowY1 + 1; }

void textColor(int colour) {
    // Keeps the background in bits 4 to 6 and replaces colour and blink: 0x17 with blinking yellow
    // (142, 0x8E) becomes 0x9E.
    theText.textAttr = static_cast<std::uint8_t>((theText.textAttr & 0x70) | (colour & 0x8F));
}

void textBackground(int colour) {
    theText.textAttr = static_cast<std::uint8_t>((theText.textAttr & 0x8F) | ((colour & 7) << 4));
}

void clrScr() {
    for (int y = theText.windowY1; y <= theText.windowY2; ++y)
        for (int x = theText.windowX1; x <= theText.windowX2; ++x) {
            theVideo.character(x, y) = ' ';
            theVideo.attribute(x, y) = theText.textAttr;
        }
    theText.cursorX = theText.windowX1;
    theText.cursorY = theText.windowY1;
}

void writeChar(std::uint8_t c) {
    TextState& t = theText;
    if (c == '\r') { t.cursorX = t.windowX1; return; }
    if (c == '\n') {
        // A line feed keeps the column; it takes a '\r' to return to the window's left edge.
        if (t.cursorY == t.windowY2) scrollWindowUp(); else ++t.cursorY;
        return;
    }
    theVideo.character(t.cursorX, t.cursorY) = c;
    theVideo.attribute(t.cursorX, t.cursorY) = t.textAttr;
    // The cursor wraps as soon as the last column is written, so a character in the window's
    // bottom right cell scrolls the window at once.
    if (++t.cursorX > t.windowX2) {
        t.cursorX = t.windowX1;
        if (t.cursorY == t.windowY2) scrollWindowUp(); else ++t.cursorY;
    }
}

void writeText(std::string_view text) {
    for (char c : text) writeChar(static_cast<std::uint8_t>(c));
}

void writeAt(int x, int y, std::string_view text) {
    gotoXY(x, y);
    writeText(text);
}

void setCursorShown(bool shown) { theText.cursorVisible = shown; }

std::string padLeft(std::string_view text, int width) {
    std::string out;
    if (static_cast<int>(text.size()) < width) out.assign(width - text.size(), ' ');
    out += text;
    return out;
}

std::string formatReal(double value, int width, int decimals) {
    if (decimals < 0) decimals = 0;
    if (!std::isfinite(value)) return padLeft(std::isnan(value) ? "NAN" : (value < 0 ? "-INF" : "INF"), width);
    char buffer[400];
    double scale = std::pow(10.0, decimals);
    // With 2 decimals, 0.125 scales to 12.5, rounds to 13 and becomes 0.13; snprintf alone would
    // round the tie to even and give 0.12.
    double scaled = value * scale;
    // An exact half goes away from zero, as the bench's original run-time did.
    if (std::fabs(scaled) < 4.5e15 && scaled - std::floor(scaled) == 0.5) value = std::round(scaled) / scale;
    // A negative value keeps its sign when it rounds to zero ("-0.00" for
    // -0.004); a zero is never negative, whatever sign the arithmetic left on it.
    if (value == 0) value = 0;
    std::snprintf(buffer, sizeof buffer, "%.*f", decimals, value);
    return padLeft(buffer, width);
}

std::string fitToPlace(std::string_view text, int place) {
    if (static_cast<int>(text.size()) <= place) return std::string(text);
    return std::string(static_cast<std::size_t>(std::max(0, place)), '*');
}

std::string formatInt(long long value, int width) { return padLeft(std::to_string(value), width); }

std::string screenText(int column, int line, int length) {
    std::string out;
    // Length 5 from column 78 gives three characters, as the line ends at column 80.
    for (int i = 0; i < length && column + i <= screenColumns; ++i)
        out += static_cast<char>(theVideo.character(column + i, line));
    return out;
}

std::uint8_t screenChar(int column, int line) { return theVideo.character(column, line); }
std::uint8_t screenAttr(int column, int line) { return theVideo.attribute(column, line); }

}  // namespace platform
