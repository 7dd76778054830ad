// A simulated serial line seen from the program's side: the UART's receive
// register and transmit shift register, with every byte taking the time a
// 9600-baud 8N1 line needs (10 bits, about 1.04 ms).
//
// The device at the other end (a module, the hand-held terminal) is plugged in
// with setPeer: it is handed each byte the program sent at the moment the
// byte's stop bit has arrived, and answers through sendFromDevice, which
// queues bytes that reach the program one after the other at line pace.
//
// Reception: in polled mode receive() gives the byte in the receive register;
// a byte that arrives before the previous one was taken overwrites it and
// comes with lineError (an overrun). In interrupt mode every byte is handed to
// the receive handler at its due time, from advanceTo (on the caller's thread).
#pragma once
#include "platform/platform.h"

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <string>

namespace sim {

class SimSerialLine : public platform::SerialDevice, public platform::TimeSource {
public:
    // The device's side: a byte the program sent reached it at atUs.
    using PeerByte = std::function<void(std::uint8_t byte, std::int64_t atUs)>;

    SimSerialLine() = default;
    void setPeer(PeerByte peer) { peer_ = std::move(peer); }
    // The device's side of the last handler of a fatal signal: handed the
    // bytes at once, from the handler (so a plain function, no allocation).
    using LastPeer = void (*)(void* device, const char* bytes, std::size_t count);
    void setLastPeer(LastPeer peer, void* device) {
        lastPeer_ = peer;
        lastDevice_ = device;
    }
    // DSR asked of the device each time; without a source DSR is on.
    void setDsrSource(std::function<bool()> source) { dsrSource_ = std::move(source); }

    // Queues bytes from the device; the first starts no earlier than startUs,
    // each later one no earlier than the end of the one before.
    void sendFromDevice(const std::string& bytes, std::int64_t startUs);
    // The device stops sending: its bytes not yet begun on the line are
    // dropped (the one on the wire still arrives).
    void cancelFromDevice();
    // Time one byte takes on the line at the configured speed.
    std::int64_t byteUs() const { return byteUs_; }
    // Every byte the program sent, in order (what a line monitor would show).
    const std::string& sentByProgram() const { return sentLog_; }
    void clearSentLog() { sentLog_.clear(); }

    // platform::SerialDevice
    void configure(std::uint16_t divisor, std::uint8_t format) override;
    bool receive(std::uint8_t& byte, bool& lineError) override;
    void transmit(std::uint8_t byte) override;
    platform::ModemLine dsr() override {
        return !dsrSource_ || dsrSource_() ? platform::ModemLine::on : platform::ModemLine::off;
    }
    void setRts(bool) override {}  // the modules and the terminal ignore RTS
    void setReceiveHandler(std::function<void(std::uint8_t)> handler) override { handler_ = std::move(handler); }
    void transmitInLastHandler(const char* bytes, std::size_t count) override {
        if (lastPeer_) lastPeer_(lastDevice_, bytes, count);
    }

    // platform::TimeSource
    std::int64_t nextEventUs(std::int64_t nowUs) override;
    void advanceTo(std::int64_t us) override;
    std::int64_t nextWakeUs(std::int64_t nowUs) override;

private:
    struct Timed {
        std::uint8_t byte;
        std::int64_t dueUs;
    };
    bool matchesDevice() const { return divisor_ == 12 && format_ == 0x03; }
    PeerByte peer_;
    LastPeer lastPeer_ = nullptr;
    void* lastDevice_ = nullptr;
    std::function<void(std::uint8_t)> handler_;
    std::function<bool()> dsrSource_;
    std::deque<Timed> toDevice_, toProgram_;
    std::int64_t nowUs_ = 0;
    std::int64_t txFreeUs_ = 0, rxFreeUs_ = 0;
    std::int64_t byteUs_ = 1042;
    std::uint16_t divisor_ = 12;
    std::uint8_t format_ = 0x03;
    bool rbrFull_ = false, rbrError_ = false;
    std::uint8_t rbr_ = 0;
    std::string sentLog_;
};

}  // namespace sim
