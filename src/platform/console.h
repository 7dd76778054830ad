// The PC text screen: 80 x 25 cells of video memory and the text layer on it
// (window, cursor, colours, writes), as the bench screens use them.
#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace platform {

constexpr int screenColumns = 80;
constexpr int screenLines = 25;
constexpr int videoBytes = screenColumns * screenLines * 2;  // 4000

// Video memory in the PC's own layout: character byte, then attribute byte,
// line after line. Attribute: colour in bits 0..3, background in 4..6, blink 7.
struct VideoMemory {
    std::array<std::uint8_t, videoBytes> bytes{};
    std::uint8_t& character(int column, int line) { return bytes[offset(column, line)]; }
    std::uint8_t& attribute(int column, int line) { return bytes[offset(column, line) + 1]; }
    std::uint8_t character(int column, int line) const { return bytes[offset(column, line)]; }
    std::uint8_t attribute(int column, int line) const { return bytes[offset(column, line) + 1]; }
    static int offset(int column, int line) { return ((line - 1) * screenColumns + (column - 1)) * 2; }
};

// Colours of the text screen.
enum Colour : std::uint8_t {
    black = 0, blue = 1, green = 2, cyan = 3, red = 4, magenta = 5, brown = 6, lightGrey = 7,
    darkGrey = 8, lightBlue = 9, lightGreen = 10, lightCyan = 11, lightRed = 12,
    lightMagenta = 13, yellow = 14, white = 15, blinkBit = 128
};

struct TextState {
    int windowX1 = 1, windowY1 = 1, windowX2 = screenColumns, windowY2 = screenLines;
    int cursorX = 1, cursorY = 1;  // screen positions
    std::uint8_t textAttr = 7;
    bool cursorVisible = true;
};

// The one console of the program.
VideoMemory& video();
TextState& textState();
void resetConsole();  // blank screen, light grey on black, full window, cursor shown

// Text layer. Positions count from 1 at the current window's top left.
void window(int x1, int y1, int x2, int y2);
void fullScreenWindow();
void gotoXY(int x, int y);
int whereX();
int whereY();
void textColor(int colour);        // 128 + c: colour c blinking
void textBackground(int colour);
void clrScr();                     // fills the window with blanks, cursor home
void writeText(std::string_view text);
void writeChar(std::uint8_t c);
void writeAt(int x, int y, std::string_view text);
void setCursorShown(bool shown);

// Fixed-point formatting: d decimals, right-aligned in w characters
// (w = 0: as wide as the number needs). Integers have no decimals.
std::string formatReal(double value, int width, int decimals);
std::string formatInt(long long value, int width = 0);
std::string padLeft(std::string_view text, int width);
// A value shown in a place of `place` cells on screen: the text itself when
// it fits; a value wider than its place (a damaged settings file, a sensor
// gone wild) shows as the place filled with '*', so that it never runs into
// its neighbour's place or onto the next line and is never mistaken for a
// smaller number. Files and logs keep numbers as wide as they need.
std::string fitToPlace(std::string_view text, int place);

// Reading the screen back (tests and front ends).
std::string screenText(int column, int line, int length);  // screen positions
std::uint8_t screenChar(int column, int line);
std::uint8_t screenAttr(int column, int line);

}  // namespace platform
