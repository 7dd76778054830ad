// What the two calibration screens share: the blue screen with its magenta
// title box, and the light grey key line at the foot of the screen.
#pragma once
#include <span>
#include <string_view>

// Blue screen, cleared; the title box over columns x1..x2 of lines 2..4,
// magenta with a white double frame, the title in white at (titleColumn, 3).
// Leaves the background blue.
void drawCalibrationTitle(int x1, int x2, int titleColumn, std::string_view title);

struct KeyLabel {
    int column;
    const char* text;
    bool isKey;  // red key name, or black text of what it does
};
// Line 25 in light grey with the key names and what they do; leaves the
// background blue.
void drawKeyLine(std::span<const KeyLabel> labels);
