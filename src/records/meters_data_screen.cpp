#include "records/meters_data_screen.h"

#include "platform/console.h"
#include "platform/platform.h"
#include "records/terminal_link.h"
#include "screen/field_editors.h"
#include "screen/screen_kit.h"
#include "screen/settings_warning.h"
#include "state/settings_files.h"
#include "state/value_ranges.h"

#include <cstdio>
#include <string>

using namespace platform;

namespace {

struct MetersDataField {
    int line;
    int column;
    int editorLength;
};

constexpr int fieldCount = 24;

// Fields 0..23: the seven meter rows (meter 1, 2, 3 at columns 28, 44, 60),
// then operator, date and remarks. The remarks take 60 characters in the
// editor and keep 50.
constexpr MetersDataField metersDataFields[fieldCount] = {
    {8, 28, 15},  {8, 44, 15},  {8, 60, 15},    // meterType
    {10, 28, 15}, {10, 44, 15}, {10, 60, 15},   // meterModel
    {12, 28, 15}, {12, 44, 15}, {12, 60, 15},   // meterManufacturer
    {14, 28, 15}, {14, 44, 15}, {14, 60, 15},   // meterSerialNumber
    {16, 28, 15}, {16, 44, 15}, {16, 60, 15},   // meterCustomer
    {18, 28, 6},  {18, 44, 6},  {18, 60, 6},    // meterCyclicVolumeText
    {20, 28, 6},  {20, 44, 6},  {20, 60, 6},    // maxPressureText
    {22, 24, 15},                               // operatorName
    {22, 62, 8},                                // testDate
    {24, 19, 60},                               // remarks
};

constexpr const char* rowLabels[8] = {
    "TYPE...............:", "MODEL..............: ", "MANUFACTURER.......:", "SERIAL NUMBER......:",
    "CUSTOMER...........:", "CYCLIC VOLUME(L)...:", "MAX.PRESSURE(BAR)..:", "OPERATOR..........:",
};

// Hands the record text of field f to use (a counted text of the field's
// capacity, which cuts what is stored in it).
template <class Use>
void withField(MetersData& d, int f, Use&& use) {
    if (f < 21) {
        const std::size_t m = static_cast<std::size_t>(f % 3 + 1);
        switch (f / 3) {
        case 0: use(d.meterType[m]); return;
        case 1: use(d.meterModel[m]); return;
        case 2: use(d.meterManufacturer[m]); return;
        case 3: use(d.meterSerialNumber[m]); return;
        case 4: use(d.meterCustomer[m]); return;
        case 5: use(d.meterCyclicVolumeText[m]); return;
        default: use(d.maxPressureText[m]); return;
        }
    }
    if (f == 21) use(d.operatorName);
    else if (f == 22) use(d.testDate);
    else use(d.remarks);
}

// The cyclic volume (litres) and the maximum pressure (bar) of a meter are
// numbers: a text typed there that is not one, or lies outside what a meter
// on this bench can have, is refused where the field is left, on the empty
// line under the field's label. What the field opened with (DATOS.DAT's or
// the terminal's) is kept as it is, and so is an emptied field.
const NumberRange* fieldRange(int f) {
    if (f >= 15 && f < 18) return &valueRanges::meterCyclicVolume();
    if (f >= 18 && f < 21) return &valueRanges::meterMaxPressure();
    return nullptr;
}
constexpr int refusalColumn = 4;

// F2 (HELP): a line on the empty line 23 about the field being edited; it
// stays until the field is left.
constexpr int helpLine = 23;
const char* fieldHelp(int f) {
    static const char* const rows[7] = {
        "THE METER'S TYPE, AS ON ITS PLATE (15 CHARACTERS)",
        "THE METER'S MODEL (15 CHARACTERS)",
        "WHO MADE THE METER (15 CHARACTERS)",
        "THE METER'S SERIAL NUMBER: ITS RESULTS ARE FOUND BY IT (15 CHARACTERS)",
        "WHOSE METER IT IS (15 CHARACTERS)",
        "THE METER'S CYCLIC VOLUME IN LITRES, ABOVE 0 UP TO 100",
        "THE METER'S MAXIMUM PRESSURE IN BAR, ABOVE 0 UP TO 100",
    };
    if (f < 21) return rows[f / 3];
    if (f == 21) return "WHO TESTS THE METERS (15 CHARACTERS)";
    if (f == 22) return "DATE OF THE TEST, DD/MM/YY: IT NAMES THE RESULT FILE";
    return "ANY REMARK ON THE SERIES (50 CHARACTERS)";
}
void showFieldHelp(int f, bool shown) {
    const std::uint8_t attr = textState().textAttr;
    textColor(lightCyan);
    writeAt(refusalColumn, helpLine, std::string(76, ' '));
    if (shown) writeAt(refusalColumn, helpLine, fieldHelp(f));
    textState().textAttr = attr;
}

std::string fieldText(MetersData& d, int f) {
    std::string text;
    withField(d, f, [&text](const auto& cell) { text = cell.str(); });
    return text;
}

void showFields(MetersData& d) {
    textColor(white);
    textBackground(blue);
    for (int f = 0; f < fieldCount; ++f) writeAt(metersDataFields[f].column, metersDataFields[f].line, fieldText(d, f));
}

void importFromTerminal(BenchState& bench) {
    const Transfer transfer = receiveFromTerminal(bench, 0x2F8, 3);
    if (transfer != Transfer::complete) {
        // No terminal on the line at all is said as such, above the advice
        // to check its connections.
        nameAMissingTerminal(bench, transfer);
        showCommunicationError(bench);
        // The box leaves white on cyan set: the next field is written in
        // the screen's own white on blue, not as a cyan patch.
        textColor(white);
        textBackground(blue);
        return;
    }
    MetersData& d = bench.metersData;
    const TerminalImport& t = bench.terminalImport;
    for (std::size_t m = 1; m <= 3; ++m) {
        d.meterType[m] = t.terminalType[m].str();
        d.meterModel[m] = t.terminalModel[m].str();
        d.meterManufacturer[m] = t.terminalManufacturer[m].str();
        d.meterSerialNumber[m] = t.terminalSerialNumber[m].str();
        d.meterCustomer[m] = t.terminalCustomer[m].str();
        d.meterCyclicVolumeText[m] = t.terminalCyclicVolume[m].str();
        d.maxPressureText[m] = t.terminalMaxPressure[m].str();
    }
    drawMetersDataScreen();
    showFields(d);
}

}  // namespace

