// Codes of the DOS key stream: plain keys as their character, extended keys
// as 0 followed by one of the scan codes below.
#pragma once
#include <cstdint>

namespace keyCode {
constexpr std::uint8_t extended = 0, backspace = 8, enter = 13, esc = 27;
}  // namespace keyCode

namespace scanCode {
constexpr std::uint8_t f1 = 59, f2 = 60, f3 = 61, f4 = 62, f5 = 63, f6 = 64, f7 = 65, f8 = 66, f9 = 67, f10 = 68;
constexpr std::uint8_t shiftF1 = 84, controlF1 = 94, altF1 = 104;  // ... to F10, as F1..F10
// Function key n (1..10) alone and with Shift, Ctrl or Alt.
constexpr std::uint8_t function(int n) { return static_cast<std::uint8_t>(f1 + n - 1); }
constexpr std::uint8_t shiftFunction(int n) { return static_cast<std::uint8_t>(shiftF1 + n - 1); }
constexpr std::uint8_t controlFunction(int n) { return static_cast<std::uint8_t>(controlF1 + n - 1); }
constexpr std::uint8_t altFunction(int n) { return static_cast<std::uint8_t>(altF1 + n - 1); }
constexpr std::uint8_t home = 71, up = 72, left = 75, right = 77, end = 79, down = 80, insert = 82, del = 83;
}  // namespace scanCode
