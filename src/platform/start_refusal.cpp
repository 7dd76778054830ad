/*
 * Reads whole files and tells beforehand whether a file could be written. Both report through
 * their results, not by throwing, and the second only asks the system about the path and its
 * folder.
 */
#include "platform/start_refusal.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace platform {

bool readTextFile(const std::string& path, std::string& text) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    text.clear();
    char buffer[4096];
    for (;;) {
        ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            // close may change errno, which the caller is to read.
            int code = errno;
            ::close(fd);
            errno = code;
            return false;
        }
        if (n == 0) break;
        text.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(fd);
    return true;
}

std::string fileCannotBeMade(const std::string& path) {
    if (path.empty()) return "no file named";
    struct stat st {};
    // The file is written without following a link at its name.
    if (::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) return "is a symbolic link";
    if (::stat(path.c_str(), &st) == 0) {
        if (S_ISDIR(st.st_mode)) return "is a folder";
        if (::access(path.c_str(), W_OK) != 0) return std::strerror(errno);
        return {};
    }
    // Only a missing path goes on to the folder check.
    if (errno != ENOENT) return std::strerror(errno);
    std::size_t slash = path.find_last_of('/');
    // "out/a.txt" gives "out", "/a.txt" gives "/" and "a.txt" gives ".".
    std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
    if (::stat(folder.c_str(), &st) != 0) return "no folder " + folder;
    if (!S_ISDIR(st.st_mode)) return folder + " is not a folder";
    // Making an entry in a folder takes search permission as well as write; access judges both by
    // the real user id, not the effective one.
    if (::access(folder.c_str(), W_OK | X_OK) != 0) return "cannot write in " + folder + ": " + std::strerror(errno);
    return {};
}

}  // namespace platform
