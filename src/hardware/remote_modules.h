// The vocabulary towards the remote I/O modules on COM1: status, valves,
// analog sensors with their conversions, and the pressure-loss zeros.
#pragma once
#include "hardware/serial_driver.h"
#include "state/bench_state.h"
#include "wiring/bench_wiring.h"

#include <cstdint>
#include <optional>
#include <string_view>

// One exchange: flush, send the command, wait for the framed answer.
// Exchange::answered (answer in moduleAnswer) or Exchange::timedOut.
Exchange moduleExchange(BenchState& bench, std::string_view command, std::int32_t timeoutMs, std::string_view start,
                   std::int16_t count);
// The status byte of module 02, or nothing when it did not answer in time.
// An answer whose two status digits are not hexadecimal reads 0.
std::optional<BenchStatus> queryStatus(BenchState& bench);
bool isBenchReady(BenchState& bench);
// True when the module acknowledged the command (an operation that rests on
// the valve being open, or shut, may ask).
bool openValve(BenchState& bench, Valve valve);
bool closeValve(BenchState& bench, Valve valve);
// Every output of module 02 off, in one command.
bool closeAllValves(BenchState& bench);
// Switches all outputs off again when an earlier off command went
// unanswered; nothing otherwise.
void confirmOutputsOff(BenchState& bench);
// Leaves the all-off command with the platform, for the last handler of a
// fatal signal to send on the module line (the program cannot switch the
// valves off in order then).
void armOutputsOffAtCrash();
void readAnalogInputs(BenchState& bench);
void readPressureLossZeros(BenchState& bench);
