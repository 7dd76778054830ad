/*
 * Lets the operator edit the fifteen test settings on one screen. The settings are loaded first
 * and drawn from the record, then a loop edits one field at a time, and each result goes back into
 * the record before the exit key is acted on. The field number f, 1 to 15, ties everything
 * together: it picks the table entry, the screen line and the record text. The loop ends only
 * through F1, once the save step reports that the menu may be left.
 */
#include "records/menu_of_test_data.h"

#include "platform/console.h"
#include "screen/field_editors.h"
#include "screen/screen_kit.h"
#include "screen/settings_warning.h"
#include "state/settings_files.h"
#include "state/value_ranges.h"

using namespace platform;

namespace {

struct TestDataField {
    const char* label;
    int fieldLength;
    bool allowPoint;
    // Off for the minimum error, among others, so that a negative limit can be typed.
    bool refuseMinus;
};

// Fields 1..15 on lines 7..21, in the order of the screen.
constexpr TestDataField testDataFields[15] = {
    {"TESTING CYCLIC VOLUME (L.)..", 5, 1, 1},
    {"PULSES CYCLIC VOLUME.......:", 2, 0, 1},
    {"FLOW RATE TEST 1 (L/H).....:", 5, 0, 1},
    {"FLOW RATE TEST 2 (L/H).....:", 5, 0, 1},
    {"FLOW RATE TEST 3 (L/H).....:", 5, 0, 1},
    {"VOLUME TEST 1 (L/H)........:", 3, 0, 1},
    {"VOLUME TEST 2 (L/H)........:", 3, 0, 1},
    {"VOLUME TEST 3 (L/H)........:", 3, 0, 1},
    {"MAXIMUM ERROR TESTS 1-2....:", 3, 1, 1},
    {"MINIMUM ERROR TESTS 1-2....:", 4, 1, 0},
    {"ERROR TOLERANCE TEST 3(+-).:", 3, 1, 1},
    {"STABILITATION TIME TEST 1..:", 2, 1, 0},
    {"STABILITATION TIME TEST 2..:", 2, 1, 0},
    {"STABILITATION TIME TEST 3..:", 2, 1, 0},
    {"ATMOSPHERIC PRESSURE(mbar):", 4, 1, 1},
};

constexpr int firstFieldLine = 7;
constexpr int labelColumn = 23;
constexpr int valueColumn = 51;

// The record field that screen field f (1..15) edits.
CountedString<6>& fieldText(TestData& d, int f) {
    // The three-test arrays are indexed from 1: f = 3 gives flowRateText[1], f = 8 gives
    // testVolumeText[3], f = 12 gives stabilisationTimeText[1].
    if (f == 1) return d.cyclicVolumeText;
    if (f == 2) return d.marksText;
    if (f <= 5) return d.flowRateText[f - 2];
    if (f <= 8) return d.testVolumeText[f - 5];
    if (f == 9) return d.maxErrorText;
    if (f == 10) return d.minErrorText;
    if (f == 11) return d.toleranceText;
    if (f <= 14) return d.stabilisationTimeText[f - 11];
    return d.atmosphericPressureText;
}

void drawTestDataMenu(TestData& d) {
    window(22, 5, 58, 22);
    textBackground(lightGrey);
    clrScr();
    // Back to the full screen before anything is written, as the positions below count from the
    // screen's corner; the title and the F1 hint lie on the frame's own lines and so must follow
    // it.
    fullScreenWindow();
    drawFrame(22, 5, 58, 22, black, lightGrey);
    textColor(yellow);
    textBackground(blue);
    writeAt(33, 5, " TEST DATA MENU ");
    textColor(red);
    textBackground(lightGrey);
    writeAt(43, 22, "<F1>EXIT");
    textColor(blue);
    for (int f = 1; f <= 15; ++f) writeAt(labelColumn, firstFieldLine + f - 1, testDataFields[f - 1].label);
    textColor(yellow);
    for (int f = 1; f <= 15; ++f) writeAt(valueColumn, firstFieldLine + f - 1, fieldText(d, f).str());
}

}  // namespace

void editTestData(BenchState& bench) {
    TestData& d = bench.testData;
    settingsFileDone(SettingsFileStep::load, "ENSAYOS.DAT", [&d] { loadTestData(d); });
    drawTestDataMenu(d);

    int f = 1;
    int failedSaves = 0;
    for (;;) {
        const TestDataField& field = testDataFields[f - 1];
        setCursorVisible(true);
        std::string result;
        std::uint8_t exitKey = 0;
        // A typed value outside what the bench can have is refused at its
        // field, on the free line under the title (the original menu took
        // 9983 typed over 1013 for the atmospheric pressure without a word).
        editNumberFieldInRange(valueRanges::testDataField(f), labelColumn, firstFieldLine - 1,
                               {.length = field.fieldLength, .column = valueColumn, .line = firstFieldLine + f - 1,
                                .colour = yellow, .allowPoint = field.allowPoint, .refuseMinus = field.refuseMinus},
                               result, exitKey, fieldText(d, f).str());
        // Stored before the key is looked at, so F1 also saves the field being left.
        fieldText(d, f) = result;
        if (exitKey == exitKeys::f1) {
            static const char* const presets[6] = {"25000", "2500", "9000", "300", "300", "15"};
            // Every F1 sets presetText[1] to [6] to these values before saving, whatever was
            // loaded.
            for (int i = 1; i <= 6; ++i) d.presetText[i] = presets[i - 1];
            fullScreenWindow();
            if (leaveAfterSave("ENSAYOS.DAT", failedSaves, [&d] { saveTestData(d); })) return;
            continue;  // the same field again, for another F1
        }
        if (exitKey == exitKeys::up) {
            // Up stays on field 1, while going forward from field 15 wraps to field 1.
            if (f > 1) --f;
        } else if (exitKey != exitKeys::f2) {  // F2 edits the same field again
            f = f == 15 ? 1 : f + 1;
        }
    }
}
