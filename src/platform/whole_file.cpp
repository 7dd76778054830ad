#include "platform/whole_file.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {
int failed(int fd, const std::string& path) {
    const int code = errno != 0 ? errno : EIO;
    if (fd >= 0) ::close(fd);
    ::unlink(path.c_str());
    return code;
}
}  // namespace

int writeWholeFile(const std::string& path, const std::string& content, FileCreation creation) {
    const int flags = O_WRONLY | O_CREAT | O_CLOEXEC | (creation == FileCreation::mustBeNew ? O_EXCL : O_TRUNC);
    errno = 0;
    const int fd = ::open(path.c_str(), flags, 0666);  // the installation's mode by the mask
    if (fd < 0) return errno != 0 ? errno : EIO;
    std::size_t done = 0;
    while (done < content.size()) {
        const ssize_t n = ::write(fd, content.data() + done, content.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            if (n == 0) errno = EIO;
            return failed(fd, path);
        }
        done += static_cast<std::size_t>(n);
    }
    if (::fsync(fd) != 0 && errno != EINVAL && errno != EROFS) return failed(fd, path);
    if (::close(fd) != 0) return failed(-1, path);
    return 0;
}

bool fileExists(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0;
}

std::string systemReason(int code) { return std::strerror(code); }

}  // namespace platform
