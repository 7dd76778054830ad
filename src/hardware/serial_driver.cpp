#include "hardware/serial_driver.h"

#include "hardware/deadlines.h"
#include "platform/platform.h"
#include "state/bench_state.h"

#include <algorithm>
#include <atomic>
#include <cmath>

namespace {

constexpr std::size_t maxCollected = 255;

std::uint16_t nextSlot(std::uint16_t slot) { return slot == ringSlots ? 1 : static_cast<std::uint16_t>(slot + 1); }

platform::SerialDevice* deviceOf(const SerialPort& port) { return platform::serialDevice(port.basePort); }

// The line control byte of the 8250 for 8 data bits and the parity and stop
// bits asked for.
std::uint8_t formatByte(std::uint8_t parity, bool twoStopBits) {
    std::uint8_t format = 0x03;
    if (parity == evenParity) format = 0x1B;
    if (parity == oddParity) format = 0x0B;
    if (twoStopBits) format = static_cast<std::uint8_t>(format | 0x04);
    return format;
}

// With a start text that does not occur, nothing before the last
// length(start) - 1 characters can begin a frame: dropping it keeps line
// noise from filling the collected text up to its 255 characters.
void dropNoise(std::string& collected, std::string_view start) {
    std::size_t keep = std::min(collected.size(), start.size() - 1);
    collected.erase(0, collected.size() - keep);
}

// The line is silent: block until a byte may have come (the device wakes the
// wait) or the deadline passes, whichever is first.
void waitForByte(Deadline deadline) {
    double remainingMs = deadline - platform::nowMs();
    platform::idle(std::max(1L, static_cast<long>(std::ceil(remainingMs))));
}

// How many more characters the frame being collected needs at least; 1 when
// its length is not fixed.
std::size_t charactersStillToCome(const std::string& collected, std::string_view start, std::string_view end,
                                  int count) {
    if (count < 0 || start.empty() || collected.compare(0, start.size(), start) != 0) return 1;
    const std::size_t whole = start.size() + static_cast<std::size_t>(count) + end.size();
    return whole > collected.size() ? whole - collected.size() : 1;
}

// A frame has begun: its remaining characters cannot all be there before the
// line has carried them, so the wait lets them cross the line and then takes
// them together, instead of waking once per character. Never past the
// deadline.
void waitForRestOfFrame(const SerialPort& port, Deadline deadline, std::size_t characters) {
    const double leftMs = deadline - platform::nowMs();
    const double restMs = static_cast<double>(characters) * static_cast<double>(port.characterUs) / 1000.0;
    platform::pauseUs(static_cast<std::int64_t>(std::min(leftMs, restMs) * 1000.0));
}

}  // namespace

void openPort(SerialPort& port, std::uint16_t basePort, std::uint16_t baud, std::uint8_t parity, bool twoStopBits,
              std::uint8_t irqLine) {
    port.basePort = basePort;
    // A start bit, 8 data bits, the parity bit and the stop bits.
    const int bits = 1 + 8 + (parity == noParity ? 0 : 1) + (twoStopBits ? 2 : 1);
    port.characterUs = baud == 0 ? 0 : bits * 1'000'000LL / baud;
    platform::SerialDevice* device = deviceOf(port);
    if (device) {
        // The platform's line is taken here (a device path that cannot be
        // opened throws its run-time error before the record is touched).
        device->open();
        // A port reopened without closePort must not keep feeding an old ring.
        device->setReceiveHandler({});
        std::uint16_t divisor = baud == 0 ? 0 : static_cast<std::uint16_t>(115200 / baud);
        device->configure(divisor, formatByte(parity, twoStopBits));
    }
    port.readPos.store(1);
    port.writePos.store(1);
    port.irqLine = irqLine;
    if (device) {
        // Clear what the line held before it was opened, as the UART's
        // receive buffer is read twice and dropped.
        std::uint8_t b;
        bool lineError;
        device->receive(b, lineError);
        device->receive(b, lineError);
    }
    setRts(port, false);
    if (irqLine > 0 && irqLine <= 7) {
        // The table entry is in place before the first byte can arrive.
        portByIrqLine[irqLine] = &port;
        port.readPos.store(1);
        port.writePos.store(1);
        if (device) device->setReceiveHandler([irqLine](std::uint8_t b) { serialInterruptHandler(irqLine, b); });
    }
}

void closePort(SerialPort& port) {
    platform::SerialDevice* device = deviceOf(port);
    if (!device) return;
    if (port.irqLine > 0) device->setReceiveHandler({});
    // The UART stays where it is on the PC; a device line is given back, so
    // that the hand-held terminal's port is held only during a transfer.
    device->close();
}

void serialInterruptHandler(std::uint8_t irqLine, std::uint8_t byte) {
    if (irqLine < 1 || irqLine > 7) return;
    SerialPort* port = portByIrqLine[irqLine];
    if (!port) return;
    std::uint16_t w = port->writePos.load(std::memory_order_relaxed);
    std::atomic_ref<std::uint8_t>(port->rxRing[w]).store(byte, std::memory_order_relaxed);
    // Publishing the new write position makes the stored byte visible.
    port->writePos.store(nextSlot(w), std::memory_order_release);
}

