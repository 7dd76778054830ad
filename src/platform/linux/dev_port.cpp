#include "platform/linux/dev_port.h"

#include "platform/bench_folder.h"
#include "platform/runtime_error.h"

#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <cerrno>
#include <cstring>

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

namespace {
bool sameFile(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

// "" when the open file may take the board's writes: the port device, or a
// plain file of the bench folder that belongs to the user who started the
// program (a stand-in for the board in tests and measurements). Anything
// else would let whoever starts a privileged program write the board's
// bytes into a file he may not write himself.
std::string notAPortDevice(int fd, const std::string& path) {
    struct stat st {};
    if (::fstat(fd, &st) != 0) return std::strerror(errno);
    if (S_ISCHR(st.st_mode) && st.st_rdev == ::makedev(1, 4)) return {};
    const std::string what = "neither the port device /dev/port nor a file of the bench folder";
    if (!S_ISREG(st.st_mode)) return what;
    FolderOf folder(path);
    if (!folder.opened()) return what;
    auto folderStat = [](int folderFd, struct stat& out) {
        return folderFd == AT_FDCWD ? ::stat(".", &out) : ::fstat(folderFd, &out);
    };
    struct stat in {}, bench {};
    if (folderStat(folder.fd(), in) != 0 || folderStat(benchFolder(), bench) != 0 || !sameFile(in, bench)) return what;
    if (st.st_nlink != 1) return "a file of more than one name";
    if (st.st_uid != ::getuid()) return "a file of another user (uid " + std::to_string(st.st_uid) + ")";
    return {};
}
}  // namespace

std::unique_ptr<PortIoDevice> openDevPort(const std::string& path) {
    int fd = ::open(path.c_str(), O_RDWR | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) failIo("open", path);
    if (const std::string why = notAPortDevice(fd, path); !why.empty()) {
        ::close(fd);
        throw RunTimeError{EACCES, "open", path, why};
    }
    return std::make_unique<DevPort>(fd, path);
}

}  // namespace platform
