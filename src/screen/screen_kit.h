// Drawing helpers shared by every screen: the double frame, the shadowed box,
// the cursor switch and the saving of the whole screen under a box.
#pragma once
#include "platform/console.h"
#include "screen/saved_screen.h"

#include <cstdint>
#include <string>

void drawFrame(int x1, int y1, int x2, int y2, int frameColour, int backgroundColour);
void drawBox(int x1, int y1, int x2, int y2, int frameColour, int boxColour);
void setCursorVisible(bool on);
void saveScreen(SavedScreen& slot);
void restoreScreen(SavedScreen& slot);

// Text at a place of the full screen in the colours given (the colours stay
// set afterwards).
void writeInColours(int column, int line, int colour, int background, const std::string& text);

// Waits for Y or N, either case; true for Y. Any other key is no answer,
// nor is an extended key (the H of the Up arrow, say).
bool answerYesOrNo();

// The speaker on for a time, then off.
void beep(int hz, long ms);

// Character codes of the frame (code page 437).
namespace frameChars {
constexpr std::uint8_t topLeft = 201, bottomRight = 188, bottomLeft = 200, topRight = 187;
constexpr std::uint8_t horizontal = 205, vertical = 186;
}  // namespace frameChars
