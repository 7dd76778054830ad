// How the bench is wired, as the program and the simulated bench both see it:
// the valve module's outputs, its status inputs, the counter board's ports
// and the scales of the analog sensors.
#pragma once
#include <array>
#include <cstdint>

// The outputs of module 02, one valve each: V1 and V7 fill the bell, V2 lets
// it deliver, V3, V4 and V5 are the flow lines of tests 1, 2 and 3, V6 lets
// the bell down. Switching every output off is its own command
// (closeAllValves), not a valve.
enum class Valve : std::uint8_t { V1 = 1, V2, V3, V4, V5, V6, V7, V8 };

constexpr std::array<Valve, 8> allValves{Valve::V1, Valve::V2, Valve::V3, Valve::V4,
                                         Valve::V5, Valve::V6, Valve::V7, Valve::V8};
// The output number 0..7 in the module's commands ("#021n01").
constexpr int moduleOutput(Valve v) { return static_cast<int>(v) - 1; }
constexpr const char* valveName(Valve v) {
    constexpr const char* names[] = {"V1", "V2", "V3", "V4", "V5", "V6", "V7", "V8"};
    return names[moduleOutput(v)];
}
// The flow line of test 1 (QMAX), 2 (0.2 QMAX) or 3 (QMIN).
constexpr Valve flowLineValve(int test) { return static_cast<Valve>(static_cast<int>(Valve::V3) + test - 1); }

// The status byte of module 02 ("$026").
using BenchStatus = std::uint8_t;
namespace statusBit {
constexpr BenchStatus benchNotReady = 0x01;
constexpr BenchStatus fanThermalOk = 0x02;
constexpr BenchStatus bellNotFull = 0x04;
constexpr BenchStatus bellAboveMinimum = 0x08;
constexpr BenchStatus meterHigh(int m) { return static_cast<BenchStatus>(0x08 << m); }
}  // namespace statusBit

// The ISA counter board: 24-bit counters, low byte at the base port. Several
// ports are both read (counter bytes) and written (settings).
namespace boardPort {
constexpr std::uint16_t meter1 = 0x200, meter2 = 0x204, meter3 = 0x208;
constexpr std::uint16_t zeroMark = 0x20E;  // zeroMarkBit set at the bell's zero mark
constexpr std::uint16_t bellCounter = 0x210, flowCounter = 0x214, calibrationLatch = 0x218;
constexpr std::uint16_t reset1 = 0x207, reset2 = 0x217;
// Three setting ports each, written by the programming and by the zero
// adjustment: 0x203..0x205 with the meter channels, 0x213..0x215 with the
// bell counter.
constexpr std::uint16_t meterSettings = 0x203, bellSettings = 0x213;
constexpr std::uint16_t first = 0x200, last = 0x21F;
}  // namespace boardPort

// Values the program writes to the board.
namespace boardValue {
constexpr std::uint8_t resetPulse = 7, resetEnd = 0;  // on reset1 and reset2, 200 ms apart
// On flowCounter: from latchArm on, the calibration latch takes the bell
// count at each 50-litre mark; latchOff ends it.
constexpr std::uint8_t latchArm = 2, latchOff = 0;
// On each of zeroAdjustPorts: the bell counter takes its zero at the next
// passage of the zero mark.
constexpr std::uint8_t zeroAdjust = 10;
}  // namespace boardValue

struct BoardWrite {
    std::uint16_t port;
    std::uint8_t value;
};
// The programming sequence, in this order, each write followed by 100 ms:
// meter channels, bell counter, flow counter and calibration latch.
constexpr std::array<BoardWrite, 16> boardProgramming{{
    {boardPort::meter1, 11},
    {boardPort::meter1 + 1, 11},
    {boardPort::meter1 + 2, 11},
    {boardPort::meterSettings, 1},
    {boardPort::meterSettings + 1, 1},
    {boardPort::meterSettings + 2, 1},
    {boardPort::meter3, 2},
    {boardPort::bellCounter, 11},
    {boardPort::bellCounter + 1, 3},
    {boardPort::bellCounter + 2, 11},
    {boardPort::bellSettings, 0},
    {boardPort::bellSettings + 1, 12},
    {boardPort::bellSettings + 2, 1},
    {boardPort::calibrationLatch, 2},
    {boardPort::calibrationLatch + 1, 12},
    {boardPort::calibrationLatch + 2, 4},
}};
// The zero adjustment writes boardValue::zeroAdjust to these, in this order;
// the bell counter's three arm it.
constexpr std::array<std::uint16_t, 6> zeroAdjustPorts{
    boardPort::meterSettings, boardPort::meterSettings + 1, boardPort::meterSettings + 2,
    boardPort::bellSettings,  boardPort::bellSettings + 1,  boardPort::bellSettings + 2};
constexpr std::uint8_t zeroMarkBit = 0x08;
constexpr std::int32_t counterZero = 8388608;  // 0x800000, the bell's zero count

// Module 01's analog channels: channel 0 the bell pressure, 1..3 the
// pressure losses at meters 1..3 (from their start-up zeros), 4..7 the oil,
// bell, inlet and outlet temperatures. Reading (volts) to value, before the
// span factor.
namespace sensorScale {
constexpr double bellPressureZero = 0.978;               // reading at 0 mbar
constexpr double bellPressureMbar = 254.0 / 5.0 * 0.0981;  // per unit of reading
constexpr double pressureLossMbar = 63.5 / 2.5 * 0.0981;
constexpr double temperatureDegrees = 10.0;
}  // namespace sensorScale
