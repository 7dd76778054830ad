#include "shell/flow_rate_adjustment.h"

#include "hardware/counter_board.h"
#include "hardware/remote_modules.h"
#include "measurement/tests_panel.h"
#include "platform/console.h"
#include "platform/key_codes.h"
#include "platform/platform.h"
#include "screen/screen_kit.h"

#include <cstdint>
#include <string>

using namespace platform;

namespace {

void showAdjustmentTitle() {
    textColor(white);
    writeAt(4, 2, "  FLOW RATE ADJUSTMENT  ");
    textColor(yellow);
    writeAt(4, 4, std::string(24, ' '));
    textColor(red);
    writeAt(11, 6, "<ESC> EXIT");
}

// Bell valve first, a second for the bell to take the load, then the line.
void openLine(BenchState& bench, Valve lineValve) {
    openValve(bench, Valve::V2);
    delayMs(1000);
    openValve(bench, lineValve);
}
}  // namespace

void adjustFlowRate(BenchState& bench) {
    if (!isBenchReady(bench)) {
        showBenchNotReady();
        highlightTestsMenuItem(0);
        return;
    }
    saveScreen(menuScreenSave());
    highlightTestsMenuItem(3);

    drawBox(25, 10, 55, 15, magenta, cyan);
    textColor(white);
    writeAt(4, 2, "ENTER THE LINE TO ADJUST");
    textColor(yellow);
    writeAt(4, 4, " 1:HIGH  2:MEDIUM  3:LOW");
    textColor(red);
    writeAt(11, 6, "<ESC> EXIT");
    textColor(white);
    setCursorVisible(false);

    std::uint8_t adjustKey = 0;
    bool lineChosen = false;
    while (!lineChosen) {
        if (!waitForKey(1000)) continue;
        showAdjustmentTitle();
        adjustKey = readKey();
        switch (adjustKey) {
        case '1': openLine(bench, Valve::V3); lineChosen = true; break;
        case '2': openLine(bench, Valve::V4); lineChosen = true; break;
        case '3': openLine(bench, Valve::V5); lineChosen = true; break;
        case keyCode::esc: lineChosen = true; break;
        default: break;
        }
    }

    // The status queries pace this loop. Until a first answer comes the bell
    // counts as above its minimum, as later missing answers keep the last one.
    textBackground(cyan);
    bool minimumLevel = false;
    double displayedFlowRate = 0;
    BenchStatus status = statusBit::bellAboveMinimum;
    do {
        if (keyWaiting()) adjustKey = readKey();
        readFlowRate(bench, displayedFlowRate);
        textColor(yellow);
        // The value's place is the rest of the 20 cells blanked at the end
        // (columns 20..27 of the box); the blanks after it erase a longer one.
        writeAt(8, 4, "F.RATE(l/h):" + fitToPlace(formatReal(displayedFlowRate, 0, 1), 8) + "    ");
        status = queryStatus(bench).value_or(status);  // no answer: the last answer stands
        if ((status & statusBit::bellAboveMinimum) == 0) minimumLevel = true;
    } while (adjustKey != keyCode::esc && !minimumLevel);

    dropWaitingKeys();
    textBackground(cyan);
    writeAt(8, 4, std::string(20, ' '));
    if (minimumLevel) {
        closeAllValves(bench);
        sound(700);
        textColor(yellow);
        writeAt(8, 4, "BELL MINIMUM LEVEL");
        delayMs(4000);
        noSound();
    }
    closeAllValves(bench);

    highlightTestsMenuItem(0);
    fullScreenWindow();
    restoreScreen(menuScreenSave());
    highlightTestsMenuItem(0);
}
