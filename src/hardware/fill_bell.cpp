// Filling the bell through V7 and V1 until the status says full, 60 s of
// settling, then letting it down through V6 to the zero mark, where the
// counter board is programmed again so that the bell count starts from zero.
#include "hardware/fill_bell.h"

#include "hardware/counter_board.h"
#include "hardware/remote_modules.h"
#include "platform/console.h"
#include "platform/key_codes.h"
#include "platform/platform.h"
#include "screen/screen_kit.h"

#include <cstdint>
#include <optional>

using namespace platform;

namespace {

constexpr int stabilisationSteps = 120;  // of 500 ms
constexpr double zeroMarkPollMs = 1;
// The fan fills the bell through V7 and V1 at about this flow; a filling of
// the whole bell takes bellCapacity / fanFlowRate (90 s).
constexpr double fanFlowRate = 20000.0;  // l/h
// Module 02 that gives no status answer for this long during the filling
// has fallen silent: only the bell would know when it is full.
constexpr std::int64_t silentModuleUs = 3'000'000;
constexpr long stopNoticeMs = 4000;

// Each check masks the status in place, so a query that gets no answer is
// judged on the value the previous check left.
bool checkStatus(BenchState& bench, BenchStatus& status, BenchStatus bit) {
    status = static_cast<BenchStatus>(queryStatus(bench).value_or(status) & bit);
    return status != 0;
}

// The filling stopped by the program: every output off, and the box says
// why for 4 s while all off is asked again until module 02 acknowledges it
// (the tests menu goes on asking when it still has not).
void stopFilling(BenchState& bench, Filling why) {
    bool off = closeAllValves(bench);
    const std::string blank(29, ' ');
    for (int line = 2; line <= 4; ++line) writeInColours(2, line, white, cyan, blank);
    writeInColours(2, 2, white, cyan, why == Filling::moduleSilent ? "VALVE MODULE DOES NOT ANSWER" : "FILLING TAKES TOO LONG");
    writeInColours(2, 4, yellow, cyan, "FILLING STOPPED: ALL OFF");
    const std::int64_t endUs = nowUs() + stopNoticeMs * 1000;
    beep(900, 1000);
    while (!off && nowUs() < endUs) off = closeAllValves(bench);
    if (nowUs() < endUs) delayMs(static_cast<long>((endUs - nowUs() + 999) / 1000));
}

// Reads every waiting key; key keeps the last one read.
void drainKeys(std::uint8_t& key) {
    while (keyPressed()) key = readKey();
}

void adjustZero(BenchState& bench) {
    for (std::uint16_t port : zeroAdjustPorts) outb(port, boardValue::zeroAdjust);
    openValve(bench, Valve::V6);
    textColor(yellow);
    writeAt(4, 4, "   ADJUSTING 0 SCALE     ");
    dropWaitingKeys();
    // Down to the zero mark; any key stops the search and stays waiting for
    // the caller. The original bench read the mark's port without a pause (a
    // core at full load while the bell comes down); between two reads the
    // program blocks for a millisecond, far below the time the mark is
    // passed, and a key ends that wait at once.
    while ((inb(boardPort::zeroMark) & zeroMarkBit) == 0 && !waitForKey(zeroMarkPollMs)) {
    }
    closeAllValves(bench);
    delayMs(10);
    initCounterBoard();
}

}  // namespace

std::int64_t fillingTimeLimitUs() {
    // Twice what the fan needs to fill the whole bell.
    return static_cast<std::int64_t>(2 * bellCapacity / fanFlowRate * 3600.0 * 1e6);
}

Filling fillBell(BenchState& bench) {
    // A first query without answer leaves nothing known about the bell: it is
    // not filled and no valve is opened (the caller says why).
    const std::optional<BenchStatus> first = queryStatus(bench);
    if (!first) {
        fullScreenWindow();
        return Filling::noStatus;
    }
    BenchStatus status = static_cast<BenchStatus>(*first & statusBit::bellNotFull);
    if (status == 0) {
        fullScreenWindow();
        return Filling::alreadyFull;
    }

    saveScreen(bench.fillingScreenSave);
    drawBox(25, 10, 55, 15, magenta, cyan);
    textColor(white);
    writeAt(4, 2, "FILLING UP THE GASOMETER");
    textColor(yellow);
    writeAt(4, 4, " AND ADJUSTING 0 SCALE");
    textColor(red);

    Filling outcome = Filling::done;
    const bool fanOk = checkStatus(bench, status, statusBit::fanThermalOk);
    if (!fanOk) {
        outcome = Filling::fanBreakerTripped;
        sound(900);
        textColor(yellow);
        writeAt(3, 4, "FAN THERMAL BREAKER IS ON");
        delayMs(1000);
        noSound();
        delayMs(3000);
    } else {
        openValve(bench, Valve::V7);
        delayMs(6000);
        openValve(bench, Valve::V1);

        std::uint8_t key = 0;
        bool bellNotFull = true;
        // The original bench polled the status without end while module 02
        // was silent, V1 and the fan on with the bell full, until ESC; and a
        // fan that never filled the bell (a leak, a stuck valve) ran for
        // ever. Three seconds without an answer, or twice the time a whole
        // filling needs, stop the filling with every output off.
        const std::int64_t startUs = nowUs();
        std::int64_t lastAnswerUs = startUs;
        do {
            const std::optional<BenchStatus> answer = queryStatus(bench);
            if (answer) lastAnswerUs = nowUs();
            // The bit masked in place as checkStatus does.
            status = static_cast<BenchStatus>(answer.value_or(status) & statusBit::bellNotFull);
            bellNotFull = status != 0;
            if (nowUs() - lastAnswerUs >= silentModuleUs) outcome = Filling::moduleSilent;
            else if (nowUs() - startUs >= fillingTimeLimitUs()) outcome = Filling::tooLong;
            if (keyPressed()) key = readKey();
        } while (bellNotFull && key != keyCode::esc && outcome == Filling::done);
        if (outcome != Filling::done) {
            stopFilling(bench, outcome);
            restoreScreen(bench.fillingScreenSave);
            fullScreenWindow();
            return outcome;
        }

        writeAt(4, 4, " STABIL. TIME( 60s.):      ");
        closeValve(bench, Valve::V1);
        delayMs(1000);
        closeValve(bench, Valve::V7);
        drainKeys(key);

        for (int i = 1; i <= stabilisationSteps; ++i) {
            delayMs(500);
            writeAt(25, 4, formatInt((i + 1) / 2));
            if (keyPressed()) key = readKey();
            if (key == keyCode::esc) break;
        }

        if (key != keyCode::esc) adjustZero(bench);
        else outcome = Filling::escaped;
    }

    restoreScreen(bench.fillingScreenSave);
    fullScreenWindow();
    return outcome;
}
