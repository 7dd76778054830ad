// A serial device for the driver's tests: bytes handed in by the test, what
// the driver sent and set recorded.
#pragma once
#include "platform/platform.h"

#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <utility>

struct FakeSerialLine : platform::SerialDevice {
    struct Received {
        std::uint8_t byte;
        bool lineError;
    };
    std::deque<Received> polled;  // what receive() gives, in order
    std::function<void(std::uint8_t)> handler;
    std::string sent;
    std::uint16_t divisor = 0;
    std::uint8_t format = 0;
    int configureCalls = 0;
    bool dsrOn = false;
    bool rtsOn = true;
    int wakeAcks = 0;

    void configure(std::uint16_t d, std::uint8_t f) override {
        divisor = d;
        format = f;
        ++configureCalls;
    }
    bool receive(std::uint8_t& byte, bool& lineError) override {
        if (polled.empty()) return false;
        byte = polled.front().byte;
        lineError = polled.front().lineError;
        polled.pop_front();
        return true;
    }
    void transmit(std::uint8_t byte) override { sent.push_back(static_cast<char>(byte)); }
    platform::ModemLine dsr() override { return dsrOn ? platform::ModemLine::on : platform::ModemLine::off; }
    void setRts(bool on) override { rtsOn = on; }
    void setReceiveHandler(std::function<void(std::uint8_t)> h) override { handler = std::move(h); }
    void deliverArrivedBytes() override { ++wakeAcks; }

    // The interrupt side: bytes arriving on the line now.
    void arrive(const std::string& bytes) {
        for (char c : bytes) handler(static_cast<std::uint8_t>(c));
    }
};
