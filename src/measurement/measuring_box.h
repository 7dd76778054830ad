// Writing in the measuring box of either test run (light cyan, its inner
// columns 25 to 55).
#pragma once
#include <string>

void boxText(int column, int line, int colour, const std::string& text);
// Blanks over the old value, then the new one at the same place, in yellow.
// A value keeps inside the box: one too wide for its place shows as stars,
// and the blanks after it erase a longer one only as far as the frame.
void boxValue(int column, int line, int blanks, const std::string& text);
