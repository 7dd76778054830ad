/*
 * A silent trial ioctl at construction picks the route: consoleFd_ stays open only if it succeeds,
 * and later calls go by it.
 */
#include "platform/linux/terminal_speaker.h"

#include <fcntl.h>
#include <linux/kd.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace platform {

namespace {
constexpr long pitClock = 1193180;
}

TerminalSpeaker::TerminalSpeaker(ConsoleFrontEnd* frontEnd) : frontEnd_(frontEnd) {
    int fd = ::open("/dev/console", O_WRONLY | O_NOCTTY | O_CLOEXEC);
    if (fd >= 0 && ::ioctl(fd, KIOCSOUND, 0) == 0) {
        consoleFd_ = fd;
    } else if (fd >= 0) {
        ::close(fd);
    }
}

TerminalSpeaker::~TerminalSpeaker() {
    // A console tone would outlast the descriptor, so it is stopped first.
    off();
    if (consoleFd_ >= 0) ::close(consoleFd_);
}

void TerminalSpeaker::tone(int hz) {
    // The ioctl takes a period in clock ticks, so 1000 Hz gives 1193; the hz test also prevents
    // division by zero.
    if (consoleFd_ >= 0 && hz > 0) {
        ::ioctl(consoleFd_, KIOCSOUND, static_cast<int>(pitClock / hz));
    } else if (frontEnd_) {
        frontEnd_->bell();
    }
}

void TerminalSpeaker::off() {
    if (consoleFd_ >= 0) ::ioctl(consoleFd_, KIOCSOUND, 0);
}

}  // namespace platform
