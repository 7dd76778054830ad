/*
 * Draws the lines and values of the measuring box, with each value fitted to the cells between its
 * column and the frame.
 */
#include "measurement/measuring_box.h"

#include "platform/console.h"
#include "screen/screen_kit.h"

#include <algorithm>

using namespace platform;

void boxText(int column, int line, int colour, const std::string& text) {
    writeInColours(column, line, colour, lightCyan, text);
}

void boxValue(int column, int line, int blanks, const std::string& text) {
    boxText(column, line, yellow, std::string(static_cast<std::size_t>(blanks), ' '));
    // Column 55 is the last inside the frame: a value at column 47 has 56 - 47 = 9 cells. Trailing
    // blanks don't count towards its width.
    const std::size_t place = static_cast<std::size_t>(56 - column);
    const std::size_t end = text.find_last_not_of(' ');
    const std::size_t valueLength = end == std::string::npos ? 0 : end + 1;
    const std::string shown = valueLength > place ? std::string(place, '*') : text.substr(0, std::min(text.size(), place));
    boxText(column, line, yellow, shown);
}
