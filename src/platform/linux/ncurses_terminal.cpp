#include "platform/linux/ncurses_terminal.h"

#include "platform/linux/cp437.h"

#include <clocale>
#include <cstring>
#include <curses.h>
#include <langinfo.h>
#include <poll.h>
#include <unistd.h>

namespace platform {

namespace {
// DOS colour number to curses colour number.
constexpr short cursesColour[8] = {COLOR_BLACK, COLOR_BLUE,    COLOR_GREEN,  COLOR_CYAN,
                                   COLOR_RED,   COLOR_MAGENTA, COLOR_YELLOW, COLOR_WHITE};

chtype acsFallback(std::uint8_t c) {
    switch (c) {
        case 201: case 218: return ACS_ULCORNER;
        case 187: case 191: return ACS_URCORNER;
        case 200: case 192: return ACS_LLCORNER;
        case 188: case 217: return ACS_LRCORNER;
        case 205: case 196: return ACS_HLINE;
        case 186: case 179: return ACS_VLINE;
        case 167: return 'o';
        case 127: return '^';
        default: return c >= 32 && c < 127 ? c : '?';
    }
}
}  // namespace

NcursesTerminal::NcursesTerminal() {
    std::setlocale(LC_ALL, "");
    // Characters follow the user's locale; numbers on screens, in logs and in
    // files keep the decimal point, whatever the locale.
    std::setlocale(LC_NUMERIC, "C");
    utf8_ = std::strcmp(nl_langinfo(CODESET), "UTF-8") == 0;
    set_escdelay(25);
    initscr();
    raw();
    noecho();
    nonl();
    keypad(stdscr, TRUE);
    nodelay(stdscr, TRUE);
    typeahead(-1);  // no input check in every screen update
    if (has_colors()) {
        start_color();
        sixteenColours_ = COLORS >= 16 && COLOR_PAIRS > 128;
        if (sixteenColours_) {
            for (int fg = 0; fg < 16; ++fg)
                for (int bg = 0; bg < 8; ++bg)
                    init_pair(static_cast<short>(1 + fg * 8 + bg),
                              static_cast<short>(cursesColour[fg & 7] + (fg & 8)), cursesColour[bg]);
        } else {
            for (int fg = 0; fg < 8; ++fg)
                for (int bg = 0; bg < 8; ++bg) {
                    short pair = pairFor(fg, bg);
                    if (pair > 0 && pair < COLOR_PAIRS) init_pair(pair, cursesColour[fg], cursesColour[bg]);
                }
        }
    }
    active_ = true;
    addInputFd(STDIN_FILENO);
}

NcursesTerminal::~NcursesTerminal() { shutdown(); }

short NcursesTerminal::pairFor(int fg, int bg) const {
    if (sixteenColours_) return static_cast<short>(1 + fg * 8 + bg);
    int index = (fg & 7) * 8 + bg;
    // Pair 0 is the terminal's light grey on black; black on black takes its slot.
    if (index == 7 * 8) return 0;
    if (index == 0) return 7 * 8;
    return static_cast<short>(index);
}

bool NcursesTerminal::largeEnough() const { return COLS >= screenColumns && LINES >= screenLines; }

void NcursesTerminal::showTooSmall() {
    if (tooSmallShownColumns_ == COLS && tooSmallShownLines_ == LINES) return;  // says so already
    tooSmallShownColumns_ = COLS;
    tooSmallShownLines_ = LINES;
    erase();
    attrset(A_NORMAL);
    mvprintw(0, 0, "The bench screen needs a terminal of at least 80 x 25;");
    mvprintw(1, 0, "this one is %d x %d. Please enlarge it.", COLS, LINES);
    refresh();
}

void NcursesTerminal::waitForSize() {
    while (active_ && !largeEnough()) {
        showTooSmall();
        idle(200);
        readTerminalKeys();
    }
    fullRedraw_ = true;
}

void NcursesTerminal::drawCell(int column, int line, std::uint8_t ch, std::uint8_t attr) {
    int fg = attr & 0x0F, bg = (attr >> 4) & 7;
    attr_t a = A_NORMAL;
    if (attr & 0x80) a |= A_BLINK;
    if (!sixteenColours_ && (fg & 8)) a |= A_BOLD;
    short pair = has_colors() ? pairFor(fg, bg) : 0;
    if (utf8_) {
        wchar_t w[2] = {static_cast<wchar_t>(cp437ToUnicode(ch)), 0};
        cchar_t cc;
        setcchar(&cc, w, a, pair, nullptr);
        mvadd_wch(line - 1, column - 1, &cc);
    } else {
        mvaddch(line - 1, column - 1, acsFallback(ch) | a | COLOR_PAIR(pair));
    }
}

void NcursesTerminal::present() {
    if (!active_) return;
    const TextState& cursor = textState();
    const VideoMemory& v = video();
    // Most waits find nothing new to show: leave the terminal alone then.
    bool panelDue = sidePanel_ && nowUs() - panelShownUs_ >= 200000;
    if (!fullRedraw_ && !panelDue && cursor.cursorX == shownCursorX_ && cursor.cursorY == shownCursorY_ &&
        cursor.cursorVisible == shownCursorVisible_ && std::memcmp(shown_.data(), v.bytes.data(), videoBytes) == 0)
        return;
    if (!largeEnough()) {
        showTooSmall();
        fullRedraw_ = true;
        return;
    }
    if (fullRedraw_) {
        erase();
        shownPanel_.clear();
        tooSmallShownColumns_ = tooSmallShownLines_ = 0;
    }
    for (int line = 1; line <= screenLines; ++line)
        for (int column = 1; column <= screenColumns; ++column) {
            int off = VideoMemory::offset(column, line);
            if (!fullRedraw_ && shown_[off] == v.bytes[off] && shown_[off + 1] == v.bytes[off + 1]) continue;
            drawCell(column, line, v.bytes[off], v.bytes[off + 1]);
            shown_[off] = v.bytes[off];
            shown_[off + 1] = v.bytes[off + 1];
        }
    if (panelDue) panelShownUs_ = nowUs();
    if (panelDue && COLS >= screenColumns + 24) {
        std::vector<std::string> panel = sidePanel_();
        if (panel != shownPanel_) {
            attrset(A_NORMAL);
            for (int i = 0; i < screenLines; ++i) {
                move(i, screenColumns + 2);
                clrtoeol();
                if (i < static_cast<int>(panel.size()))
                    addnstr(panel[i].c_str(), COLS - screenColumns - 3);
            }
            shownPanel_ = panel;
        }
    }
    fullRedraw_ = false;
    if (cursor.cursorVisible != shownCursorVisible_) curs_set(cursor.cursorVisible ? 1 : 0);
    shownCursorVisible_ = cursor.cursorVisible;
    shownCursorX_ = cursor.cursorX;
    shownCursorY_ = cursor.cursorY;
    move(cursor.cursorY - 1, cursor.cursorX - 1);
    refresh();
}

void NcursesTerminal::readTerminalKeys() {
    if (!active_) return;
    // Asking curses costs several system calls; ask only when the terminal
    // has input, and now and then for a change of size.
    pollfd input{STDIN_FILENO, POLLIN, 0};
    bool sizeCheckDue = nowUs() - keysCheckedUs_ >= 250000;
    if (!sizeCheckDue && ::poll(&input, 1, 0) <= 0) return;
    keysCheckedUs_ = nowUs();
    for (;;) {
        wint_t wch;
        int r = get_wch(&wch);
        if (r == ERR) break;
        if (r == KEY_CODE_YES) {
            if (wch == KEY_RESIZE) fullRedraw_ = true;
            translateTerminalKey(true, static_cast<std::uint32_t>(wch), pending_);
        } else {
            translateTerminalKey(false, static_cast<std::uint32_t>(wch), pending_);
        }
    }
}

namespace {
// A typed character in code page 437, the program's character set; 0 when
// the page has no such character.
std::uint8_t toCp437(std::uint32_t ch) {
    if (ch >= 32 && ch < 127) return static_cast<std::uint8_t>(ch);
    for (int c = 128; c < 256; ++c)
        if (cp437ToUnicode(static_cast<std::uint8_t>(c)) == ch) return static_cast<std::uint8_t>(c);
    return 0;
}
}  // namespace

void translateTerminalKey(bool keyCode, std::uint32_t key, std::deque<std::uint8_t>& out) {
    auto extended = [&out](int scan) {
        out.push_back(0);
        out.push_back(static_cast<std::uint8_t>(scan));
    };
    if (keyCode) {
        const int code = static_cast<int>(key);
        if (code >= KEY_F(1) && code <= KEY_F(60)) {
            int n = code - KEY_F(0);
            if (n >= 1 && n <= 10) extended(58 + n);
            else if (n >= 13 && n <= 22) extended(83 + (n - 12));   // shift
            else if (n >= 25 && n <= 34) extended(93 + (n - 24));   // control
            else if (n >= 49 && n <= 58) extended(103 + (n - 48));  // alt
            return;
        }
        switch (code) {
            case KEY_UP: extended(72); return;
            case KEY_DOWN: extended(80); return;
            case KEY_LEFT: extended(75); return;
            case KEY_RIGHT: extended(77); return;
            case KEY_IC: extended(82); return;
            case KEY_DC: extended(83); return;
            case KEY_HOME: extended(71); return;
            case KEY_END: extended(79); return;
            case KEY_PPAGE: extended(73); return;
            case KEY_NPAGE: extended(81); return;
            case KEY_BACKSPACE: out.push_back(8); return;
            case KEY_ENTER: out.push_back(13); return;
            default: return;  // keys the PC keyboard of the bench does not have
        }
    }
    switch (key) {
        case 0: extended(3); return;  // Ctrl+@ is 0 and 3 on the PC, not a lone 0
        case 127: out.push_back(8); return;
        case '\n': out.push_back(13); return;
        default: break;
    }
    if (key < 32) {
        out.push_back(static_cast<std::uint8_t>(key));
        return;
    }
    if (std::uint8_t c = toCp437(key); c != 0) out.push_back(c);
}

bool NcursesTerminal::take(std::uint8_t& byte) {
    if (pending_.empty()) readTerminalKeys();
    if (pending_.empty()) return false;
    byte = pending_.front();
    pending_.pop_front();
    return true;
}

void NcursesTerminal::suspend() {
    if (!active_) return;
    def_prog_mode();
    endwin();
}

void NcursesTerminal::resume() {
    if (!active_) return;
    reset_prog_mode();
    fullRedraw_ = true;
    present();
}

void NcursesTerminal::shutdown() {
    if (!active_) return;
    present();
    curs_set(1);
    endwin();
    removeInputFd(STDIN_FILENO);
    active_ = false;
}

void NcursesTerminal::bell() {
    if (active_) beep();
}


}  // namespace platform
