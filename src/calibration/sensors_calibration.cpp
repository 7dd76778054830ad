#include "calibration/sensors_calibration.h"

#include "calibration/calibration_screen.h"
#include "hardware/remote_modules.h"
#include "platform/console.h"
#include "platform/key_codes.h"
#include "platform/platform.h"
#include "platform/text_number.h"
#include "screen/field_editors.h"
#include "screen/screen_kit.h"
#include "screen/settings_warning.h"
#include "state/settings_files.h"
#include "state/value_ranges.h"

#include <string>

using namespace platform;

namespace {

#define DEG "\xA7"  // the degree-like sign of code page 437

// Row r (1..8) on line r + 10 is channel r - 1.
const char* const rowLabels[8] = {
    "GASOMETER PRESSURE(mbar):", "P.LOSS METER 1 (mbar)...:", "P.LOSS METER 2 (mbar)...:",
    "P.LOSS METER 3 (mbar))..:", "OIL TEMPERATURE (" DEG "C)....:", "GASOMETER TEMP.(" DEG "C).....:",
    "BENCH INLET TEMP.(" DEG "C)...:", "BENCH OUTLET TEMP.(" DEG "C)..:",
};

constexpr KeyLabel keyLine[] = {
    {1, " F1-", true}, {20, "F2-", true}, {41, "F3-", true},
    {5, "MAIN MENU", false}, {23, "HELP", false}, {44, "MODIFY", false},
};

constexpr int firstRowLine = 11;
constexpr int labelColumn = 10, spanColumn = 41, uncorrectedColumn = 54, correctedColumn = 65;
constexpr int spanFieldLength = 5;
constexpr std::int32_t channelTimeoutMs = 200;

int rowLine(int r) { return firstRowLine + r - 1; }

// The span column from the texts, and the factors with it.
void showSpans(BenchState& bench) {
    textColor(yellow);
    for (int r = 1; r <= 8; ++r) {
        bench.spanFactor[r] = textToReal(bench.spanText[r].str());
        writeAt(spanColumn, rowLine(r), bench.spanText[r].str());
    }
}

void drawSensorsCalibration(BenchState& bench) {
    drawCalibrationTitle(27, 53, 28, "  SENSORS CALIBRATION ");
    textColor(yellow);
    writeAt(20, 7, "SENSOR               SPAN         V.N.C      V.C.");
    textColor(white);
    for (int r = 1; r <= 8; ++r) writeAt(labelColumn, rowLine(r), rowLabels[r - 1]);
    drawKeyLine(keyLine);
    textColor(white);
    settingsFileDone(SettingsFileStep::load, "SPAN.DAT", [&bench] { loadSpans(bench.spanText); });
    showSpans(bench);
    setCursorVisible(false);
}

// One pass over the eight channels, 200 ms allowed for each answer. The
// pressure losses are shown as they are, below their zero too: the operator
// needs to see a sensor that drifted.
void readChannels(BenchState& bench) {
    for (int c = 0; c <= 7; ++c) {
        const std::string command = std::string("#01") + static_cast<char>('0' + c) + "\r";
        if (moduleExchange(bench, command, channelTimeoutMs, ">", 7) != Exchange::answered) continue;  // the last values stay
        const double r = textToReal(bench.moduleAnswer.str());
        double u = 0;
        if (c == 0) u = (r - 0.978) * 254.0 / 5.0 * 0.0981;
        else if (c <= 3) u = (r - bench.pressureLossZero[c]) * 63.5 / 2.5 * 0.0981;
        else u = r * 10.0;
        bench.sensorValueUncorrected[c + 1] = u;
        bench.sensorValue[c + 1] = u * bench.spanFactor[c + 1];
    }
}

void showReadings(const BenchState& bench) {
    textColor(yellow);
    textBackground(blue);
    for (int r = 1; r <= 8; ++r) {
        writeAt(uncorrectedColumn, rowLine(r), formatReal(bench.sensorValueUncorrected[r], 0, 2) + "  ");
        writeAt(correctedColumn, rowLine(r), formatReal(bench.sensorValue[r], 0, 2) + "  ");
    }
}

// MODIFY: the span fields one after the other until F1.
void modifySpans(BenchState& bench) {
    sound(800);
    textColor(142);
    writeAt(70, 23, "F1-->EXIT");
    textColor(yellow);
    delayMs(50);
    noSound();

    int row = 1;
    std::uint8_t exitKey = 0;
    do {
        setCursorVisible(true);
        std::string result;
        editNumberFieldInRange(valueRanges::span(), labelColumn, rowLine(8) + 2,
                               {.length = spanFieldLength, .column = spanColumn, .line = rowLine(row), .colour = yellow,
                                .allowPoint = true, .refuseMinus = true},
                               result, exitKey, bench.spanText[row].str());
        bench.spanText[row] = result;
        if (exitKey == exitKeys::up) {
            if (row > 1) --row;
        } else {
            row = row == 8 ? 1 : row + 1;
        }
    } while (exitKey != exitKeys::f1);

    dropWaitingKeys();
    writeAt(70, 23, "         ");
    showSpans(bench);
    // Back to monitoring as the screen opened: without the cursor wandering
    // over the live values.
    setCursorVisible(false);
}

// F2 (HELP): two lines under the table, until the screen is left.
void showHelp() {
    const std::uint8_t attr = textState().textAttr;
    textColor(lightCyan);
    writeAt(labelColumn, rowLine(8) + 3, "V.N.C: THE SENSOR AS READ; V.C.: TIMES ITS SPAN (0.5 TO 2)");
    writeAt(labelColumn, rowLine(8) + 4, "F3: MODIFY THE SPANS (F1 ENDS IT); F1: SAVE SPAN.DAT AND LEAVE");
    textState().textAttr = attr;
}

}  // namespace

void runSensorsCalibration(BenchState& bench) {
    drawSensorsCalibration(bench);
    bool leave = false;
    int failedSaves = 0;
    while (!leave) {
        if (keyPressed() && readKey() == keyCode::extended) {
            const std::uint8_t scan = readKey();
            if (scan == scanCode::f1) leave = true;  // after this pass
            else if (scan == scanCode::f2) showHelp();
            else if (scan == scanCode::f3) modifySpans(bench);
        }
        readChannels(bench);
        showReadings(bench);
        if (leave) leave = leaveAfterSave("SPAN.DAT", failedSaves, [&bench] { saveSpans(bench.spanText); });
    }
}
