// The two line editors. One field, one call: the operator overtypes, inserts,
// deletes and moves the cursor; the call returns the text to keep and the key
// that ended the field. Both editors share one editing record; the number
// editor adds its own rules for digits, the decimal point and the minus sign.
#include "screen/field_editors.h"

#include "platform/console.h"
#include "platform/key_codes.h"
#include "platform/platform.h"
#include "platform/text_number.h"
#include "screen/screen_kit.h"

#include <algorithm>

using namespace platform;

namespace {

// The key codes the editors act on: plain keys and scan codes after a 0.
namespace key {
using namespace keyCode;
using namespace scanCode;
}  // namespace key

constexpr int refusedToneHz = 500;
constexpr long refusedToneMs = 100;

struct FieldEditing {
    bool numberEditor = false;
    int fieldLength = 1;
    int column = 1, line = 1;
    int colour = 7;
    std::string initialText;
    std::string work;
    int position = 1;         // 1-based, 1..fieldLength
    bool edited = false;      // once true the field can only be left with Enter
    bool positional = false;  // false: append mode
    bool insertMode = false;
    int shownLength = 0;      // cells from the field's start that show text now
};

int textLength(const FieldEditing& f) { return static_cast<int>(f.work.size()); }
bool onCharacter(const FieldEditing& f) { return f.position >= 1 && f.position <= textLength(f); }
bool pointSeen(const FieldEditing& f) { return f.work.find('.') != std::string::npos; }

void cutToField(FieldEditing& f) {
    if (textLength(f) > f.fieldLength) f.work.resize(static_cast<std::size_t>(f.fieldLength));
}

void clampPosition(FieldEditing& f) {
    if (f.position > f.fieldLength) f.position = f.fieldLength;
    if (f.position < 1) f.position = 1;
}

// Writes `text` from the field's start in the editor's colour. Cells that
// showed a longer text before are blanked, so the field never shows more than
// what is held.
void writeField(FieldEditing& f, const std::string& text) {
    textColor(f.colour);
    gotoXY(f.column, f.line);
    writeText(text);
    int length = static_cast<int>(text.size());
    if (f.shownLength > length) writeText(std::string(static_cast<std::size_t>(f.shownLength - length), ' '));
    f.shownLength = length;
}

void writeWork(FieldEditing& f) { writeField(f, f.work); }

void blankField(FieldEditing& f, int cells) {
    textColor(f.colour);
    gotoXY(f.column, f.line);
    writeText(std::string(static_cast<std::size_t>(cells), ' '));
    if (f.shownLength <= cells) f.shownLength = 0;
}

// The character under the cursor, blinking (Insert mode) or plain.
void redrawUnderCursor(FieldEditing& f, bool blinking) {
    if (!onCharacter(f)) return;
    textColor(blinking ? (f.colour | blinkBit) : f.colour);
    gotoXY(f.column + f.position - 1, f.line);
    writeChar(static_cast<std::uint8_t>(f.work[static_cast<std::size_t>(f.position - 1)]));
    textColor(f.colour);
}

// A refused key changes nothing; in append mode with Insert off it sounds.
void refusedCheck(const FieldEditing& f) {
    if (!f.positional && !f.insertMode) beep(refusedToneHz, refusedToneMs);
}

// A character accepted into the text, by mode; the cursor then advances.
void typeCharacter(FieldEditing& f, char c) {
    if (f.insertMode) {
        std::size_t at = static_cast<std::size_t>(std::min(f.position - 1, textLength(f)));
        f.work.insert(at, 1, c);
        cutToField(f);
        if (f.numberEditor) blankField(f, f.fieldLength + 2);
        writeWork(f);
        ++f.position;
        clampPosition(f);
        redrawUnderCursor(f, true);
        return;
    }
    if (!f.positional) {
        f.work += c;
        // In the number editor the decimal point goes in even when the field is full.
        if (!(f.numberEditor && c == '.')) cutToField(f);
    } else if (onCharacter(f)) {
        f.work[static_cast<std::size_t>(f.position - 1)] = c;
    } else {
        f.work += c;
    }
    writeWork(f);
    ++f.position;
}

// An arrow ends append mode even when the cursor cannot move.
void moveLeft(FieldEditing& f) {
    if (f.position > 1) --f.position;
    f.positional = true;
    if (f.insertMode) {
        writeWork(f);
        redrawUnderCursor(f, true);
    }
}

void moveRight(FieldEditing& f) {
    if (f.position < f.fieldLength && f.position <= textLength(f)) ++f.position;
    f.positional = true;
    if (f.insertMode) {
        writeWork(f);
        redrawUnderCursor(f, true);
    }
}

void toggleInsert(FieldEditing& f) {
    if (onCharacter(f)) {
        f.insertMode = !f.insertMode;
        redrawUnderCursor(f, f.insertMode);
    } else {
        f.insertMode = false;
    }
}

int blankWidth(const FieldEditing& f) { return f.numberEditor ? f.fieldLength : f.fieldLength + 1; }

void deleteUnderCursor(FieldEditing& f) {
    f.insertMode = false;
    if (onCharacter(f)) f.work.erase(static_cast<std::size_t>(f.position - 1), 1);
    f.edited = true;
    blankField(f, blankWidth(f));
    writeWork(f);
}

void backspace(FieldEditing& f) {
    f.insertMode = false;
    if (textLength(f) > 1) {
        if (f.position > 1) {
            std::size_t at = static_cast<std::size_t>(f.position - 2);
            if (at < f.work.size()) f.work.erase(at, 1);
            --f.position;
        } else {
            f.work.erase(0, 1);
        }
    } else {
        f.work.clear();
        f.position = 1;
    }
    f.edited = true;
    blankField(f, blankWidth(f));
    writeWork(f);
}

// ESC empties the text; Insert mode and the append/positional mode stay.
void clearField(FieldEditing& f) {
    f.work.clear();
    f.position = 1;
    f.edited = true;
    blankField(f, blankWidth(f));
    writeWork(f);  // also blanks a point that stood beyond a full number field
}

// Leaving the field: Enter keeps `work` (or the initial text when emptied);
// every other key keeps the initial text, and the field shows what is kept.
FieldEntry leave(FieldEditing& f, std::string& result, std::uint8_t& exitKey, std::uint8_t code) {
    exitKey = code;
    if (code == exitKeys::enter && !f.work.empty()) {
        result = f.work;
        writeWork(f);
        return f.edited ? FieldEntry::typed : FieldEntry::kept;
    }
    result = f.initialText;
    writeField(f, f.initialText);
    return FieldEntry::kept;
}

// The text editor leaving a changed field by a key other than Enter: the
// field keeps what was typed, by the rule of Enter.
void leaveWithWork(FieldEditing& f, std::string& result, std::uint8_t& exitKey, std::uint8_t code) {
    leave(f, result, exitKey, exitKeys::enter);
    exitKey = code;
}

std::uint8_t functionKeyExit(std::uint8_t scan) { return static_cast<std::uint8_t>(exitKeys::f1 + (scan - key::f1)); }

void startEditing(FieldEditing& f, std::string& result) {
    result = f.initialText;
    f.work = f.initialText;
    f.positional = !f.initialText.empty();
    gotoXY(f.column, f.line);
    writeText(f.work);  // the current text colour; the editor's colour comes with the first change
    f.shownLength = textLength(f);
}

void placeCursor(const FieldEditing& f) { gotoXY(f.column + f.position - 1, f.line); }

// Number editor: the minus sign.
void typeMinus(FieldEditing& f, bool refuseMinus) {
    if (refuseMinus) {
        refusedCheck(f);
        return;
    }
    f.edited = true;
    if (f.position != 1) {
        if (f.insertMode) {
            f.insertMode = false;
            redrawUnderCursor(f, false);
        }
        refusedCheck(f);
        return;
    }
    if (f.insertMode) {
        if (f.work.empty() || f.work[0] != '-') {
            f.work.insert(0, 1, '-');
            cutToField(f);
        }
        f.insertMode = false;
    } else if (f.work.empty()) {
        f.work.push_back('-');
    } else {
        f.work[0] = '-';
    }
    writeWork(f);
    ++f.position;
}

// Number editor: a digit or the decimal point.
void typeNumberCharacter(FieldEditing& f, char c) {
    // Nothing goes in front of the minus sign.
    if (f.insertMode && onCharacter(f) && f.work[static_cast<std::size_t>(f.position - 1)] == '-') return;
    f.edited = true;
    typeCharacter(f, c);
}

}  // namespace

