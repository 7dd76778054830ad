#include "shell/main_menu.h"

#include "calibration/electronic_calibration.h"
#include "calibration/sensors_calibration.h"
#include "hardware/remote_modules.h"
#include "platform/console.h"
#include "platform/key_codes.h"
#include "platform/platform.h"
#include "results/live_state.h"
#include "screen/screen_kit.h"
#include "shell/program_end.h"
#include "shell/tests_menu.h"
#include "state/settings_files.h"

#include <cstdint>

using namespace platform;

namespace {
constexpr int wrongKeysAllowed = 2;
}  // namespace

void drawMainMenu() {
    // The 80 x 25 colour text mode: full screen, plain colours, cleared.
    fullScreenWindow();
    textColor(lightGrey);
    textBackground(black);
    clrScr();
    textBackground(blue);
    clrScr();

    window(30, 2, 50, 4);
    textBackground(magenta);
    clrScr();
    fullScreenWindow();
    drawFrame(30, 2, 50, 4, white, magenta);
    textColor(white);
    writeAt(36, 3, "MAIN MENU");

    textBackground(blue);
    writeAt(28, 12, "F1:");
    writeAt(28, 14, "F2:");
    writeAt(28, 16, "F3:");
    writeAt(28, 18, "F4:");
    textColor(yellow);
    writeAt(31, 12, "TESTS");
    writeAt(31, 14, "ELECTRONIC CALIBRATION");
    writeAt(31, 16, "SENSORS CALIBRATION");
    writeAt(31, 18, "END OF PROGRAM");
    setCursorVisible(false);
}

void readMainMenuKey(BenchState& bench) {
    bench.menuChoice = 0;
    while (bench.menuChoice == 0) {
        if (readKey() != 0) continue;  // plain keys do nothing here
        const std::uint8_t scan = readKey();
        if (scan >= scanCode::f1 && scan <= scanCode::f4) bench.menuChoice = static_cast<std::uint8_t>(scan - scanCode::f1 + 1);
    }
}

void askAccess(BenchState& bench, char accessKey) {
    bench.accessGranted = false;
    saveScreen(bench.savedScreen1);
    drawBox(25, 10, 55, 15, magenta, cyan);
    textColor(white);
    writeAt(4, 3, "    ENTER THE PASSWORD");
    textColor(red);
    writeAt(4, 5, "       <ESC> EXIT");
    textColor(white);
    setCursorVisible(false);

    bool scanCodeNext = false;
    for (;;) {
        const std::uint8_t key = readKey();
        // An extended key is two keys, 0 and its scan code, each judged on its
        // own. A scan code is never taken for the access key or for ESC: the
        // Left arrow's scan code is the letter K, F1's is ';'.
        const bool scanCode = scanCodeNext;
        scanCodeNext = !scanCode && key == 0;
        if (!scanCode && key == static_cast<std::uint8_t>(accessKey)) {
            bench.accessGranted = true;
            bench.wrongAccessKeys = 0;
            break;
        }
        if (!scanCode && key == keyCode::esc) break;
        textColor(142);
        writeAt(7, 5, "FAIL, TRY AGAIN");
        textColor(white);
        beep(1000, 100);
        if (++bench.wrongAccessKeys > wrongKeysAllowed) {
            clrScr();
            textColor(143);
            writeAt(6, 3, "PROGRAM ABORTED");
            textColor(white);
            beep(1500, 1500);
            throw ProgramEnd{0};
        }
    }
    fullScreenWindow();
    restoreScreen(bench.savedScreen1);
}

void shutdownProgram(BenchState& bench) {
    saveMetersData(bench.metersData);
    fullScreenWindow();
    textColor(lightGrey);
    textBackground(black);
    clrScr();
    bench.endRequested = true;
    setCursorVisible(true);
    if (bench.modulePortOpen) closeAllValves(bench);
}

void runMainMenu(BenchState& bench, char accessKey) {
    do {
        drawMainMenu();
        results::noteBenchActivity(results::BenchActivity::mainMenu);
        readMainMenuKey(bench);
        switch (bench.menuChoice) {
        case 1:
            runTestsMenu(bench);
            break;
        case 2:
            askAccess(bench, accessKey);
            if (bench.accessGranted) {
                results::noteBenchActivity(results::BenchActivity::calibration);
                runElectronicCalibration(bench);
            }
            break;
        case 3:
            askAccess(bench, accessKey);
            if (bench.accessGranted) {
                results::noteBenchActivity(results::BenchActivity::calibration);
                runSensorsCalibration(bench);
            }
            break;
        case 4:
            shutdownProgram(bench);
            break;
        default:
            break;
        }
    } while (!bench.endRequested);
}
