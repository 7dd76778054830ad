#include "measurement/tests_panel.h"

#include "measurement/meter_errors.h"
#include "platform/console.h"
#include "platform/platform.h"
#include "screen/screen_kit.h"
#include "state/error_limits.h"

using namespace platform;

namespace {

struct FooterItem {
    const char* key;
    const char* text;
    int column, line;
};

// Items 1..9 of the footer; the key labels sit three columns before the text
// ("ESC-" four).
constexpr FooterItem footerItems[] = {
    {"F1-", "METERS DATA", 5, 23},        {"F2-", "TESTS DATA", 5, 24},
    {"F3-", "F.RATE ADJUST", 5, 25},      {"F4-", "AUTOMATIC TESTS", 25, 23},
    {"F5-", "FILLING GASOMETER", 25, 24}, {"F6-", "PRINTING & STORAGE", 25, 25},
    {"F7-", "LEAKAGE TEST", 50, 23},      {"F8-", "DELETING TESTS", 50, 24},
    {"F9-", "MANUAL TESTS", 50, 25},
};
constexpr FooterItem exitItem{"ESC-", "EXIT", 72, 23};

// Footer positions are screen positions; the footer window starts on line 23.
void writeInFooter(int column, int line, const char* text) { writeAt(column, line - 22, text); }

SavedScreen theMenuScreenSave;

}  // namespace

// The degree sign is character 167 of the PC's character set.
#define DEG "\xA7"

SavedScreen& menuScreenSave() { return theMenuScreenSave; }

void drawTestsPanel() {
    fullScreenWindow();
    textBackground(blue);
    clrScr();
    window(1, 1, 80, 9);
    textBackground(cyan);
    clrScr();
    textColor(white);
    fullScreenWindow();

    const std::string blanks71(71, ' ');
    writeAt(1, 4, blanks71);
    writeAt(1, 5, blanks71);
    writeAt(1, 6, " Temp.Oil (" DEG "C)..:         Tem.Gasometer(" DEG "C):          Temp.IN(" DEG "C).....:");
    writeAt(1, 7, " Temp.Out(" DEG "C)...:         P.Gasometer(mbar):          P.loss1(mbar)...:");
    writeAt(1, 8, " P.loss2(mbar)..:         P.loss3(mbar)....:                           ");

    window(32, 1, 48, 2);
    textBackground(magenta);
    clrScr();
    fullScreenWindow();
    textColor(white);
    writeAt(33, 2, "AUTOMATIC TEST");
    drawFrame(32, 1, 48, 3, white, magenta);

    window(1, 23, 80, 25);
    textBackground(lightGrey);
    clrScr();
    textColor(red);
    for (const FooterItem& item : footerItems) writeInFooter(item.column - 3, item.line, item.key);
    writeInFooter(exitItem.column - 4, exitItem.line, exitItem.key);
    textColor(black);
    for (const FooterItem& item : footerItems) writeInFooter(item.column, item.line, item.text);
    writeInFooter(exitItem.column, exitItem.line, exitItem.text);

    window(1, 9, 80, 10);
    textBackground(lightGrey);
    clrScr();
    fullScreenWindow();
    textColor(brown);
    writeAt(1, 9, "TEST           %              L/H            TEMP. " DEG "C.           PRES. mbar");
    textColor(yellow);
    writeAt(1, 10, "  N.  ERR.1  ERR.2  ERR.3    F.RATE    MET1. MET2. MET3.    "
                   "\x7F" "P.M1 " "\x7F" "P.M2 " "\x7F" "P.M3 ");

    window(5, 11, 26, 22);
    textBackground(magenta);
    clrScr();

    fullScreenWindow();
    textColor(yellow);
    textBackground(blue);
}

void highlightTestsMenuItem(int n) {
    window(1, 23, 80, 25);
    textBackground(lightGrey);
    if (n == 0) {
        textColor(black);
        for (const FooterItem& item : footerItems) writeInFooter(item.column, item.line, item.text);
        writeInFooter(exitItem.column, exitItem.line, exitItem.text);
    } else if (n >= 1 && n <= 9) {
        const FooterItem& item = footerItems[n - 1];
        textColor(yellow);
        writeInFooter(item.column, item.line, item.text);
    }
    fullScreenWindow();
}

void showResultsTable(const BenchState& bench) {
    // Tests 1 and 2 are judged by the pair of limits, test 3 by the
    // tolerance, for every meter (errorLimitsOf). A value equal to a limit is inside.
    auto outside = [&](int test, double error) {
        return outsideLimits(errorLimitsOf(bench.testData, test), error);
    };
    for (int t = 1; t <= 3; ++t) {
        if (bench.meanFlowRate[t] == 0) continue;
        textBackground(magenta);
        textColor(white);
        writeAt(5, t + 11, std::string(21, ' '));
        for (int m = 1; m <= 3; ++m) {
            // A meter without a result in a test that has one (not mounted,
            // or it did not finish its count) shows no figure.
            const double error = bench.meterError[t][m];
            const bool noResult = error == noResultError;
            textColor(!noResult && outside(t, error) ? yellow : white);
            writeAt(5 + 7 * (m - 1), t + 11, noResult ? std::string("  --- ") : fitToPlace(formatReal(error, 6, 2), 7));
            textColor(white);
        }
        markImplausibleErrors(bench, t, yellow);  // beyond 10 % is beyond every limit too
    }
}

void showBenchNotReady(BoxStays stays) {
    saveScreen(menuScreenSave());
    const bool untilAKey = stays == BoxStays::untilAKey;
    drawBox(25, 10, 55, untilAKey ? 17 : 15, magenta, cyan);
    textColor(white);
    writeAt(4, 2, " TEST BENCH NOT READY ");
    textColor(yellow);
    writeAt(4, 4, "   CLOSE THE METERS AND  ");
    writeAt(4, 5, "         TRY AGAIN       ");
    if (untilAKey) {
        textColor(white);
        writeAt(4, 7, "  PRESS A KEY TO CLOSE   ");
    }
    beep(800, 50);
    textColor(white);
    if (untilAKey) {
        while (!waitForKey(1000)) {
        }
        dropWaitingKeys();
    } else {
        delayMs(4000);
    }
    restoreScreen(menuScreenSave());
}

namespace {

struct PanelPlace {
    int column, line, sensor;  // sensor: index into sensorValue
};
constexpr PanelPlace panelPlaces[] = {
    {18, 6, 5}, {45, 6, 6}, {72, 6, 7}, {18, 7, 8}, {45, 7, 1}, {72, 7, 2}, {18, 8, 3}, {45, 8, 4},
};

}  // namespace

void showSensorValues(const BenchState& bench) {
    textBackground(cyan);
    textColor(yellow);
    // Each value has the 8 cells before the next label (a blank kept
    // between), all blanked before it: 5 blanks would leave the end of a
    // wider old value standing.
    constexpr int valuePlace = 8;
    for (const PanelPlace& place : panelPlaces) {
        writeAt(place.column, place.line, std::string(valuePlace, ' '));
        writeAt(place.column, place.line, fitToPlace(formatReal(bench.sensorValue[place.sensor], 0, 2), valuePlace));
    }
}