FieldEntry editNumberField(const NumberField& field, std::string& result, std::uint8_t& exitKey,
                           const std::string& initialText) {
    TakingText pastesTyped;
    FieldEditing f;
    f.numberEditor = true;
    f.fieldLength = field.length < 1 ? 1 : field.length;
    f.column = field.column;
    f.line = field.line;
    f.colour = field.colour;
    f.initialText = initialText;
    startEditing(f, result);

    for (;;) {
        placeCursor(f);
        std::uint8_t c = readKey();
        if (c == 0) {
            std::uint8_t scan = readKey();
            switch (scan) {
            case key::left: moveLeft(f); refusedCheck(f); break;
            case key::right: moveRight(f); refusedCheck(f); break;
            case key::insert: toggleInsert(f); refusedCheck(f); break;
            case key::del: deleteUnderCursor(f); refusedCheck(f); break;
            case key::up:
            case key::down:
                if (!f.edited) {
                    return leave(f, result, exitKey, scan == key::up ? exitKeys::up : exitKeys::down);
                }
                refusedCheck(f);
                break;
            default:
                if (scan >= key::f1 && scan <= key::f10 && !f.edited) {
                    return leave(f, result, exitKey, functionKeyExit(scan));
                }
                break;  // other extended keys, and function keys after a change: nothing
            }
        } else if (c >= '0' && c <= '9') {
            typeNumberCharacter(f, static_cast<char>(c));
        } else if (c == '.') {
            if (!field.allowPoint || pointSeen(f)) refusedCheck(f);
            else typeNumberCharacter(f, '.');
        } else if (c == '-') {
            typeMinus(f, field.refuseMinus);
        } else if (c == key::backspace) {
            backspace(f);
        } else if (c == key::esc || c == 'N' || c == 'n') {
            clearField(f);
        } else if (c == key::enter) {
            return leave(f, result, exitKey, exitKeys::enter);
        } else {
            refusedCheck(f);
        }
        clampPosition(f);
    }
}

