/*
 * Runs the screen on which the operator types the bell's eleven positions and has the matching
 * counts recorded. The main loop edits one position at a time and lets the exit key decide what
 * follows: move, show help, record, or save and leave. Recording fills the bell, opens V6, arms
 * the latch and polls it, and gathers the counts in a table of its own, so the one in the bench
 * state changes only after a Y. The bench state holds both columns as texts, which are what gets
 * loaded and saved.
 */
#include "calibration/electronic_calibration.h"

#include "calibration/calibration_screen.h"
#include "hardware/counter_board.h"
#include "hardware/fill_bell.h"
#include "hardware/remote_modules.h"
#include "platform/console.h"
#include "platform/key_codes.h"
#include "platform/platform.h"
#include "screen/field_editors.h"
#include "screen/screen_kit.h"
#include "screen/settings_warning.h"
#include "state/settings_files.h"
#include "state/value_ranges.h"

#include <string>

using namespace platform;

namespace {

constexpr KeyLabel keyLine[] = {
    {1, " F1-", true},       {20, "F2-", true},   {40, "ESC-", true},  {59, " F7-", true},
    {5, "MAIN MENU", false}, {23, "HELP", false}, {44, "ABORT", false}, {63, "START PROCEDURE", false},
};

constexpr int points = 11;
constexpr int firstPointLine = 10;
constexpr int numberColumn = 15, positionEndColumn = 25, pulsesColumn = 38;
constexpr int positionFieldLength = 6;

int pointLine(int k) { return firstPointLine + k - 1; }

void writePulses(int k, const std::string& text) { writeAt(pulsesColumn, pointLine(k), padLeft(text, 9)); }

// The loop of the recording: a count each time the latch has advanced by more
// than minimumPulseStep, until the eleventh point or ESC. False after ESC.
bool recordPoints(Array1<CountedString<8>, 11>& newPulsesText) {
    // The starting count is only the reference for the first step; point 1 is 0 by definition,
    // while later points are measured from counterZero.
    std::int32_t last = readCounter24(boardPort::calibrationLatch);
    newPulsesText[1] = "0";
    textColor(yellow);
    textBackground(blue);
    writePulses(1, newPulsesText[1].str());
    setCursorVisible(false);

    int k = 2;
    bool scanCodeNext = false;
    while (k <= points) {
        bool esc = false;
        if (keyPressed()) {
            // An extended key is 0 and its scan code; a scan code is never
            // taken for ESC.
            const std::uint8_t key = readKey();
            // The flag outlives the pass because the two bytes of an extended key may be read in
            // different passes. After a 0 the next byte is swallowed whatever it is, and the flag
            // drops again.
            esc = !scanCodeNext && key == keyCode::esc;
            scanCodeNext = !scanCodeNext && key == keyCode::extended;
        }
        const std::int32_t now = readCounter24(boardPort::calibrationLatch);
        if (esc) return false;
        // The step must exceed the minimum: from 10000, a count of 12000 is ignored and 12001 is
        // recorded. The reference moves only when a point is recorded, so small advances add up,
        // and a falling count records nothing.
        if (now - last > minimumPulseStep) {
            last = now;
            newPulsesText[k] = std::to_string(now - counterZero);
            writeAt(pulsesColumn, pointLine(k), "             ");
            writePulses(k, newPulsesText[k].str());
            ++k;
        }
    }
    return true;
}

// The question after the eleventh point; true for Y.
bool validated() {
    textColor(cyan);
    writeAt(15, 22, "DO YOU WANT TO VALIDATE THESE RESULTS (Y/N)?");
    return answerYesOrNo();
}

}  // namespace

void drawCalibrationTable(const BenchState& bench) {
    drawCalibrationTitle(26, 54, 27, " ELECTRONIC CALIBRATION");
    textColor(yellow);
    writeAt(20, 7, "POSITION(L.)         PULSES  ");
    drawKeyLine(keyLine);
    textColor(white);
    // The padding keeps the columns in step with the constants: the number starts at 15, the
    // position fills 23..25 and the pulses start at 38.
    for (int k = 1; k <= points; ++k)
        writeAt(numberColumn, pointLine(k),
                formatInt(k, 2) + "      " + padLeft(bench.positionText[k].str(), 3) + "            " +
                    padLeft(bench.pulsesText[k].str(), 9));
}

