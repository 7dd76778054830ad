// Terminal keys as the DOS key stream the bench program reads.
#include "platform/linux/ncurses_terminal.h"

#include <curses.h>
#include <gtest/gtest.h>

#include <deque>
#include <string>

using platform::translateTerminalKey;

namespace {
std::string bytesOf(bool keyCode, std::uint32_t key) {
    std::deque<std::uint8_t> out;
    translateTerminalKey(keyCode, key, out);
    return std::string(out.begin(), out.end());
}
std::string ext(int scan) { return std::string(1, '\0') + static_cast<char>(scan); }
}  // namespace

TEST(TerminalKeys, KeyCodesAndCharacters) {
    struct Case {
        const char* what;
        bool keyCode;
        std::uint32_t key;
        std::string bytes;
    } cases[] = {
        {"F1", true, static_cast<std::uint32_t>(KEY_F(1)), ext(59)},
        {"F10", true, static_cast<std::uint32_t>(KEY_F(10)), ext(68)},
        {"Shift+F1", true, static_cast<std::uint32_t>(KEY_F(13)), ext(84)},
        {"Shift+F10", true, static_cast<std::uint32_t>(KEY_F(22)), ext(93)},
        {"Ctrl+F1", true, static_cast<std::uint32_t>(KEY_F(25)), ext(94)},
        {"Ctrl+F10", true, static_cast<std::uint32_t>(KEY_F(34)), ext(103)},
        {"Alt+F1", true, static_cast<std::uint32_t>(KEY_F(49)), ext(104)},
        {"Alt+F10", true, static_cast<std::uint32_t>(KEY_F(58)), ext(113)},
        {"F11 has no place", true, static_cast<std::uint32_t>(KEY_F(11)), ""},
        {"Up", true, KEY_UP, ext(72)},
        {"Down", true, KEY_DOWN, ext(80)},
        {"Left", true, KEY_LEFT, ext(75)},
        {"Right", true, KEY_RIGHT, ext(77)},
        {"Insert", true, KEY_IC, ext(82)},
        {"Delete", true, KEY_DC, ext(83)},
        {"Home", true, KEY_HOME, ext(71)},
        {"End", true, KEY_END, ext(79)},
        {"Backspace key", true, KEY_BACKSPACE, "\b"},
        {"keypad Enter", true, KEY_ENTER, "\r"},
        {"a resize is no key", true, KEY_RESIZE, ""},
        {"Enter", false, '\r', "\r"},
        {"Ctrl+J", false, '\n', "\r"},
        {"DEL from the Backspace key", false, 127, "\b"},
        {"ESC", false, 27, "\x1b"},
        {"Ctrl+H", false, 8, "\b"},
        {"a letter", false, 'K', "K"},
        {"Ctrl+@ is 0 and 3, not a lone 0 that would swallow the next key", false, 0, ext(3)},
        {"N with tilde in code page 437", false, 0xD1, "\xA5"},
        {"n with tilde", false, 0xF1, "\xA4"},
        {"the sign 167", false, 0xBA, "\xA7"},
        {"degree sign", false, 0xB0, "\xF8"},
        {"a character the code page lacks", false, 0x20AC, ""},
    };
    for (const Case& c : cases) EXPECT_EQ(bytesOf(c.keyCode, c.key), c.bytes) << c.what;
}
