/*
 * Talks to the bench's remote modules over one serial port: it switches the valve outputs, reads
 * the status byte and samples the analog channels. Commands and answers pass through
 * moduleExchange, which leaves an accepted answer in the bench state, where the caller decodes it
 * straight away. Switching also goes through switchOutput, which keeps the flag that
 * confirmOutputsOff acts on. The zeros stored by readPressureLossZeros are subtracted in later
 * calls of readAnalogInputs.
 */
#include "hardware/remote_modules.h"

#include "hardware/serial_driver.h"
#include "platform/platform.h"
#include "platform/text_number.h"

#include <string>

namespace {

constexpr std::int32_t statusTimeoutMs = 300;
constexpr std::int32_t valveTimeoutMs = 100;
constexpr std::int32_t analogTimeoutMs = 100;
constexpr long valveSettleMs = 300;
constexpr long channelPauseMs = 20;

int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

// switchOutput recognises "all off" by comparing with this exact text, since only its
// acknowledgement clears outputsUnconfirmed.
const std::string allOutputsOffCommand = "#020000\r";

std::string analogCommand(int channel) { return std::string("#01") + static_cast<char>('0' + channel) + "\r"; }

// The output number becomes one character, so it must lie in 0..9: output 3 gives "#021301\r" for
// on and "#021300\r" for off.
std::string outputCommand(Valve valve, bool on) {
    return std::string("#021") + static_cast<char>('0' + moduleOutput(valve)) + (on ? "01\r" : "00\r");
}

bool switchOutput(BenchState& bench, const std::string& command) {
    const bool answered = moduleExchange(bench, command, valveTimeoutMs, ">", 0) == Exchange::answered;
    // An off command without its acknowledgement may not have reached the
    // module: a valve would stay open, draining the bell. Only an
    // acknowledged "all off" makes the outputs certain again.
    const bool allOff = command == allOutputsOffCommand;
    // Off is read from the command's ending, so this test depends on the format outputCommand
    // builds. An unanswered "on" leaves the flag as it was.
    const bool switchesOff = allOff || command.compare(command.size() - 3, 3, "00\r") == 0;
    if (switchesOff && !answered) bench.outputsUnconfirmed = true;
    if (allOff && answered) bench.outputsUnconfirmed = false;
    platform::delayMs(valveSettleMs);
    return answered;
}

}  // namespace

// On any result but answered, moduleAnswer still holds the text of an earlier exchange, so callers
// must check the result before decoding it.
Exchange moduleExchange(BenchState& bench, std::string_view command, std::int32_t timeoutMs, std::string_view start,
                   std::int16_t count) {
    bench.moduleCommand = command;
    flushPort(bench.modulePort);
    sendText(bench.modulePort, bench.moduleCommand.str());
    std::string answer = bench.moduleAnswer.str();
    const Exchange result = receiveFramed(bench.modulePort, timeoutMs, start, "\r", count, answer);
    if (result == Exchange::answered) bench.moduleAnswer = answer;
    return result;
}

// The status is two hex digits at positions 2 and 3 of the answer: '3' and 'A' give 3 * 16 + 10 =
// 58. Silence gives nullopt, which callers can tell from a status of 0.
std::optional<BenchStatus> queryStatus(BenchState& bench) {
    if (moduleExchange(bench, "$026\r", statusTimeoutMs, "!", 6) != Exchange::answered) return std::nullopt;
    const std::string& answer = bench.moduleAnswer.str();
    int high = answer.size() >= 4 ? hexDigit(answer[2]) : -1;
    int low = answer.size() >= 4 ? hexDigit(answer[3]) : -1;
    return (high < 0 || low < 0) ? BenchStatus{0} : static_cast<BenchStatus>(high * 16 + low);
}

bool isBenchReady(BenchState& bench) {
    // A module that does not answer leaves the bench not ready.
    const std::optional<BenchStatus> status = queryStatus(bench);
    return status && (*status & statusBit::benchNotReady) == 0;
}

bool openValve(BenchState& bench, Valve valve) { return switchOutput(bench, outputCommand(valve, true)); }

void armOutputsOffAtCrash() { platform::setLastCommand(0x3F8, allOutputsOffCommand); }

bool closeValve(BenchState& bench, Valve valve) { return switchOutput(bench, outputCommand(valve, false)); }

bool closeAllValves(BenchState& bench) { return switchOutput(bench, allOutputsOffCommand); }

// If this try is not acknowledged either, the flag stays set and the next call asks again.
void confirmOutputsOff(BenchState& bench) {
    if (bench.outputsUnconfirmed) closeAllValves(bench);
}

// Channel c is stored under index c + 1. A channel that does not answer keeps its previous value.
void readAnalogInputs(BenchState& bench) {
    for (int c = 0; c <= 7; ++c) {
        if (moduleExchange(bench, analogCommand(c), analogTimeoutMs, ">", 7) == Exchange::answered) {
            double r = 0;
            if (parseReal(bench.moduleAnswer.str(), r)) ++bench.sensorReadings[c + 1];
            double span = bench.spanFactor[c + 1];
            if (c == 0) {
                bench.bellPressure() = (r - sensorScale::bellPressureZero) * sensorScale::bellPressureMbar * span;
            } else if (c <= 3) {
                // The zero is in the module's raw units, so it comes off before scaling: a reading
                // of 0.5 with a zero of 0.2 scales 0.3.
                bench.pressureLoss(c) = (r - bench.pressureLossZero[c]) * sensorScale::pressureLossMbar * span;
            } else {
                bench.sensorValue[c + 1] = r * sensorScale::temperatureDegrees * span;
            }
            // A reading slightly under its stored zero would otherwise show as a negative loss.
            for (int m = 1; m <= 3; ++m)
                if (bench.pressureLoss(m) < 0) bench.pressureLoss(m) = 0;
        }
        platform::delayMs(channelPauseMs);
    }
}

void readPressureLossZeros(BenchState& bench) {
    for (int c = 1; c <= 3; ++c) {
        if (moduleExchange(bench, analogCommand(c), analogTimeoutMs, ">", 7) == Exchange::answered) {
            bench.pressureLossZero[c] = textToReal(bench.moduleAnswer.str());
        } else {
            // One missing zero clears all three; the later channels still
            // store their own.
            for (int m = 1; m <= 3; ++m) bench.pressureLossZero[m] = 0;
        }
    }
}
