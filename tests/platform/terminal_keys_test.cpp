// What the terminal sends, as the DOS key stream the bench program reads.
#include "platform/linux/terminal_keys.h"

#include <gtest/gtest.h>

#include <string>

using platform::decodeTerminalInput;

namespace {
// An extended key is two bytes, a 0 and then the scan code, so ext(59) is 0 and 59. The 0 is made
// by count because a "\0" literal would be read as an empty string.
std::string ext(int scan) { return std::string(1, '\0') + static_cast<char>(scan); }
// Kept apart from the text after it: a hex escape takes in every hex digit that follows, so Alt+A
// written as the one literal "\x1ba" would be the single character 0x1BA.
const std::u32string esc = U"\x1b";
}  // namespace

// Each row is decoded on its own, and what is still unfinished at its end is settled as if the
// input had paused. The function keys come in runs of ten: plain from 59, Shift from 84, Ctrl from
// 94, Alt from 104, so Shift+F10 is 84 + 9 = 93. The number after the semicolon picks the run: 2
// is Shift, 3 is Alt, 5 is Ctrl.
TEST(TerminalKeys, SequencesAndCharactersInOneBurst) {
    struct Case {
        const char* what;
        std::u32string sent;
        // A std::string, so the 0 of an extended key counts in the comparison instead of ending
        // it. Empty means that no byte may come out, not even the tail of a sequence, which would
        // read as typed characters.
        std::string read;
    } cases[] = {
        // Function keys as xterm, the VT220 family, rxvt and the Linux console send them.
        {"F1 (xterm)", esc + U"OP", ext(59)},
        {"F4 (xterm)", esc + U"OS", ext(62)},
        {"F1 (VT220, rxvt)", esc + U"[11~", ext(59)},
        {"F5", esc + U"[15~", ext(63)},
        {"F6", esc + U"[17~", ext(64)},
        {"F10", esc + U"[21~", ext(68)},
        {"F1 (Linux console)", esc + U"[[A", ext(59)},
        {"F5 (Linux console)", esc + U"[[E", ext(63)},
        {"F1 as CSI P", esc + U"[P", ext(59)},
        {"Shift+F1", esc + U"[1;2P", ext(84)},
        {"Shift+F1 (old xterm)", esc + U"O2P", ext(84)},
        {"Shift+F10", esc + U"[21;2~", ext(93)},
        {"Ctrl+F1", esc + U"[1;5P", ext(94)},
        {"Ctrl+F10", esc + U"[21;5~", ext(103)},
        {"Alt+F1", esc + U"[1;3P", ext(104)},
        {"Alt+F10", esc + U"[21;3~", ext(113)},
        {"Ctrl+Shift+F1 has no code", esc + U"[1;6P", ""},
        {"F11", esc + U"[23~", ""},
        {"F12", esc + U"[24~", ""},
        // Cursor and editing keys, in the normal and the application mode.
        {"Up", esc + U"[A", ext(72)},
        {"Up (application mode)", esc + U"OA", ext(72)},
        {"Down", esc + U"[B", ext(80)},
        {"Right", esc + U"[C", ext(77)},
        {"Left", esc + U"OD", ext(75)},
        {"Home", esc + U"[H", ext(71)},
        {"Home (application mode)", esc + U"OH", ext(71)},
        {"Home (VT220)", esc + U"[1~", ext(71)},
        {"Home (rxvt)", esc + U"[7~", ext(71)},
        {"End", esc + U"[F", ext(79)},
        {"End (VT220)", esc + U"[4~", ext(79)},
        {"End (rxvt)", esc + U"[8~", ext(79)},
        {"Insert", esc + U"[2~", ext(82)},
        {"Delete", esc + U"[3~", ext(83)},
        {"Page Up", esc + U"[5~", ext(73)},
        {"Page Down", esc + U"[6~", ext(81)},
        {"Shift+Up is Up", esc + U"[1;2A", ext(72)},
        {"Ctrl+Left", esc + U"[1;5D", ext(115)},
        {"Alt+Down", esc + U"[1;3B", ext(160)},
        {"Ctrl+Delete", esc + U"[3;5~", ext(147)},
        {"Shift+Tab", esc + U"[Z", ext(15)},
        {"keypad Enter", esc + U"OM", "\r"},
        // Alt with a key: its extended code, never ESC and the key.
        {"Alt+X", esc + U"x", ext(45)},
        {"Alt+Shift+X", esc + U"X", ext(45)},
        {"Alt+Q", esc + U"q", ext(16)},
        {"Alt+A", esc + U"a", ext(30)},
        {"Alt+M", esc + U"m", ext(50)},
        {"Alt+1", esc + U"1", ext(120)},
        {"Alt+9", esc + U"9", ext(128)},
        {"Alt+0", esc + U"0", ext(129)},
        {"Alt+Enter", esc + U"\r", ext(28)},
        {"Alt+Backspace", esc + U"\x7f", ext(14)},
        {"Alt+Backspace as Ctrl+H", esc + U"\b", ext(14)},
        {"Alt+[ alone", esc + U"[", ext(26)},
        {"Alt+O alone", esc + U"O", ext(24)},
        {"Alt+ESC", esc + esc, ext(1)},
        {"Alt with a key the PC has no code for", esc + U"!", ""},
        {"Alt with Up", esc + esc + U"[A", ""},
        // Sequences of no key of the bench: dropped whole.
        {"Shift+F1 of the Linux console", esc + U"[25~", ""},
        {"Shift+F3 of rxvt", esc + U"[25~x", "x"},
        {"rxvt's Shift+Insert", esc + U"[2$", ""},
        {"focus in", esc + U"[I", ""},
        {"private sequence", esc + U"[?1;2c", ""},
        {"Linux console, unknown", esc + U"[[Z", ""},
        {"keypad 5", esc + U"[E", ""},
        {"overlong", esc + U"[1;1;1;1;1;1;1;1;1;1;1;1;1;1;1;1;1;1~", ""},
        {"unfinished, then the input pauses", esc + U"[1;", ""},
        {"cut short by a control character, which counts", esc + U"[1\r", "\r"},
        {"cut short by a new sequence", esc + U"[1" + esc + U"[A", ext(72)},
        // Bracketed paste outside a field: nothing of it acts.
        {"paste in a menu", esc + U"[200~" + U"1\ry" + esc + U"[201~", ""},
        {"paste, then a key", esc + U"[200~abc" + esc + U"[201~" + U"k", "k"},
        {"a sequence inside a paste", esc + U"[200~" + esc + U"OP" + esc + U"x" + esc + U"[201~", ""},
        {"a paste end without a start", esc + U"[201~", ""},
        // The ESC key, and plain keys.
        {"ESC", esc, "\x1b"},
        {"Enter", U"\r", "\r"},
        {"Ctrl+J", U"\n", "\r"},
        {"DEL from the Backspace key", U"\x7f", "\b"},
        {"Ctrl+H", U"\b", "\b"},
        {"letters and digits", U"K1.5", "K1.5"},
        {"Ctrl+@ is 0 and 3, not a lone 0 that would swallow the next key", std::u32string(1, U'\0'), ext(3)},
        {"N with tilde in code page 437", U"\u00d1", "\xA5"},
        {"n with tilde", U"\u00f1", "\xA4"},
        {"the sign 167", U"\u00ba", "\xA7"},
        {"degree sign", U"\u00b0", "\xF8"},
        {"a character the code page lacks", U"\u20ac", ""},
        {"keys one after the other", U"a" + esc + U"OQb" + esc + U"[21~", "a" + ext(60) + "b" + ext(68)},
    };
    // A mismatch names its row and the loop goes on, so one run shows every row that fails.
    for (const Case& c : cases) EXPECT_EQ(decodeTerminalInput(c.sent), c.read) << c.what;
}

