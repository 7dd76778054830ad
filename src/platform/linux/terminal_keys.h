// Keys from a terminal as the DOS key stream the bench program reads.
//
// A terminal sends a key as a character, or as an escape sequence that
// begins with ESC. The decoder turns what it is fed into the bytes of the PC
// keyboard: plain keys as their character, extended keys as 0 and their
// scan code. ESC itself reaches the program only for the ESC key: ESC
// followed at once by a character is that character with Alt (its extended
// code, which the screens ignore), a known sequence is its key, and any
// other sequence is dropped whole. Pasted text (between the terminal's
// paste brackets) is typed only where the screen takes text.
#pragma once
#include <cstdint>
#include <deque>
#include <string>

namespace platform {

class TerminalKeyDecoder {
public:
    // One character from the terminal (a Unicode code point; 27 for ESC).
    void feed(std::uint32_t ch, std::deque<std::uint8_t>& out);
    // Nothing more came within the time a sequence takes to arrive: an ESC
    // on its own was the ESC key, an unfinished sequence is dropped.
    void inputPaused(std::deque<std::uint8_t>& out);
    // True while an ESC or the start of a sequence waits for what follows.
    bool waiting() const { return state_ != State::ground; }
    // A paste whose closing bracket never came ends (after a long pause).
    void endPaste() { pasting_ = false; }
    bool pasting() const { return pasting_; }
    // Whether pasted printable characters are typed (a field is being edited).
    void setTakesText(bool on) { takesText_ = on; }

private:
    enum class State { ground, escape, csi, csiBracket, ss3 };
    void plainCharacter(std::uint32_t ch, std::deque<std::uint8_t>& out);
    void altCharacter(std::uint32_t ch, std::deque<std::uint8_t>& out);
    void finishCsi(char final, std::deque<std::uint8_t>& out);
    void finishSs3(char final, std::deque<std::uint8_t>& out);

    State state_ = State::ground;
    std::string params_;  // parameter and intermediate bytes of the sequence
    bool overlong_ = false;
    bool altPrefix_ = false;  // ESC ESC: the second ESC began a key with Alt
    bool pasting_ = false;
    bool takesText_ = false;
};

// The same, fed a whole text (a test's table of byte sequences): what the
// program reads when the terminal sends these characters in one burst and
// then pauses.
std::string decodeTerminalInput(const std::u32string& input, bool takesText = false);

}  // namespace platform
