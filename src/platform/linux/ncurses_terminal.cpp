#include "platform/linux/ncurses_terminal.h"

#include "platform/key_codes.h"
#include "platform/linux/cp437.h"
#include "platform/linux/terminal_check.h"

#include <clocale>
#include <csignal>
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
// A change of the terminal's size: curses' own handler notes it for the next
// key read; this one also ends the wait the program is in, so that the
// screen is drawn again at once rather than at the wait's end.
volatile std::sig_atomic_t sizeChanged = 0;
struct sigaction cursesSizeHandler {};

void onSizeChange(int sig, siginfo_t* info, void* context) {
    sizeChanged = 1;
    if (cursesSizeHandler.sa_flags & SA_SIGINFO) {
        if (cursesSizeHandler.sa_sigaction) cursesSizeHandler.sa_sigaction(sig, info, context);
    } else if (cursesSizeHandler.sa_handler != SIG_DFL && cursesSizeHandler.sa_handler != SIG_IGN) {
        cursesSizeHandler.sa_handler(sig);
    }
    wakeWaitsFromHandler();
}

void watchSizeChanges() {
    struct sigaction mine {};
    mine.sa_sigaction = onSizeChange;
    mine.sa_flags = SA_SIGINFO;
    sigemptyset(&mine.sa_mask);
    sigaction(SIGWINCH, &mine, &cursesSizeHandler);
}
}  // namespace

NcursesTerminal::NcursesTerminal() {
    refuseUnusableTerminal();
    std::setlocale(LC_ALL, "");
    // Characters follow the user's locale; numbers on screens, in logs and in
    // files keep the decimal point, whatever the locale.
    std::setlocale(LC_NUMERIC, "C");
    utf8_ = std::strcmp(nl_langinfo(CODESET), "UTF-8") == 0;
    modesSaved_ = ::tcgetattr(STDIN_FILENO, &savedModes_) == 0;
    initscr();
    // Attributes off, cursor shown, bracketed paste off, main screen back.
    for (const char* name : {"sgr0", "cnorm", "BD", "rmcup"}) {
        const char* text = tigetstr(name);
        if (text == nullptr || text == reinterpret_cast<char*>(-1) || std::strstr(text, "$<")) continue;
        const std::size_t n = std::strlen(text);
        if (exitLength_ + n > sizeof exitSequence_) continue;
        std::memcpy(exitSequence_ + exitLength_, text, n);
        exitLength_ += n;
    }
    raw();
    noecho();
    nonl();
    // Keys come as the terminal sends them: the decoder knows the sequences
    // of the common terminals, and tells the ESC key from the start of one.
    keypad(stdscr, FALSE);
    nodelay(stdscr, TRUE);
    bracketPastes(true);
    typeahead(-1);  // no input check in every screen update
    watchSizeChanges();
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
    mvprintw(2, 0, "Keys typed now are ignored, except ESC:");
    mvprintw(3, 0, "it still stops a running test.");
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
    // A hidden cursor may move as it likes (every write on screen moves it).
    bool panelDue = sidePanel_ && nowUs() - panelShownUs_ >= 200000;
    bool cursorSame = cursor.cursorVisible == shownCursorVisible_ &&
                      (!cursor.cursorVisible || (cursor.cursorX == shownCursorX_ && cursor.cursorY == shownCursorY_));
    if (!fullRedraw_ && !panelDue && cursorSame && std::memcmp(shown_.data(), v.bytes.data(), videoBytes) == 0)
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
    bool sizeCheckDue = sizeChanged != 0 || nowUs() - keysCheckedUs_ >= 250000;
    if (!sizeCheckDue && ::poll(&input, 1, 0) <= 0) return;
    sizeChanged = 0;
    keysCheckedUs_ = nowUs();
    std::deque<std::uint8_t> keys;
    decoder_.setTakesText(takesText());
    for (;;) {
        wint_t wch;
        int r = get_wch(&wch);
        if (r == ERR) {
            if (!decoder_.waiting()) break;
            // An ESC, or the start of a sequence: the rest of a sequence
            // follows within a few milliseconds, a key pressed after ESC later.
            pollfd more{STDIN_FILENO, POLLIN, 0};
            if (::poll(&more, 1, sequenceGapMs) > 0) continue;
            decoder_.inputPaused(keys);
            break;
        }
        lastInputUs_ = nowUs();
        if (r == KEY_CODE_YES) {
            if (wch == KEY_RESIZE) fullRedraw_ = true;
            continue;
        }
        decoder_.feed(static_cast<std::uint32_t>(wch), keys);
    }
    // A paste whose closing bracket never came must not swallow the keys for good.
    if (decoder_.pasting() && nowUs() - lastInputUs_ >= pasteGapUs) decoder_.endPaste();

    // While the terminal is too small for the bench screen only the notice
    // shows: keys typed then must not act on a screen nobody sees. ESC still
    // passes, as the bench's stop key (it ends a test, a filling or an
    // adjustment with the valves off, or leaves a menu); not while a field
    // is being edited, where ESC would clear the field unseen.
    const bool screenShown = largeEnough();
    while (!keys.empty()) {
        const std::uint8_t b = keys.front();
        keys.pop_front();
        if (b == keyCode::extended && !keys.empty()) {
            const std::uint8_t scan = keys.front();
            keys.pop_front();
            if (screenShown) {
                pending_.push_back(b);
                pending_.push_back(scan);
            }
        } else if (screenShown || (b == keyCode::esc && !takesText())) {
            pending_.push_back(b);
        }
    }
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
    bracketPastes(false);
    def_prog_mode();
    endwin();
}

void NcursesTerminal::resume() {
    if (!active_) return;
    reset_prog_mode();
    bracketPastes(true);
    fullRedraw_ = true;
    present();
}

void NcursesTerminal::shutdown() {
    if (!active_) return;
    present();
    curs_set(1);
    bracketPastes(false);
    endwin();
    removeInputFd(STDIN_FILENO);
    active_ = false;
}

void NcursesTerminal::restoreInLastHandler() {
    if (!active_) return;
    ssize_t ignored = ::write(STDOUT_FILENO, exitSequence_, exitLength_);
    (void)ignored;
    if (modesSaved_) (void)::tcsetattr(STDIN_FILENO, TCSANOW, &savedModes_);
}

void NcursesTerminal::bell() {
    if (active_) beep();
}


}  // namespace platform
