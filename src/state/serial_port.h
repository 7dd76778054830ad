// The record of one open serial port: the receive ring that the interrupt
// handler fills and the main line empties.
#pragma once
#include <array>
#include <atomic>
#include <cstdint>

constexpr int ringSlots = 1000;

struct SerialPort {
    std::uint16_t basePort = 0;
    std::array<std::uint8_t, ringSlots + 1> rxRing{};  // slots 1..1000
    // Single producer (the handler) writes writePos, single consumer (the
    // main line) writes readPos; empty when they are equal.
    std::atomic<std::uint16_t> readPos{1};
    std::atomic<std::uint16_t> writePos{1};
    std::uint8_t irqLine = 0;  // 0 = polled
    // One character's time on the line at its speed and format (start, data,
    // parity and stop bits); 0 when the speed is not known.
    std::int64_t characterUs = 0;
};