void editTextField(int fieldLength, int column, int line, std::string& result, std::uint8_t& exitKey,
                   const std::string& initialText, int colour) {
    TakingText pastesTyped;
    FieldEditing f;
    f.fieldLength = fieldLength < 1 ? 1 : fieldLength;
    f.column = column;
    f.line = line;
    f.colour = colour;
    f.initialText = initialText;
    startEditing(f, result);

    for (;;) {
        placeCursor(f);
        std::uint8_t c = readKey();
        if (c == 0) {
            std::uint8_t scan = readKey();
            switch (scan) {
            case key::left: moveLeft(f); break;
            case key::right: moveRight(f); break;
            case key::insert: toggleInsert(f); break;
            case key::del: deleteUnderCursor(f); break;
            case key::up:
            case key::down:
                // A changed text leaves with what it shows, as with Enter: the
                // operator moved on from a field he had typed into, and the
                // text on the screen is what he means (an emptied field keeps
                // its old text, as Enter does).
                leaveWithWork(f, result, exitKey, scan == key::up ? exitKeys::up : exitKeys::down);
                return;
            default:
                if (scan == key::f9 || scan == key::f10) {  // F9, F10: always
                    leave(f, result, exitKey, exitKeys::textF9orF10);
                    return;
                }
                if (scan == key::f1 && f.edited) {  // F1 (GO BACK) takes the field as it stands
                    leaveWithWork(f, result, exitKey, exitKeys::f1);
                    return;
                }
                if (scan >= key::f1 && scan <= key::f5 && !f.edited) {  // F1..F5
                    leave(f, result, exitKey, functionKeyExit(scan));
                    return;
                }
                break;  // F6..F8, other extended keys, F1..F5 after a change: nothing
            }
        } else if (c == key::backspace) {
            backspace(f);
        } else if (c == key::esc) {
            clearField(f);
        } else if (c == key::enter) {
            leave(f, result, exitKey, exitKeys::enter);
            return;
        } else if (c >= 32) {
            typeCharacter(f, static_cast<char>(c));
        }
        // Control characters (Tab, Ctrl+letters) are not text: ignored.
        clampPosition(f);
    }
}

