#include "platform/linux/dev_port.h"

#include "platform/runtime_error.h"

#include <fcntl.h>
#include <unistd.h>

namespace platform {

DevPort::~DevPort() { ::close(fd_); }

std::uint8_t DevPort::inb(std::uint16_t port) {
    std::uint8_t value = 0;
    if (::pread(fd_, &value, 1, port) != 1) failIo("read", path_);
    return value;
}

void DevPort::outb(std::uint16_t port, std::uint8_t value) {
    if (::pwrite(fd_, &value, 1, port) != 1) failIo("write", path_);
}

std::unique_ptr<PortIoDevice> openDevPort(const std::string& path) {
    int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
    if (fd < 0) failIo("open", path);
    return std::make_unique<DevPort>(fd, path);
}

}  // namespace platform
