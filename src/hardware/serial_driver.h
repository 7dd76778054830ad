// Serial line driver: opening a port onto its platform line, the receive ring
// filled by the interrupt handler (or polled reception), sending, and the
// framed receive that every module exchange uses.
#pragma once
#include "platform/platform.h"
#include "state/serial_port.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

enum Parity : std::uint8_t { noParity = 0, evenParity = 1, oddParity = 2 };

void openPort(SerialPort& port, std::uint16_t basePort, std::uint16_t baud, std::uint8_t parity, bool twoStopBits,
              std::uint8_t irqLine);
void closePort(SerialPort& port);
// The next byte received, or nothing when none is waiting (a byte that came
// with a line error is dropped and reads as nothing).
std::optional<std::uint8_t> readByte(SerialPort& port);
void flushPort(SerialPort& port);
void sendByte(SerialPort& port, std::uint8_t b);
void sendText(SerialPort& port, std::string_view text);
// How an exchange on a serial line ended: a framed answer (answer set) or
// its time-out (answer unchanged).
enum class Exchange : std::uint8_t { answered = 1, timedOut = 2 };
Exchange receiveFramed(SerialPort& port, std::int32_t timeoutMs, std::string_view start, std::string_view end,
                  std::int16_t count, std::string& answer);
// Tests the collected text against the frame; on success replaces it by the
// extracted answer. May drop leading characters without succeeding.
bool matchFrame(std::string& collected, std::string_view start, std::string_view end, int count);
bool dataSetReady(SerialPort& port);
// DSR as the line tells it: on, off, or unreadable on a line without
// modem-control signals.
platform::ModemLine readDsr(SerialPort& port);
void setRts(SerialPort& port, bool on);
// Stores one received byte of the given interrupt line into its port's ring.
void serialInterruptHandler(std::uint8_t irqLine, std::uint8_t byte);
