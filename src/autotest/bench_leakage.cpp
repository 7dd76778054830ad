#include "autotest/bench_leakage.h"

#include "hardware/counter_board.h"
#include "hardware/remote_modules.h"
#include "measurement/measuring_loop.h"
#include "platform/console.h"
#include "platform/key_codes.h"
#include "platform/platform.h"
#include "results/live_state.h"
#include "platform/text_number.h"
#include "screen/field_editors.h"
#include "screen/notice_box.h"
#include "screen/screen_kit.h"

#include <cstdint>
#include <string>

using namespace platform;

namespace {
constexpr int stabilisationPasses = 75;
constexpr long stabilisationPassMs = 200;
constexpr long measurementPassMs = 500;

// One look at the keyboard: F1 aborts; every other key waiting is dropped.
void checkAbortKey(bool& aborted) {
    if (!keyPressed()) return;
    if (readKey() == 0 && readKey() == scanCode::f1) aborted = true;
    dropWaitingKeys();
}

}  // namespace

void runLeakageTest(BenchState& bench) {
    saveScreen(bench.savedScreen1);
    drawBox(24, 11, 56, 17, white, lightCyan);
    fullScreenWindow();
    textColor(red);
    writeAt(32, 11, "LEAKEAGE TEST");
    writeAt(25, 17, "<F1> ABORT");
    bool aborted = false;
    bool timeOver = false;
    bool atMinimum = false;
    textColor(white);
    writeAt(28, 14, "STABILIZING THE GASOMETER");
    // The whole test rests on V2 being open: with the valve module silent the
    // bell would deliver nothing and the box would show a tight bench. A V2
    // that the module does not acknowledge (asked twice) gives no test.
    const bool v2Open = openValve(bench, Valve::V2) || openValve(bench, Valve::V2);

    for (int pass = 1; v2Open && pass <= stabilisationPasses; ++pass) {
        results::noteBenchActivity(results::BenchActivity::leakageTest);
        delayMs(stabilisationPassMs);
        checkAbortKey(aborted);
    }

    if (v2Open && !aborted) {
        textColor(white);
        textBackground(lightCyan);
        writeAt(28, 14, std::string(25, ' '));
        writeAt(25, 13, "TEST TIME(seg).........:");
        writeAt(25, 14, "ACTUAL TIME(seg).......:");
        writeAt(25, 15, "LEAKEAGE VOLUME(l.)....:");
        std::string timeText;
        std::uint8_t exitKey = 0;
        editNumberField({.length = 3, .column = 49, .line = 13, .colour = yellow}, timeText, exitKey, "");
        const long leakTestTime = textToInteger(timeText);

        // The elapsed time is taken on the monotonic clock, not as a
        // difference of times of day, so a test across midnight runs its time.
        const std::int64_t startUs = nowUs();
        double referenceVolume = 0;
        readBellVolume(bench, referenceVolume);
        readBellVolume(bench, referenceVolume);
        long elapsed = 0;
        double volume = 0;
        // The bell's minimum level is read once a pass of the timed phase.
        BenchStatus status = statusBit::bellAboveMinimum;
        do {
            readBellVolume(bench, volume);
            results::noteBenchActivity(results::BenchActivity::leakageTest);
            textColor(yellow);
            writeAt(49, 15, formatReal(volume - referenceVolume, 0, 2));
            checkAbortKey(aborted);
            elapsed = static_cast<long>((nowUs() - startUs) / 1000000);
            textColor(blue);
            writeAt(49, 14, formatInt(elapsed));
            // At the bell's minimum level the bell cannot go on delivering
            // what leaks: the test stops there, V2 closes, and the box says
            // so beside the time and volume measured up to then.
            checkBellLevel(bench, status, atMinimum);
            if (atMinimum) break;
            delayMs(measurementPassMs);
            timeOver = elapsed >= leakTestTime;
        } while (!timeOver && !aborted);
        // The test in force for the series stored after it: the time it ran
        // and the volume the bell lost meanwhile, as the box shows them.
        if (!aborted && (timeOver || atMinimum))
            bench.lastLeakageTest = {platform::recordsUtcStamp(), elapsed, volume - referenceVolume};
    }

    closeValve(bench, Valve::V2);
    if (!aborted && (timeOver || atMinimum)) {
        // The box stays with the final time and volume until a key: the
        // operator has to see the result before the menu comes back.
        textBackground(lightCyan);
        if (atMinimum) {
            textColor(red);
            writeAt(26, 12, "TEST STOPPED: BELL AT MINIMUM");
        }
        textColor(white);
        writeAt(30, 16, "PRESS A KEY TO CLOSE");
        // F1 aborts nothing now: the frame takes back the place of "<F1> ABORT".
        writeAt(25, 17, std::string(10, static_cast<char>(frameChars::horizontal)));
        dropWaitingKeys();
        if (readKey() == 0) readKey();
    }
    fullScreenWindow();
    restoreScreen(bench.savedScreen1);
    if (!v2Open)
        showNotice("NO LEAKAGE TEST", {"THE VALVE MODULE (02) DOES NOT", "ACKNOWLEDGE V2 OPEN: NOTHING",
                                       "COULD BE MEASURED.", "CHECK MODULE 02 AND ITS LINE,",
                                       "THEN RUN THE TEST AGAIN."});
}
