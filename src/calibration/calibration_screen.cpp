#include "calibration/calibration_screen.h"

#include "platform/console.h"
#include "screen/screen_kit.h"

using namespace platform;

void drawCalibrationTitle(int x1, int x2, int titleColumn, std::string_view title) {
    fullScreenWindow();
    textBackground(blue);
    clrScr();
    window(x1, 2, x2, 4);
    textBackground(magenta);
    clrScr();
    fullScreenWindow();
    textColor(white);
    writeAt(titleColumn, 3, title);
    drawFrame(x1, 2, x2, 4, white, magenta);
    textBackground(blue);
}

void drawKeyLine(std::span<const KeyLabel> labels) {
    // A window of its own, so that nothing written on the last line of the
    // screen can scroll it.
    window(1, 25, 80, 25);
    textBackground(lightGrey);
    clrScr();
    for (const KeyLabel& label : labels) {
        textColor(label.isKey ? red : black);
        gotoXY(label.column, 1);
        writeText(label.text);
    }
    fullScreenWindow();
    textBackground(blue);
}