void recordBellPulses(BenchState& bench) {
    fillBell(bench);
    fullScreenWindow();
    delayMs(200);
    openValve(bench, Valve::V6);
    delayMs(200);
    // The latch is armed before recordPoints reads its reference count, and V6 is already open by
    // then.
    outb(boardPort::flowCounter, boardValue::latchArm);
    delayMs(50);

    Array1<CountedString<8>, 11> newPulsesText;
    // The question is asked only after all eleven points; ESC skips it. Either refusal leaves
    // pulsesText as it was and still reaches the closing of V6 below.
    if (recordPoints(newPulsesText) && validated()) {
        textColor(cyan);
        for (int k = 1; k <= points; ++k) {
            bench.pulsesText[k] = newPulsesText[k];
            writePulses(k, bench.pulsesText[k].str());
        }
    }
    closeValve(bench, Valve::V6);
    outb(boardPort::flowCounter, boardValue::latchOff);
    delayMs(100);
}

namespace {

// F2 (HELP): two lines under the table, until the screen is left.
void showHelp() {
    // The colour in force is put back afterwards, so that the help text does not tint what is
    // written next.
    const std::uint8_t attr = textState().textAttr;
    textColor(lightCyan);
    writeAt(numberColumn, 23, "TYPE EACH POINT'S POSITION IN LITRES (0 TO 500); ENTER: NEXT");
    writeAt(numberColumn, 24, "F7: FILL, LET DOWN AND COUNT THE 11 POINTS; F1: SAVE AND LEAVE");
    textState().textAttr = attr;
}

}  // namespace

void runElectronicCalibration(BenchState& bench) {
    settingsFileDone(SettingsFileStep::load, "TABLA.DAT", [&bench] { loadCalibrationTable(bench.positionText, bench.pulsesText); });
    drawCalibrationTable(bench);
    int row = 0;  // points 1..11 are rows 0..10
    int failedSaves = 0;
    for (;;) {
        setCursorVisible(true);
        CountedString<8>& position = bench.positionText[row + 1];
        // Right-aligns the field with the table: "500" starts at 26 - 3 = 23 and ends at column
        // 25.
        const int column = positionEndColumn + 1 - static_cast<int>(position.str().size());
        std::string result;
        std::uint8_t exitKey = 0;
        editNumberFieldInRange(valueRanges::bellTableLitres(), numberColumn, pointLine(points) + 1,
                               {.length = positionFieldLength, .column = column, .line = pointLine(row + 1),
                                .colour = white, .allowPoint = true, .refuseMinus = true},
                               result, exitKey, position.str());
        // Stored before the exit key is looked at, so F1 and F7 save the position just typed as
        // well.
        position = result;
        if (exitKey == exitKeys::up) {
            if (row > 0) --row;
        } else {
            // Wraps from point 11 to point 1, whereas going up stops at point 1.
            row = (row + 1) % points;  // F2 (HELP) too
        }
        if (exitKey == exitKeys::f2) showHelp();
        if (exitKey == exitKeys::f7) recordBellPulses(bench);
        const auto save = [&bench] { saveCalibrationTable(bench.positionText, bench.pulsesText); };
        if (exitKey == exitKeys::f1 || exitKey == exitKeys::f7) {
            // F7 leaves the screen as F1 does once the recording is over, even if its counts were
            // refused. When this returns false the loop goes on editing, and failedSaves keeps its
            // value for the next attempt.
            if (leaveAfterSave("TABLA.DAT", failedSaves, save)) break;
        } else {
            // Any other exit key saves at once, so the file follows the typing field by field.
            settingsFileDone(SettingsFileStep::save, "TABLA.DAT", save);
        }
    }
}