std::optional<std::uint8_t> readByte(SerialPort& port) {
    platform::SerialDevice* device = deviceOf(port);
    if (port.irqLine > 0) {
        std::uint16_t r = port.readPos.load(std::memory_order_relaxed);
        if (r == port.writePos.load(std::memory_order_acquire)) {
            // Empty: let the device hand over what has come, then look once
            // more.
            if (device) device->deliverArrivedBytes();
            if (r == port.writePos.load(std::memory_order_acquire)) return std::nullopt;
        }
        std::uint8_t b = std::atomic_ref<std::uint8_t>(port.rxRing[r]).load(std::memory_order_relaxed);
        port.readPos.store(nextSlot(r), std::memory_order_release);
        return b;
    }
    std::uint8_t b = 0;
    bool lineError = false;
    bool received = device && device->receive(b, lineError);
    // A byte that came with an overrun, parity, framing or break condition
    // has been read and is dropped.
    if (!received || lineError) return std::nullopt;
    return b;
}

void flushPort(SerialPort& port) {
    if (port.irqLine > 0) {
        // The handler owns writePos (on a simulated line it runs as bytes
        // arrive); the main line empties the ring by catching up with it,
        // which keeps the queue single-producer, single-consumer. What the
        // device still holds is taken and dropped too.
        port.readPos.store(port.writePos.load(std::memory_order_acquire), std::memory_order_release);
        while (readByte(port)) {
        }
        return;
    }
    port.readPos.store(1);
    port.writePos.store(1);
    // Polled: read until the line has no byte ready. A byte with a line error
    // reads as nothing but is not the end of what is waiting.
    platform::SerialDevice* device = deviceOf(port);
    std::uint8_t b;
    bool lineError;
    while (device && device->receive(b, lineError)) {
    }
}

void sendByte(SerialPort& port, std::uint8_t b) {
    // The device takes the byte at once (it queues it for the line).
    if (platform::SerialDevice* device = deviceOf(port)) device->transmit(b);
}

void sendText(SerialPort& port, std::string_view text) {
    if (platform::SerialDevice* device = deviceOf(port)) device->transmitText(text.data(), text.size());
}

bool dataSetReady(SerialPort& port) { return readDsr(port) == platform::ModemLine::on; }

platform::ModemLine readDsr(SerialPort& port) {
    platform::SerialDevice* device = deviceOf(port);
    return device ? device->dsr() : platform::ModemLine::off;
}

void setRts(SerialPort& port, bool on) {
    if (platform::SerialDevice* device = deviceOf(port)) device->setRts(on);
}

bool matchFrame(std::string& collected, std::string_view start, std::string_view end, int count) {
    const std::size_t n = count > 0 ? static_cast<std::size_t>(count) : 0;
    if (start.empty() && end.empty()) {
        if (count < 0 || collected.size() < n) return false;
        collected.resize(n);
        return true;
    }
    if (end.empty()) {
        std::size_t p = collected.find(start);
        if (p == std::string::npos) {
            dropNoise(collected, start);
            return false;
        }
        collected.erase(0, p);
        if (collected.size() < start.size() + n) return false;
        collected = collected.substr(start.size(), n);
        return true;
    }
    if (start.empty()) {
        if (count < 0) {
            if (collected.size() < end.size()) return false;
            std::size_t p = collected.find(end);
            if (p == std::string::npos) return false;
            collected.resize(p);
            return true;
        }
        if (collected.size() < n + end.size()) return false;
        std::size_t p = collected.find(end, n);
        if (p == std::string::npos) return false;
        collected = collected.substr(p - n, n);
        return true;
    }
    if (count >= 0) {
        for (;;) {
            std::size_t p = collected.find(start);
            if (p == std::string::npos) {
                dropNoise(collected, start);
                return false;
            }
            collected.erase(0, p);
            if (collected.size() < start.size() + n + end.size()) return false;
            if (collected.compare(start.size() + n, end.size(), end) == 0) {
                collected = collected.substr(start.size(), n);
                return true;
            }
            collected.erase(0, start.size());  // a false start: look for the next one
        }
    }
    std::size_t p = collected.find(start);
    if (p == std::string::npos) {
        dropNoise(collected, start);
        return false;
    }
    collected.erase(0, p);
    std::size_t q = collected.find(end, start.size());
    if (q == std::string::npos) return false;
    collected = collected.substr(start.size(), q - start.size());
    return true;
}

Exchange receiveFramed(SerialPort& port, std::int32_t timeoutMs, std::string_view start, std::string_view end,
                  std::int16_t count, std::string& answer) {
    std::string collected;
    Deadline deadline;
    setDeadline(deadline, timeoutMs);

    // The first byte, or the deadline.
    std::optional<std::uint8_t> b;
    for (;;) {
        const bool expired = deadlineExpired(deadline);
        b = readByte(port);
        if (b || expired) break;
        waitForByte(deadline);
    }
    if (!b) return Exchange::timedOut;

    // Collect until a frame matches. The deadline is only consulted when the
    // line is silent, so a continuous stream is read past it.
    bool taken = false;  // characters taken since the last wait
    for (;;) {
        if (b) {
            if (collected.size() < maxCollected) collected.push_back(static_cast<char>(*b));
            if (matchFrame(collected, start, end, count)) {
                answer = collected;
                return Exchange::answered;
            }
            taken = true;
        }
        b = readByte(port);
        if (!b) {
            if (deadlineExpired(deadline)) return Exchange::timedOut;
            const std::size_t rest = charactersStillToCome(collected, start, end, count);
            // Only the ring keeps characters that come while nobody reads; a
            // polled UART holds one.
            if (taken && rest > 1 && port.irqLine > 0 && port.characterUs > 0)
                waitForRestOfFrame(port, deadline, rest);
            else waitForByte(deadline);
            taken = false;
        }
    }
}
