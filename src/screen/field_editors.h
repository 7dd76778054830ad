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

// A number field: where it stands, its length and colour, and what it takes
// besides digits.
struct NumberField {
    int length = 1;
    int column = 1, line = 1;  // in the current window
    int colour = 0;            // the text colour of the field while it is edited
    bool allowPoint = false;   // one decimal point
    bool refuseMinus = false;  // no minus sign in front
};

FieldEntry editNumberField(const NumberField& field, std::string& result, std::uint8_t& exitKey,
                           const std::string& initialText);
// The values a number field can take on a bench of this kind. A text that
// is not a number is outside every range.
struct NumberRange {
    double lowest = 0, highest = 0;
    bool aboveLowest = false;  // the lowest itself is outside (a flow rate above 0)
    bool whole = false;        // whole numbers only
    bool zeroForNone = false;  // 0 (or an empty text) is taken too: a test not to be run
};
bool inRange(const NumberRange& range, const std::string& text);
std::string rangeText(const NumberRange& range);  // "500 TO 1100", "ABOVE 0 UP TO 25000", ...

// editNumberField that refuses a typed value outside the range where the
// field is left: a line at (refusalColumn, refusalLine) names the range, a
// tone sounds and the field is edited again from its initial text. A text
// the field opened with is kept as it is even when outside (a settings
// file's), for the check before a test to name. The line is blanked (its
// cells in the current background) when the field is finally left.
FieldEntry editNumberFieldInRange(const NumberRange& range, int refusalColumn, int refusalLine, const NumberField& field,
                                  std::string& result, std::uint8_t& exitKey, const std::string& initialText);

// editTextField with the same refusal, for a text field that holds a number
// (a meter's cyclic volume). The text the field opened with is kept as it
// is, also when emptied (the editor gives it back).
void editTextFieldInRange(const NumberRange& range, int refusalColumn, int refusalLine, int fieldLength, int column,
                          int line, std::string& result, std::uint8_t& exitKey, const std::string& initialText,
                          int colour);

void editTextField(int fieldLength, int column, int line, std::string& result, std::uint8_t& exitKey,
                   const std::string& initialText, int colour);