TEST(TerminalKeys, PasteIsTypedWhereAFieldTakesText) {
    // CR, LF and tab are dropped, and the ESC takes the x after it along, so 12.5 and -3 join up.
    // The n with tilde passes as its one code page 437 byte, 0xA4.
    const std::u32string paste = esc + U"[200~" + U"12.5\r\n\t" + esc + U"x-3" + U"\u00f1" + esc + U"[201~";
    EXPECT_EQ(decodeTerminalInput(paste, true), "12.5-3\xA4") << "printable characters only";
    // Outside a field even the printable part is dropped, so pasted text cannot choose from a
    // menu.
    EXPECT_EQ(decodeTerminalInput(paste, false), "");
    // Keys before and after the paste are keys as ever.
    EXPECT_EQ(decodeTerminalInput(U"1" + paste + U"\r", true), "112.5-3\xA4\r");
}

// Feeds a single decoder one code at a time: what it has read of a sequence must survive between
// calls, and bytes may reach the queue only once the key is settled.
TEST(TerminalKeys, TheRestOfASequenceMayComeInALaterBurst) {
    platform::TerminalKeyDecoder decoder;
    std::deque<std::uint8_t> out;
    decoder.feed(27, out);
    EXPECT_TRUE(decoder.waiting());
    decoder.feed('[', out);
    decoder.feed('1', out);
    // ESC [ 1 can still become Home (1~) or F1 (11~), so nothing may come out yet.
    EXPECT_TRUE(out.empty());
    decoder.feed('1', out);
    decoder.feed('~', out);
    EXPECT_FALSE(decoder.waiting());
    EXPECT_EQ(std::string(out.begin(), out.end()), ext(59));
    out.clear();
    // An ESC with nothing after it is the ESC key once the input pauses.
    decoder.feed(27, out);
    EXPECT_TRUE(out.empty());
    decoder.inputPaused(out);
    EXPECT_EQ(std::string(out.begin(), out.end()), "\x1b");
    // A paste whose end never came ends, and keys act again.
    out.clear();
    // The paste is opened but not closed. Its a and b are dropped, as no field takes text here,
    // and without endPaste the k would be lost with them.
    for (char32_t c : esc + U"[200~ab") decoder.feed(static_cast<std::uint32_t>(c), out);
    EXPECT_TRUE(decoder.pasting());
    decoder.endPaste();
    decoder.feed('k', out);
    EXPECT_EQ(std::string(out.begin(), out.end()), "k");
}
