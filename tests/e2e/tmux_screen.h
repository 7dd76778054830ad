// Runs the real gasbench in a tmux pane of 80 x 25 and reads back what the
// terminal shows: characters and colours per cell, the cursor, the exit code.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

struct TerminalCell {
    char32_t ch = U' ';
    int fg = 7;   // the bench's colour numbers 0..15
    int bg = 0;   // 0..7
    bool blink = false;
};

struct TerminalScreen {
    std::vector<std::vector<TerminalCell>> cells;  // [line 1..25][column 1..80], index from 0
    const TerminalCell& at(int column, int line) const { return cells[line - 1][column - 1]; }
    std::string text(int column, int line, int length) const;  // UTF-8
};

class TmuxSession {
public:
    // Starts `command` in folder `dir` in a detached pane (80 x 25 unless told).
    TmuxSession(const std::string& dir, const std::string& command, int columns = 80, int lines = 25);
    ~TmuxSession();
    void sendKeys(const std::vector<std::string>& keys);  // tmux key names: F2, Escape, Enter, a ...
    TerminalScreen capture();
    std::string plainText();  // the pane's lines with its history, as text without colours
    void resize(int columns, int lines);
    bool cursorVisible();
    bool dead();  // the pane's shell has ended
    bool alternateScreen();
    int exitStatus();  // -1 when it never came
    // Polls (on the real clock) until pred holds or the time-out passes.
    bool waitFor(const std::function<bool(const TerminalScreen&)>& pred, double timeoutSeconds);
    bool waitForExit(double timeoutSeconds);
    int pid();
    // Waits until the program has read every byte sent to its terminal;
    // false when it had not by the time-out.
    bool waitUntilInputRead(double timeoutSeconds);

private:
    std::string run(const std::string& args);
    std::string socket_;
    std::string statusFile_;
};

void pauseRealMs(int ms);