bool inRange(const NumberRange& range, const std::string& text) {
    double value = 0;
    if (range.zeroForNone && (text.empty() || (parseReal(text, value) && value == 0))) return true;
    if (range.whole) {
        long whole = 0;
        if (!parseInteger(text, whole)) return false;
        value = static_cast<double>(whole);
    } else if (!parseReal(text, value)) {
        return false;
    }
    if (range.aboveLowest ? value <= range.lowest : value < range.lowest) return false;
    return value <= range.highest;
}

std::string rangeText(const NumberRange& range) {
    auto figure = [](double v) {
        std::string t = formatReal(v, 0, 2);
        t.erase(t.find_last_not_of('0') + 1);
        if (t.back() == '.') t.pop_back();
        return t;
    };
    std::string text = range.aboveLowest ? "ABOVE " + figure(range.lowest) + " UP TO " + figure(range.highest)
                                         : figure(range.lowest) + " TO " + figure(range.highest);
    if (range.whole) text += ", WHOLE";
    if (range.zeroForNone) text += " OR 0";
    return text;
}

namespace {

// The line that names the range of a refused value, written in red over the
// current background; the current colours stay as they were.
void showRangeRefusal(const NumberRange& range, int column, int line, std::size_t& shown) {
    const std::uint8_t attr = textState().textAttr;
    const std::string refusal = "RANGE " + rangeText(range);
    textColor(red);
    writeAt(column, line, refusal);
    shown = std::max(shown, refusal.size());
    textState().textAttr = attr;
    sound(500);
    delayMs(300);
    noSound();
}

void blankRangeRefusal(int column, int line, std::size_t shown) {
    if (shown == 0) return;
    const std::uint8_t attr = textState().textAttr;
    writeAt(column, line, std::string(shown, ' '));
    textState().textAttr = attr;
}

}  // namespace

FieldEntry editNumberFieldInRange(const NumberRange& range, int refusalColumn, int refusalLine, const NumberField& field,
                                  std::string& result, std::uint8_t& exitKey, const std::string& initialText) {
    std::size_t refusalShown = 0;
    for (;;) {
        const FieldEntry entry = editNumberField(field, result, exitKey, initialText);
        if (entry == FieldEntry::kept || inRange(range, result)) {
            blankRangeRefusal(refusalColumn, refusalLine, refusalShown);
            return entry;
        }
        showRangeRefusal(range, refusalColumn, refusalLine, refusalShown);
        // the typed text goes; the field shows what it opened with again
        writeAt(field.column, field.line, std::string(static_cast<std::size_t>(field.length + 1), ' '));
    }
}

void editTextFieldInRange(const NumberRange& range, int refusalColumn, int refusalLine, int fieldLength, int column,
                          int line, std::string& result, std::uint8_t& exitKey, const std::string& initialText,
                          int colour) {
    std::size_t refusalShown = 0;
    for (;;) {
        editTextField(fieldLength, column, line, result, exitKey, initialText, colour);
        // The text editor gives back the initial text for a field left
        // without a change (or emptied): that is kept as it stands.
        if (result == initialText || inRange(range, result)) {
            blankRangeRefusal(refusalColumn, refusalLine, refusalShown);
            return;
        }
        showRangeRefusal(range, refusalColumn, refusalLine, refusalShown);
        writeAt(column, line, std::string(static_cast<std::size_t>(fieldLength + 1), ' '));
    }
}
