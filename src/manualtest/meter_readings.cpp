#include "manualtest/meter_readings.h"

#include "hardware/counter_board.h"
#include "measurement/meter_conditions.h"
#include "platform/console.h"
#include "platform/key_codes.h"
#include "platform/platform.h"
#include "platform/text_number.h"
#include "records/terminal_link.h"
#include "screen/field_editors.h"
#include "screen/screen_kit.h"
#include "state/value_ranges.h"

#include <cmath>
#include <string>

using namespace platform;

namespace {

// The three reading fields of the box: meter m on line 12 + m.
constexpr int fieldColumn = 37;
constexpr int firstFieldLine = 13;
constexpr int fieldLength = 6;

enum class Readings { initial, final };

void openReadingsBox(BenchState& bench, Readings which) {
    saveScreen(bench.savedScreen1);
    drawBox(24, 11, 56, 17, white, lightCyan);
    fullScreenWindow();
    if (which == Readings::initial) writeInColours(31, 11, red, lightCyan, "INITIAL READINGS");
    else writeInColours(32, 11, red, lightCyan, "FINAL READINGS");
    for (int m = 1; m <= 3; ++m) writeInColours(29, 12 + m, white, lightCyan, "METER " + std::to_string(m) + ":");
    if (which == Readings::initial) writeInColours(33, 16, red, lightCyan, "F1-->CONTINUE");
    else writeInColours(26, 16, red, lightCyan, "F1-->CONTINUE   F2-->TERMINAL");
    textColor(yellow);
    setCursorVisible(true);
}

// The reading as its field shows it: what is held, to the hundredth of a
// litre where the six cells take it (trailing zeros dropped), else with as
// many decimals as fit.
std::string heldReadingText(double reading) {
    std::string text;
    for (int decimals = 2; decimals >= 0; --decimals) {
        text = formatReal(reading, 0, decimals);
        if (text.find('.') != std::string::npos) {
            text.erase(text.find_last_not_of('0') + 1);
            if (text.back() == '.') text.pop_back();
        }
        if (static_cast<int>(text.size()) <= fieldLength) break;
    }
    return text;
}

// One reading edited in its field; returns the key that ended the field.
// The original bench opened the field with the reading rounded to whole
// litres, written over whatever the field showed (640.52 came back as
// "641.52" on the next round of the cycle), and stored the rounded text of
// every field it left. Here the field is blanked and shows the reading held,
// and only a value the operator typed replaces it, even one typed equal to
// the text shown; a field left without typing keeps the reading exactly.
std::uint8_t editReadingAt(int column, int line, double& reading) {
    writeAt(column, line, std::string(fieldLength + 1, ' '));  // a point may stand beyond a full field
    const std::string shown = heldReadingText(reading);
    std::string result;
    std::uint8_t exitKey = 0;
    const NumberField field{.length = fieldLength, .column = column, .line = line, .colour = yellow,
                            .allowPoint = true, .refuseMinus = true};
    if (editNumberFieldInRange(valueRanges::meterReading(), 25, 12, field, result, exitKey, shown) == FieldEntry::typed)
        reading = textToReal(result);
    return exitKey;
}

std::uint8_t editReading(int m, double& reading) { return editReadingAt(fieldColumn, firstFieldLine + m - 1, reading); }

// The field cycle, meter 1, 2, 3 and round again, until a field ends with
// F1 (or with F2 where the terminal is offered). Returns that key.
std::uint8_t cycleReadingFields(Array1<double, 3>& readings, bool f2Ends) {
    for (;;) {
        for (int m = 1; m <= 3; ++m) {
            const std::uint8_t exitKey = editReading(m, readings[m]);
            if (exitKey == exitKeys::f1 || (f2Ends && exitKey == exitKeys::f2)) return exitKey;
        }
    }
}

// The box after a transfer that did not complete. It waits for the
// operator: F2 tries the terminal again, ESC gives the import up and goes
// back to the readings as typed. Returns true for another try.
bool terminalFailedTryAgain(BenchState& bench) {
    saveScreen(bench.savedScreen2);
    // A fault of the line itself (its port cannot be opened, or has no DSR
    // line) takes two more lines, above the usual two: the box grows upwards
    // and keeps its title on the top of the frame.
    const bool lineFault = !bench.terminalLineFault.empty();
    const int top = lineFault ? 15 : 17;
    drawBox(25, top, 55, 20, magenta, cyan);
    fullScreenWindow();
    // TEMP.TXT that could not be written is named in the title, with the
    // system's reason below it: no fault the terminal could mend.
    writeInColours(28, top, white, cyan, bench.terminalFileFault ? "     TRANSFER FAILED" : "   COMMUNICATION ERROR");
    writeTerminalLineFault(bench, 16);
    writeInColours(28, 18, yellow, cyan, bench.terminalFileFault ? "  NOTHING WAS TRANSFERRED" : " CHECK HAND HELD TERMINAL");
    writeInColours(28, 19, red, cyan, "F2-->RETRY  ESC-->KEYBOARD");
    beep(800, 50);
    textColor(white);
    // Waiting for the answer instead of retrying after 4 s: with the
    // terminal away the transfer would repeat for ever, and the operator
    // could never type the readings instead.
    bool again = false, answered = false;
    dropWaitingKeys();
    while (!answered) {
        const std::uint8_t key = readKey();
        if (key == keyCode::extended) {
            again = answered = readKey() == scanCode::f2;
        } else if (key == keyCode::esc) {
            answered = true;
        }
    }
    restoreScreen(bench.savedScreen2);
    textColor(yellow);
    return again;
}

// All eighteen readings from the hand-held terminal on COM2 (polled). False
// when the operator gave the import up: the readings stay as typed.
bool importReadingsFromTerminal(BenchState& bench) {
    for (;;) {
        const Transfer transfer = receiveFromTerminal(bench, 0x2F8, 0);
        if (transfer == Transfer::complete) break;
        nameAMissingTerminal(bench, transfer);
        if (!terminalFailedTryAgain(bench)) return false;
    }
    const TerminalImport& terminal = bench.terminalImport;
    for (int t = 1; t <= 3; ++t)
        for (int m = 1; m <= 3; ++m) {
            bench.initialReading[t][m] = textToReal(terminal.terminalInitialText[m][t].str());
            bench.finalReading[t][m] = textToReal(terminal.terminalFinalText[m][t].str());
        }
    return true;
}

// A meter's registered volume this far from the bell's, either way, is a
// reading mistyped (a final left at 0, an index with a digit too many)
// rather than the meter's error: a meter of this kind is within a few
// percent, and a figure beyond the fraction below is asked about.
constexpr double readingsCheckFraction = 0.10;

// The first meter whose readings are implausible and not yet confirmed; 0: none.
int meterToAskAbout(const BenchState& bench, const ManualTestRun& run, const Array1<bool, 3>& confirmed) {
    const int n = run.testNumber;
    const double bellVolume = run.finalBellReading - run.initialBellReading;
    for (int m = 1; m <= 3; ++m) {
        const double registered = bench.finalReading[n][m] - bench.initialReading[n][m];
        if (!confirmed[m] && std::fabs(registered - bellVolume) > readingsCheckFraction * std::fabs(bellVolume))
            return m;
    }
    return 0;
}

// The box over the readings: the meter, what its readings give, what the
// bell delivered. Y: the readings are right as typed. N: the meter's
// initial and final readings in two fields of the box, to type again
// (Enter or F1 leaves each); false then, and the check is made again.
bool readingsConfirmed(BenchState& bench, const ManualTestRun& run, int m) {
    const int n = run.testNumber;
    const double registered = bench.finalReading[n][m] - bench.initialReading[n][m];
    const double bellVolume = run.finalBellReading - run.initialBellReading;
    saveScreen(bench.savedScreen2);
    drawBox(20, 10, 60, 17, white, red);
    fullScreenWindow();
    writeInColours(31, 10, yellow, red, " CHECK THE READINGS ");
    writeInColours(22, 12, white, red, "METER " + std::to_string(m) + " REGISTERED.....: " +
                                           fitToPlace(formatReal(registered, 9, 2), 10) + " L");
    writeInColours(22, 13, white, red, "THE BELL DELIVERED.....: " + fitToPlace(formatReal(bellVolume, 9, 2), 10) + " L");
    writeInColours(22, 14, white, red, "MORE THAN 10 % APART.");
    writeInColours(22, 16, yellow, red, "READINGS RIGHT AS TYPED (Y/N)?");
    beep(800, 50);
    dropWaitingKeys();
    const bool right = answerYesOrNo();
    if (!right) {
        writeInColours(22, 14, white, red, "INITIAL READING.......:        ");
        writeInColours(22, 16, white, red, "FINAL READING.........:        ");
        textColor(yellow);
        setCursorVisible(true);
        editReadingAt(46, 14, bench.initialReading[n][m]);
        editReadingAt(46, 16, bench.finalReading[n][m]);
    }
    restoreScreen(bench.savedScreen2);
    textColor(yellow);
    if (!right) {  // the readings box shows the final reading as it now is
        writeAt(fieldColumn, firstFieldLine + m - 1, std::string(fieldLength + 1, ' '));
        writeAt(fieldColumn, firstFieldLine + m - 1, heldReadingText(bench.finalReading[n][m]));
    }
    return right;
}

}  // namespace

void takeInitialReadings(BenchState& bench, ManualTestRun& run) {
    openReadingsBox(bench, Readings::initial);
    cycleReadingFields(bench.initialReading[run.testNumber], false);
    fullScreenWindow();
    restoreScreen(bench.savedScreen1);
    readBellVolume(bench, run.initialBellReading);
    writeLogLine(bench.manualLog, "LECTURA INICIAL GASOMETRO:= ", run.initialBellReading, 2);
}

void takeFinalReadings(BenchState& bench, ManualTestRun& run) {
    openReadingsBox(bench, Readings::final);
    // Readings that cannot be right are asked about before any error is
    // worked out from them (the original bench took a final left at 0 as
    // -100 % and an index with a digit too many as thousands of percent):
    // the meter is named, and the operator types its readings again or
    // confirms them, and a confirmed meter is computed as typed.
    while (cycleReadingFields(bench.finalReading[run.testNumber], true) == exitKeys::f2)
        if (importReadingsFromTerminal(bench)) break;
    Array1<bool, 3> confirmed{};
    for (int m = meterToAskAbout(bench, run, confirmed); m != 0; m = meterToAskAbout(bench, run, confirmed))
        if (readingsConfirmed(bench, run, m)) confirmed[m] = true;
}
