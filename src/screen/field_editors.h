// The two line editors of every typed value: numbers and free text. They
// return the text to store and the key that ended the field.
#pragma once
#include <cstdint>
#include <string>

namespace exitKeys {
constexpr std::uint8_t enter = 12, up = 31, down = 32;
constexpr std::uint8_t f1 = 50, f2 = 51, f3 = 52, f4 = 53, f5 = 54;  // number editor also F6..F10 = 55..59
constexpr std::uint8_t f6 = 55, f7 = 56, f8 = 57, f9 = 58, f10 = 59;
constexpr std::uint8_t textF9orF10 = 35;   // text editor: F9 or F10
}  // namespace exitKeys

// Whether `result` is what the operator typed: the field was changed and
// left with Enter on a text that was not emptied. A field left otherwise
// gives back its initial text, even where that text was typed again.
enum class FieldEntry { kept, typed };

FieldEntry editNumberField(int fieldLength, int column, int line, std::string& result, std::uint8_t& exitKey,
                           const std::string& initialText, int allowPoint, int refuseMinus, int colour);
void editTextField(int fieldLength, int column, int line, std::string& result, std::uint8_t& exitKey,
                   const std::string& initialText, int colour);
