#include "platform/linux/terminal_keys.h"

#include "platform/key_codes.h"
#include "platform/linux/cp437.h"

#include <cstdlib>

namespace platform {

namespace {

void extended(std::deque<std::uint8_t>& out, int scan) {
    out.push_back(keyCode::extended);
    out.push_back(static_cast<std::uint8_t>(scan));
}

// A typed character in code page 437, the program's character set; 0 when
// the page has no such character.
std::uint8_t toCp437(std::uint32_t ch) {
    if (ch >= 32 && ch < 127) return static_cast<std::uint8_t>(ch);
    for (int c = 128; c < 256; ++c)
        if (cp437ToUnicode(static_cast<std::uint8_t>(c)) == ch) return static_cast<std::uint8_t>(c);
    return 0;
}

// Modifiers as the terminals number them in a sequence (1 + shift 1, alt 2,
// control 4); other combinations have no code on the PC keyboard.
enum class Modifier { none, shift, alt, control, other };
Modifier modifierOf(int n) {
    switch (n) {
    case 1: return Modifier::none;
    case 2: return Modifier::shift;
    case 3: return Modifier::alt;
    case 5: return Modifier::control;
    default: return Modifier::other;
    }
}

// The cursor and editing keys: their scan codes alone, with Ctrl and with Alt
// (with Shift the PC keyboard gives the plain code).
struct EditingKey {
    int plain, control, alt;
};
constexpr EditingKey upKey{scanCode::up, 141, 152}, downKey{scanCode::down, 145, 160},
    leftKey{scanCode::left, 115, 155}, rightKey{scanCode::right, 116, 157}, homeKey{scanCode::home, 119, 151},
    endKey{scanCode::end, 117, 159}, pageUpKey{73, 132, 153}, pageDownKey{81, 118, 161},
    insertKey{scanCode::insert, 146, 162}, deleteKey{scanCode::del, 147, 163};

void editingKey(std::deque<std::uint8_t>& out, const EditingKey& key, Modifier m) {
    switch (m) {
    case Modifier::none:
    case Modifier::shift: extended(out, key.plain); return;
    case Modifier::control: extended(out, key.control); return;
    case Modifier::alt: extended(out, key.alt); return;
    case Modifier::other: return;
    }
}

// F1..F10 alone and with Shift, Ctrl and Alt; F11 and F12 are keys of the
// terminal that the bench's keyboard does not have.
void functionKey(std::deque<std::uint8_t>& out, int n, Modifier m) {
    if (n < 1 || n > 10) return;
    switch (m) {
    case Modifier::none: extended(out, scanCode::function(n)); return;
    case Modifier::shift: extended(out, scanCode::shiftFunction(n)); return;
    case Modifier::control: extended(out, scanCode::controlFunction(n)); return;
    case Modifier::alt: extended(out, scanCode::altFunction(n)); return;
    case Modifier::other: return;
    }
}

// The cursor keys, Home, End and F1 to F4 by the letter that ends their
// sequence, as both ESC [ and ESC O sequences give them. False for any
// other letter.
bool letterKey(char final, Modifier m, std::deque<std::uint8_t>& out) {
    switch (final) {
    case 'A': editingKey(out, upKey, m); return true;
    case 'B': editingKey(out, downKey, m); return true;
    case 'C': editingKey(out, rightKey, m); return true;
    case 'D': editingKey(out, leftKey, m); return true;
    case 'H': editingKey(out, homeKey, m); return true;
    case 'F': editingKey(out, endKey, m); return true;
    case 'P': functionKey(out, 1, m); return true;
    case 'Q': functionKey(out, 2, m); return true;
    case 'R': functionKey(out, 3, m); return true;
    case 'S': functionKey(out, 4, m); return true;
    default: return false;
    }
}

// Letter and keys with Alt on the PC keyboard: their scan code.
int altScanCode(std::uint32_t ch) {
    static constexpr const char* rows[] = {"qwertyuiop", "asdfghjkl", "zxcvbnm"};
    static constexpr int firstScan[] = {16, 30, 44};
    if (ch >= 'A' && ch <= 'Z') ch = ch - 'A' + 'a';
    for (int r = 0; r < 3; ++r)
        for (int i = 0; rows[r][i] != 0; ++i)
            if (ch == static_cast<std::uint32_t>(rows[r][i])) return firstScan[r] + i;
    if (ch >= '1' && ch <= '9') return 120 + static_cast<int>(ch - '1');
    switch (ch) {
    case '0': return 129;
    case '-': return 130;
    case '=': return 131;
    case '\r':
    case '\n': return 28;  // Enter
    case 127:
    case '\b': return 14;  // Backspace
    case '\t': return 165;
    case 27: return 1;
    case '[': return 26;
    case ']': return 27;
    case ';': return 39;
    case '\'': return 40;
    case '`': return 41;
    case '\\': return 43;
    case ',': return 51;
    case '.': return 52;
    case '/': return 53;
    default: return 0;
    }
}

// Up to two numbers separated by ';' (empty ones count as 1); false for any
// other parameter text (private sequences, intermediates).
bool parseParameters(const std::string& text, int& first, int& second) {
    first = second = 1;
    int* target = &first;
    int count = 0;
    std::string number;
    for (std::size_t i = 0; i <= text.size(); ++i) {
        if (i == text.size() || text[i] == ';') {
            if (++count > 2) return false;
            if (!number.empty()) *target = std::atoi(number.c_str());
            number.clear();
            target = &second;
        } else if (text[i] >= '0' && text[i] <= '9') {
            if (number.size() >= 4) return false;
            number += text[i];
        } else {
            return false;
        }
    }
    return true;
}

}  // namespace

void TerminalKeyDecoder::plainCharacter(std::uint32_t ch, std::deque<std::uint8_t>& out) {
    if (pasting_) {
        // Pasted text: its printable characters where a field takes text;
        // line ends and other control characters never act as keys.
        if (!takesText_ || ch < 32 || ch == 127) return;
        if (std::uint8_t c = toCp437(ch); c != 0) out.push_back(c);
        return;
    }
    switch (ch) {
    case 0: extended(out, 3); return;  // Ctrl+@ is 0 and 3 on the PC, not a lone 0
    case 127: out.push_back(keyCode::backspace); return;
    case '\n': out.push_back(keyCode::enter); return;
    default: break;
    }
    if (ch < 32) {
        out.push_back(static_cast<std::uint8_t>(ch));
        return;
    }
    if (std::uint8_t c = toCp437(ch); c != 0) out.push_back(c);
}

void TerminalKeyDecoder::altCharacter(std::uint32_t ch, std::deque<std::uint8_t>& out) {
    if (pasting_) return;
    if (int scan = altScanCode(ch); scan != 0) extended(out, scan);
}

void TerminalKeyDecoder::finishCsi(char final, std::deque<std::uint8_t>& out) {
    int first = 1, second = 1;
    if (overlong_ || !parseParameters(params_, first, second)) return;
    if (final == '~' && first == 200) {
        pasting_ = true;
        return;
    }
    if (final == '~' && first == 201) {
        pasting_ = false;
        return;
    }
    if (pasting_ || altPrefix_) return;
    const Modifier m = modifierOf(second);
    if (final == '~') {
        switch (first) {
        case 1:
        case 7: editingKey(out, homeKey, m); return;
        case 2: editingKey(out, insertKey, m); return;
        case 3: editingKey(out, deleteKey, m); return;
        case 4:
        case 8: editingKey(out, endKey, m); return;
        case 5: editingKey(out, pageUpKey, m); return;
        case 6: editingKey(out, pageDownKey, m); return;
        default: break;
        }
        if (first >= 11 && first <= 15) functionKey(out, first - 10, m);
        else if (first >= 17 && first <= 21) functionKey(out, first - 11, m);
        return;  // F11, F12 and the rest: no key of the bench
    }
    if (first != 1) return;
    if (letterKey(final, m, out)) return;
    if (final == 'Z' && second == 1) extended(out, 15);  // Shift+Tab
}

void TerminalKeyDecoder::finishSs3(char final, std::deque<std::uint8_t>& out) {
    int first = 1, second = 1;
    if (pasting_ || altPrefix_ || !parseParameters(params_, first, second) || second != 1) return;
    const Modifier m = modifierOf(first);  // ESC O 2 P: the modifier alone
    if (letterKey(final, m, out)) return;
    if (final == 'M' && m == Modifier::none) out.push_back(keyCode::enter);  // Enter of the keypad
}

void TerminalKeyDecoder::feed(std::uint32_t ch, std::deque<std::uint8_t>& out) {
    const bool printable = ch >= 0x20 && ch < 0x7F;
    switch (state_) {
    case State::ground:
        if (ch == 27) {
            state_ = State::escape;
            altPrefix_ = false;
        } else {
            plainCharacter(ch, out);
        }
        return;
    case State::escape:
        if (ch == '[') {
            state_ = State::csi;
        } else if (ch == 'O') {
            state_ = State::ss3;
        } else if (ch == 27 && !altPrefix_) {
            altPrefix_ = true;  // ESC ESC: Alt and whatever the second ESC begins
            return;
        } else {
            if (!altPrefix_) altCharacter(ch, out);
            state_ = State::ground;
            return;
        }
        params_.clear();
        overlong_ = false;
        return;
    case State::csi:
        if (ch == '[' && params_.empty()) {
            state_ = State::csiBracket;  // the Linux console's F1..F5
        } else if (ch >= 0x20 && ch <= 0x3F && ch != '$') {
            if (params_.size() < 16) params_ += static_cast<char>(ch);
            else overlong_ = true;
        } else if (printable) {
            state_ = State::ground;
            finishCsi(static_cast<char>(ch), out);
        } else {
            state_ = State::ground;  // a sequence cut short: dropped, the character counts
            feed(ch, out);
        }
        return;
    case State::csiBracket:
        state_ = State::ground;
        if (ch >= 'A' && ch <= 'E') {
            if (!pasting_ && !altPrefix_) functionKey(out, static_cast<int>(ch - 'A') + 1, Modifier::none);
        } else if (!printable) {
            feed(ch, out);
        }
        return;
    case State::ss3:
        if ((ch >= '0' && ch <= '9') || ch == ';') {
            if (params_.size() < 16) params_ += static_cast<char>(ch);
        } else if (printable) {
            state_ = State::ground;
            finishSs3(static_cast<char>(ch), out);
        } else {
            state_ = State::ground;
            feed(ch, out);
        }
        return;
    }
}

void TerminalKeyDecoder::inputPaused(std::deque<std::uint8_t>& out) {
    const State was = state_;
    state_ = State::ground;
    if (pasting_) return;
    if (was == State::escape) {
        if (altPrefix_) extended(out, 1);  // Alt+ESC
        else out.push_back(keyCode::esc);  // the ESC key
    } else if (was == State::csi && params_.empty() && !altPrefix_) {
        extended(out, 26);  // Alt+[
    } else if (was == State::ss3 && params_.empty() && !altPrefix_) {
        extended(out, 24);  // Alt+O
    }
    altPrefix_ = false;
}

std::string decodeTerminalInput(const std::u32string& input, bool takesText) {
    TerminalKeyDecoder decoder;
    decoder.setTakesText(takesText);
    std::deque<std::uint8_t> out;
    for (char32_t ch : input) decoder.feed(static_cast<std::uint32_t>(ch), out);
    decoder.inputPaused(out);
    return std::string(out.begin(), out.end());
}

}  // namespace platform
