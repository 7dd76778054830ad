// How the bench is wired, as the program and the simulated bench both see it:
// the valve module's outputs.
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