void drawMetersDataScreen() {
    fullScreenWindow();
    textBackground(blue);
    clrScr();

    window(30, 2, 50, 4);
    textBackground(magenta);
    clrScr();
    fullScreenWindow();
    textColor(white);
    writeAt(33, 3, "  METERS DATA");
    drawFrame(30, 2, 50, 4, white, magenta);

    textBackground(blue);
    textColor(lightGreen);
    writeAt(30, 6, "METER 1");
    writeAt(45, 6, "METER 2");
    writeAt(60, 6, "METER 3");

    textColor(yellow);
    for (int row = 0; row < 8; ++row) writeAt(4, 8 + 2 * row, rowLabels[row]);
    writeAt(42, 22, "DATE..............:");
    writeAt(4, 24, "REMARKS......:");

    window(1, 25, 80, 25);
    textBackground(lightGrey);
    clrScr();
    fullScreenWindow();
    textColor(red);
    writeAt(1, 25, "  F1-                 F2-             F3-");
    textColor(black);
    writeAt(6, 25, "GO BACK");
    writeAt(26, 25, "HELP");
    writeAt(42, 25, "TERMINAL");

    textBackground(blue);
}

bool isTestDate(const std::string& text) {
    // DD/MM/YY, a day that the month has (29 February in any year).
    if (text.size() != 8 || text[2] != '/' || text[5] != '/') return false;
    for (std::size_t i : {0u, 1u, 3u, 4u, 6u, 7u})
        if (text[i] < '0' || text[i] > '9') return false;
    const int day = (text[0] - '0') * 10 + (text[1] - '0'), month = (text[3] - '0') * 10 + (text[4] - '0');
    static const int days[13] = {0, 31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return month >= 1 && month <= 12 && day >= 1 && day <= days[month];
}

std::string todaysTestDate() {
    const WallClock w = recordsWallClock();
    char text[16];
    std::snprintf(text, sizeof text, "%02d/%02d/%02d", w.day % 100, w.month % 100, w.year % 100);
    return text;
}

void editMetersData(BenchState& bench) {
    saveScreen(bench.savedScreen1);
    drawMetersDataScreen();
    MetersData& d = bench.metersData;
    settingsFileDone(SettingsFileStep::load, "DATOS.DAT", [&d] { loadMetersData(d); });
    // The DATE names the result file and the certificate: one left empty or
    // not a date opens as today's, which the operator can still change.
    if (!isTestDate(d.testDate.str())) d.testDate = todaysTestDate();
    showFields(d);

    int f = 0;
    int failedSaves = 0;
    bool helpShown = false;
    for (;;) {
        const MetersDataField& field = metersDataFields[f];
        setCursorVisible(true);
        std::string result;
        std::uint8_t exitKey = 0;
        if (const NumberRange* range = fieldRange(f))
            editTextFieldInRange(*range, refusalColumn, field.line + 1, field.editorLength, field.column, field.line,
                                 result, exitKey, fieldText(d, f), white);
        else
            editTextField(field.editorLength, field.column, field.line, result, exitKey, fieldText(d, f), white);
        withField(d, f, [&result](auto& cell) { cell = result; });

        const int edited = f;
        if (exitKey == exitKeys::f2 || helpShown) {
            helpShown = exitKey == exitKeys::f2;
            showFieldHelp(f, helpShown);
        }
        if (exitKey == exitKeys::up) {
            if (f > 0) --f;
        } else {
            f = f == fieldCount - 1 ? 0 : f + 1;
        }
        if (exitKey == exitKeys::f2) f = edited;  // "HELP": the line above, the same field again
        if (exitKey == exitKeys::f3) importFromTerminal(bench);
        if (exitKey == exitKeys::f1 && leaveAfterSave("DATOS.DAT", failedSaves, [&d] { saveMetersData(d); })) break;
    }
    restoreScreen(bench.savedScreen1);
    fullScreenWindow();
}
