// Port I/O through /dev/port: a byte read or written at the offset of the
// I/O port (needs root or the capability for raw I/O).
#pragma once
#include "platform/platform.h"

#include <memory>
#include <string>
#include <utility>

namespace platform {

class DevPort : public PortIoDevice {
public:
    DevPort(int fd, std::string path) : fd_(fd), path_(std::move(path)) {}
    ~DevPort() override;
    DevPort(const DevPort&) = delete;
    DevPort& operator=(const DevPort&) = delete;
    std::uint8_t inb(std::uint16_t port) override;
    void outb(std::uint16_t port, std::uint8_t value) override;

private:
    int fd_;
    std::string path_;
};

// Throws RunTimeError ("open", path) when the device cannot be opened.
std::unique_ptr<PortIoDevice> openDevPort(const std::string& path);

}  // namespace platform
