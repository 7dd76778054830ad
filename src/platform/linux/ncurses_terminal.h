// The terminal front end: shows the video memory with ncursesw (only the
// cells that changed), hides or shows the cursor, and turns terminal key
// sequences into the DOS key stream. An optional side panel is drawn to the
// right of the 80 x 25 screen when the terminal is wide enough.
#pragma once
#include "platform/console.h"
#include "platform/linux/terminal_keys.h"
#include "platform/platform.h"

#include <array>
#include <deque>
#include <functional>
#include <string>
#include <termios.h>
#include <vector>

namespace platform {

class NcursesTerminal : public ConsoleFrontEnd, public KeyboardDevice {
public:
    NcursesTerminal();
    ~NcursesTerminal() override;
    void present() override;
    void suspend() override;
    void resume() override;
    void shutdown() override;
    void bell() override;
    void restoreInLastHandler() override;
    bool take(std::uint8_t& byte) override;
    void pump() override { readTerminalKeys(); }

    // Blocks until the terminal holds 80 x 25, telling the user why.
    void waitForSize();
    void setSidePanel(std::function<std::vector<std::string>()> panel) { sidePanel_ = std::move(panel); }

private:
    void readTerminalKeys();
    bool largeEnough() const;
    void showTooSmall();
    void drawCell(int column, int line, std::uint8_t ch, std::uint8_t attr);
    short pairFor(int fg, int bg) const;

    static constexpr int sequenceGapMs = 25;             // within a sequence
    static constexpr std::int64_t pasteGapUs = 500000;  // within a paste

    TerminalKeyDecoder decoder_;
    std::int64_t lastInputUs_ = 0;
    std::deque<std::uint8_t> pending_;
    std::array<std::uint8_t, videoBytes> shown_{};
    bool fullRedraw_ = true;
    bool utf8_ = false;
    bool sixteenColours_ = false;
    bool active_ = false;
    std::function<std::vector<std::string>()> sidePanel_;
    std::vector<std::string> shownPanel_;
    std::int64_t panelShownUs_ = -1000000;
    std::int64_t keysCheckedUs_ = -1000000;
    int shownCursorX_ = 0, shownCursorY_ = 0;
    int tooSmallShownColumns_ = 0, tooSmallShownLines_ = 0;  // size the message was shown for
    bool shownCursorVisible_ = true;
    // For the last handler of a fatal signal: the terminal's modes before
    // the program took it, and what takes back the screen, colours and cursor.
    termios savedModes_{};
    bool modesSaved_ = false;
    char exitSequence_[128] = {};
    std::size_t exitLength_ = 0;
};

}  // namespace platform
