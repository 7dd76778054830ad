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
#include <cstdio>
#include <string>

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

namespace {

std::int64_t utcNow() { return utcSecondsOf(wallClock()); }

// The wait in front of a try after many wrong keys, counted down on line 4
// of the box. Keys typed meanwhile are dropped; ESC leaves the prompt (false).
bool waitOutWrongKeys(const WrongKeyCount& count) {
    const std::int64_t left = wrongKeyWaitLeft(count, utcNow());
    if (left <= 0) return true;
    const double untilMs = nowMs() + static_cast<double>(left) * 1000.0;
    bool scanCodeNext = false;
    for (;;) {
        const double remainingMs = untilMs - nowMs();
        if (remainingMs <= 0) break;
        const long seconds = static_cast<long>((remainingMs + 999.0) / 1000.0);
        char line[32];
        std::snprintf(line, sizeof line, "    WAIT %4ld SECONDS", seconds);
        textColor(white);
        writeAt(4, 4, line);
        // Until the shown second has passed, or a key.
        if (!waitForKey(remainingMs - static_cast<double>(seconds - 1) * 1000.0)) continue;
        while (keyWaiting()) {
            const std::uint8_t key = readKey();
            const bool scanCode = scanCodeNext;
            scanCodeNext = !scanCode && key == 0;
            if (!scanCode && key == keyCode::esc) {
                writeAt(4, 4, "                        ");
                return false;
            }
        }
    }
    writeAt(4, 4, "                        ");
    return true;
}

}  // namespace

void askAccess(BenchState& bench, const AccessKey& accessKey) {
    bench.accessGranted = false;
    saveScreen(bench.savedScreen1);
    drawBox(25, 10, 55, 15, magenta, cyan);
    textColor(white);
    writeAt(4, 3, "    ENTER THE PASSWORD");
    textColor(red);
    writeAt(4, 5, "       <ESC> EXIT");
    textColor(white);
    setCursorVisible(false);

    // Wrong keys of earlier runs still count: after many, a try waits first.
    WrongKeyCount count = readWrongKeyCount(accessKey.countFile, utcNow());
    bool open = waitOutWrongKeys(count);
    bool scanCodeNext = false;
    std::string typed;  // the key presses of this try, never shown
    while (open) {
        const std::uint8_t key = readKey();
        // An extended key is two keys, 0 and its scan code, each judged on its
        // own. A scan code is never taken for a character of the key or for
        // ESC: the Left arrow's scan code is the letter K, F1's is ';'.
        const bool scanCode = scanCodeNext;
        scanCodeNext = !scanCode && key == 0;
        if (!scanCode && key == keyCode::esc) break;
        typed += scanCode ? '\0' : static_cast<char>(key);  // no key holds a 0
        if (typed.size() < accessKey.length) continue;
        if (accessKeyMatches(accessKey, typed)) {
            bench.accessGranted = true;
            bench.wrongAccessKeys = 0;
            if (count.wrongKeys != 0) writeWrongKeyCount(accessKey.countFile, {0, utcNow()});
            break;
        }
        typed.clear();
        textColor(142);
        writeAt(7, 5, "FAIL, TRY AGAIN");
        textColor(white);
        beep(1000, 100);
        count = {count.wrongKeys + 1, utcNow()};
        writeWrongKeyCount(accessKey.countFile, count);
        if (++bench.wrongAccessKeys > wrongKeysAllowed) {
            clrScr();
            textColor(143);
            writeAt(6, 3, "PROGRAM ABORTED");
            textColor(white);
            beep(1500, 1500);
            throw ProgramEnd{0};
        }
        open = waitOutWrongKeys(count);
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

void runMainMenu(BenchState& bench, const AccessKey& accessKey) {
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
