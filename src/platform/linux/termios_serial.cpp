#include "platform/linux/termios_serial.h"

#include "platform/runtime_error.h"

#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>
#include <utility>

namespace platform {

namespace {

struct BaudRate {
    unsigned baud;
    speed_t speed;
};
constexpr BaudRate baudRates[] = {
    {50, B50},     {75, B75},     {110, B110},   {150, B150},     {200, B200},     {300, B300},
    {600, B600},   {1200, B1200}, {1800, B1800}, {2400, B2400},   {4800, B4800},   {9600, B9600},
    {19200, B19200}, {38400, B38400}, {57600, B57600}, {115200, B115200},
};

// How long bytes to send may wait for room in the line's output queue.
constexpr int transmitWaitMs = 1000;

}  // namespace

bool MarkedInputDecoder::feed(std::uint8_t in, std::uint8_t& byte, bool& lineError) {
    switch (state) {
    case 0:
        if (in == 0xFF) {
            state = 1;
            return false;
        }
        byte = in;
        lineError = false;
        return true;
    case 1:
        if (in == 0x00) {
            state = 2;
            return false;
        }
        state = 0;
        byte = in;  // 0xFF 0xFF is a real 0xFF
        lineError = false;
        return true;
    default:
        state = 0;
        byte = in;
        lineError = true;
        return true;
    }
}

static bool baudSpeed(std::uint16_t divisor, speed_t& speed) {
    if (divisor == 0) return false;
    for (const BaudRate& b : baudRates)
        if (b.baud == 115200u / divisor) {
            speed = b.speed;
            return true;
        }
    return false;
}

TermiosSerial::TermiosSerial(std::string path) : path_(std::move(path)) {}

TermiosSerial::~TermiosSerial() {
    close();
    if (heldFd_ >= 0) ::close(heldFd_);
}

bool TermiosSerial::hold() {
    held_ = true;
    if (fd_ < 0 && heldFd_ < 0) heldFd_ = ::open(path_.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    return fd_ >= 0 || heldFd_ >= 0;
}

void TermiosSerial::open() {
    if (fd_ >= 0) return;
    int fd = heldFd_ >= 0 ? heldFd_ : ::open(path_.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    heldFd_ = -1;
    if (fd < 0) failIo("open", path_);
    if (held_) ::tcflush(fd, TCIFLUSH);  // what came while the line was closed
    termios t{};
    if (::tcgetattr(fd, &t) != 0) {
        int code = errno;
        ::close(fd);
        errno = code;
        failIo("open", path_);
    }
    fd_ = fd;
    try {
        applyLineSettings();
    } catch (...) {
        ::close(fd_);
        fd_ = -1;
        throw;
    }
    forgetReceived();
    watchLine();  // polled mode until a handler is set
}

void TermiosSerial::close() {
    if (fd_ < 0) return;
    handler_ = {};
    removeInputFd(fd_);
    if (held_) heldFd_ = fd_;
    else ::close(fd_);
    fd_ = -1;
}

void TermiosSerial::configure(std::uint16_t divisor, std::uint8_t format) {
    speed_t speed = 0;
    if (!baudSpeed(divisor, speed)) {
        errno = EINVAL;
        failIo("open", path_);
    }
    divisor_ = divisor;
    format_ = format;
    if (fd_ >= 0) applyLineSettings();
}

void TermiosSerial::applyLineSettings() {
    speed_t speed = 0;
    (void)baudSpeed(divisor_, speed);
    const std::uint8_t format = format_;
    termios t{};
    if (::tcgetattr(fd_, &t) != 0) failIo("open", path_);
    ::cfmakeraw(&t);
    t.c_cflag &= ~static_cast<tcflag_t>(CSIZE | CSTOPB | PARENB | PARODD | CRTSCTS);
#ifdef CMSPAR
    t.c_cflag &= ~static_cast<tcflag_t>(CMSPAR);
#endif
    static constexpr tcflag_t wordSizes[] = {CS5, CS6, CS7, CS8};
    t.c_cflag |= wordSizes[format & 0x03] | CLOCAL | CREAD;
    if (format & 0x04) t.c_cflag |= CSTOPB;
    // Errors are marked in the input (see MarkedInputDecoder); parity is
    // checked only when the format enables it.
    t.c_iflag &= ~static_cast<tcflag_t>(IGNPAR | IGNBRK | BRKINT | INPCK | ISTRIP);
    t.c_iflag |= PARMRK;
    if (format & 0x08) {
        t.c_cflag |= PARENB;
        t.c_iflag |= INPCK;
        if ((format & 0x10) == 0) t.c_cflag |= PARODD;
#ifdef CMSPAR
        if (format & 0x20) t.c_cflag |= CMSPAR;
#endif
    }
    t.c_cc[VMIN] = 1;
    t.c_cc[VTIME] = 0;
    if (::cfsetispeed(&t, speed) != 0 || ::cfsetospeed(&t, speed) != 0) failIo("open", path_);
    if (::tcsetattr(fd_, TCSANOW, &t) != 0) failIo("open", path_);
}

bool TermiosSerial::receive(std::uint8_t& byte, bool& lineError) {
    if (fd_ < 0) return false;
    for (;;) {
        while (pendingPos_ < pending_.size()) {
            if (polledDecoder_.feed(pending_[pendingPos_++], byte, lineError)) return true;
        }
        pending_.clear();
        pendingPos_ = 0;
        std::uint8_t chunk[64];
        ssize_t n = ::read(fd_, chunk, sizeof chunk);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && errno == EAGAIN) return false;
        if (n <= 0) {
            lineHungUp();
            return false;
        }
        pending_.assign(chunk, chunk + n);
    }
}

// Writes the bytes in order, waiting up to transmitWaitMs for room in the
// line's output queue; what finds no room, or a line that is gone, is lost
// (the exchange then times out like a silent module). Async-signal-safe.
static void writeAll(int fd, const char* bytes, std::size_t count) {
    while (count > 0) {
        const ssize_t n = ::write(fd, bytes, count);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && errno == EAGAIN) {
            pollfd p{fd, POLLOUT, 0};
            if (::poll(&p, 1, transmitWaitMs) > 0 && (p.revents & POLLOUT)) continue;
        }
        if (n <= 0) return;
        bytes += n;
        count -= static_cast<std::size_t>(n);
    }
}

void TermiosSerial::transmit(std::uint8_t byte) {
    if (fd_ >= 0) writeAll(fd_, reinterpret_cast<const char*>(&byte), 1);
}

void TermiosSerial::transmitText(const char* bytes, std::size_t count) {
    if (fd_ >= 0) writeAll(fd_, bytes, count);
}

void TermiosSerial::transmitInLastHandler(const char* bytes, std::size_t count) {
    writeAll(fd_, bytes, count);
    (void)::tcdrain(fd_);  // on the wire before the program dies
}

ModemLine TermiosSerial::dsr() {
    if (fd_ < 0) return ModemLine::off;
    int status = 0;
    if (::ioctl(fd_, TIOCMGET, &status) != 0)
        return errno == ENOTTY || errno == EINVAL ? ModemLine::unreadable : ModemLine::off;
    return (status & TIOCM_DSR) != 0 ? ModemLine::on : ModemLine::off;
}

void TermiosSerial::setRts(bool on) {
    if (fd_ < 0) return;
    int bits = TIOCM_RTS;
    (void)::ioctl(fd_, on ? TIOCMBIS : TIOCMBIC, &bits);  // a line without modem control ignores it
}

void TermiosSerial::setReceiveHandler(std::function<void(std::uint8_t)> handler) {
    handler_ = std::move(handler);
    forgetReceived();
    if (fd_ >= 0) watchLine();
}

void TermiosSerial::forgetReceived() {
    pending_.clear();
    pendingPos_ = 0;
    polledDecoder_ = {};
    interruptDecoder_ = {};
}

// The line's descriptor wakes the waits either way; in interrupt mode a wait
// it wakes hands what came to the handler at once.
void TermiosSerial::watchLine() {
    removeInputFd(fd_);
    if (handler_) addInputService(fd_, [this] { deliverArrivedBytes(); });
    else addInputFd(fd_);
}

// The other side of a pseudo-terminal closed, or an adapter was unplugged:
// the descriptor now reads as ready for ever and must no longer wake the
// waits. The line reads as silent.
void TermiosSerial::lineHungUp() { removeInputFd(fd_); }

void TermiosSerial::deliverArrivedBytes() {
    if (fd_ < 0 || !handler_) return;
    for (;;) {
        std::uint8_t chunk[256];
        const ssize_t n = ::read(fd_, chunk, sizeof chunk);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && errno == EAGAIN) return;
        if (n <= 0) {
            lineHungUp();
            return;
        }
        // Line errors are not examined in interrupt mode: every byte goes
        // into the ring.
        for (ssize_t i = 0; i < n; ++i) {
            std::uint8_t byte = 0;
            bool lineError = false;
            if (interruptDecoder_.feed(chunk[i], byte, lineError)) handler_(byte);
        }
        if (static_cast<std::size_t>(n) < sizeof chunk) return;
    }
}

std::unique_ptr<SerialDevice> openTermiosLine(const std::string& path) {
    auto line = std::make_unique<TermiosSerial>(path);
    line->open();  // 9600 8N1 until the driver opens the port
    return line;
}

std::unique_ptr<SerialDevice> termiosLineAt(const std::string& path) { return std::make_unique<TermiosSerial>(path); }

}  // namespace platform
