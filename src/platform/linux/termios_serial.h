// A serial line on a tty device path (a COM port, a USB adapter or a
// pseudo-terminal), as the platform's serial device. The line's descriptor
// wakes the program's blocking waits. In interrupt mode what came is handed
// to the driver's handler whenever a wait wakes on it or the driver finds its
// ring empty: the kernel holds the bytes in between, as the UART's buffer
// would, and the program wakes once for the bytes of a burst instead of once
// per byte (no thread of its own).
#pragma once
#include "platform/platform.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace platform {

// The line discipline marks bytes that came with a parity or framing error
// as 0xFF 0x00 c (a break as 0xFF 0x00 0x00) and doubles a real 0xFF.
struct MarkedInputDecoder {
    int state = 0;
    // One byte from the line discipline; true when it completes a received
    // byte (byte and lineError set).
    bool feed(std::uint8_t in, std::uint8_t& byte, bool& lineError);
};

class TermiosSerial : public SerialDevice {
public:
    // A line at path, closed until open().
    explicit TermiosSerial(std::string path);
    ~TermiosSerial() override;
    TermiosSerial(const TermiosSerial&) = delete;
    TermiosSerial& operator=(const TermiosSerial&) = delete;

    // Opens the tty raw, CLOCAL and CREAD, at the line settings last
    // configured (9600 8N1 at first); throws RunTimeError ("open", path)
    // when the path cannot be opened or is no terminal. Open already: nothing.
    void open() override;
    // Closes the descriptor; a closed line is silent and drops what is sent.
    void close() override;
    // Opens the device now, while the program still may (before it gives up
    // its privileges), and keeps the descriptor for every later open(); a
    // close() keeps it too. False when it cannot be opened now: open() tries
    // again then, as whoever the program is by that time.
    bool hold();
    std::string name() const override { return path_; }
    bool isOpen() const { return fd_ >= 0; }
    void configure(std::uint16_t divisor, std::uint8_t format) override;
    bool receive(std::uint8_t& byte, bool& lineError) override;
    void transmit(std::uint8_t byte) override;
    void transmitText(const char* bytes, std::size_t count) override;
    void transmitInLastHandler(const char* bytes, std::size_t count) override;
    // A line without modem-control signals (a pseudo-terminal, some USB
    // adapters) reads as unreadable.
    ModemLine dsr() override;
    void setRts(bool on) override;
    void setReceiveHandler(std::function<void(std::uint8_t)> handler) override;
    void deliverArrivedBytes() override;

    int descriptor() const { return fd_; }
    const std::string& path() const { return path_; }

private:
    void applyLineSettings();
    void watchLine();
    void forgetReceived();  // what was read and not yet handed on, and the decoders' state
    void lineHungUp();

    int fd_ = -1;
    bool held_ = false;
    int heldFd_ = -1;  // held while the line is closed
    std::string path_;
    std::uint16_t divisor_ = 12;
    std::uint8_t format_ = 0x03;
    std::function<void(std::uint8_t)> handler_;
    MarkedInputDecoder interruptDecoder_;
    MarkedInputDecoder polledDecoder_;
    std::vector<std::uint8_t> pending_;  // read from the line, not yet decoded (polled mode)
    std::size_t pendingPos_ = 0;
};

// Opens the tty at path, raw, 9600 8N1, CLOCAL and CREAD. Throws RunTimeError
// ("open", path) when the path cannot be opened or is no terminal.
std::unique_ptr<SerialDevice> openTermiosLine(const std::string& path);
// The same line, left closed until the driver's openPort opens it (the
// hand-held terminal's line is opened for each transfer).
std::unique_ptr<SerialDevice> termiosLineAt(const std::string& path);

}  // namespace platform
