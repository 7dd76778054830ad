/*
 * Opens, creates and replaces files relative to one folder descriptor held for the whole process.
 * The path-taking openers first split the path with FolderOf, which checks a linked folder through
 * followOwnLinks, and then open the last part without following a link. New content goes through
 * createTemporary and placeFile, with writing over the old file as the fallback. Failures travel
 * as -1 with the reason in errno, so each clean-up step has to preserve errno; the stream
 * functions only wrap the resulting descriptors.
 */
#include "platform/bench_folder.h"

#include "platform/runtime_error.h"

#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace platform {

namespace {
int benchFolderFd = -1;

// close may change errno, so the code of the first failure is saved around it. The constant -1
// lets a caller clean up and fail in one return statement.
int keepErrno(int fd) {
    const int code = errno;
    if (fd >= 0) ::close(fd);
    errno = code;
    return -1;
}

bool ownOrRoot(uid_t owner) { return owner == 0 || owner == ::geteuid(); }
}  // namespace

void openBenchFolder() {
    const int fd = ::open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) failIo("open", ".");
    // The old descriptor is closed only once the new one is open, so a failed reopening leaves the
    // earlier folder in use.
    if (benchFolderFd >= 0) ::close(benchFolderFd);
    benchFolderFd = fd;
}

// AT_FDCWD is itself negative, which is why FolderOf reports success by its error code and not by
// the sign of its descriptor.
int benchFolder() { return benchFolderFd >= 0 ? benchFolderFd : AT_FDCWD; }

FolderOf::FolderOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) {
        // This descriptor is borrowed: owned_ stays false, so the destructor leaves the shared
        // bench folder open.
        fd_ = benchFolder();
        name_ = path;
        return;
    }
    name_ = path.substr(slash + 1);
    // "TESTS/A.TXT" gives the folder "TESTS" and the name "A.TXT"; for "/A.TXT" the part before
    // the slash would be empty, so the root is named outright.
    const std::string folder = slash == 0 ? "/" : path.substr(0, slash);
    // A folder that is a link (TESTS, in a bench folder a group shares) is
    // followed on the same terms as a settings file that is one.
    std::string target;
    if (!followOwnLinks(folder, target).empty()) {
        error_ = EACCES;
        return;
    }
    fd_ = ::openat(benchFolder(), folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // opened() tests for 0, so a failure must leave some other code here.
    if (fd_ < 0) error_ = errno != 0 ? errno : EIO;
    owned_ = fd_ >= 0;
}

FolderOf::~FolderOf() {
    if (owned_) ::close(fd_);
}

void FolderOf::sync() const {
    // AT_FDCWD is no real descriptor and cannot be synced, so the current directory is opened for
    // the purpose.
    if (fd_ == AT_FDCWD) {
        const int fd = ::open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd >= 0) {
            ::fsync(fd);
            ::close(fd);
        }
    } else if (fd_ >= 0) {
        ::fsync(fd_);
    }
}

int createTemporary(int folder, const std::string& stem, std::string& name) {
    static constexpr char letters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    for (int attempt = 0; attempt < 100; ++attempt) {
        unsigned char random[6];
        if (::getrandom(random, sizeof random, 0) != static_cast<ssize_t>(sizeof random)) {
            // An interrupted call uses up one of the 100 attempts, as a name already taken does.
            if (errno == EINTR) continue;
            return -1;
        }
        name = stem + "-";
        // The array's size counts its closing null, so one is subtracted to keep the index on the
        // 62 letters and digits.
        for (unsigned char r : random) name += letters[r % (sizeof letters - 1)];
        name += ".TMP";
        const int fd = ::openat(folder, name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (fd >= 0 || errno != EEXIST) return fd;
    }
    errno = EEXIST;
    return -1;
}

int placeFile(int folder, const std::string& temporary, const std::string& name, Placing placing) {
    if (placing == Placing::replace) return ::renameat(folder, temporary.c_str(), folder, name.c_str());
    if (::renameat2(folder, temporary.c_str(), folder, name.c_str(), RENAME_NOREPLACE) == 0) return 0;
    // Only these two codes mean that the exclusive rename is not supported; EEXIST, for one, has
    // to reach the caller as it is.
    if (errno != EINVAL && errno != ENOSYS) return -1;
    // A file system without the exclusive rename: a second name that cannot
    // replace anything, then the temporary name removed.
    if (::linkat(folder, temporary.c_str(), folder, name.c_str(), 0) != 0) return -1;
    ::unlinkat(folder, temporary.c_str(), 0);
    return 0;
}

int openPlainFileForWriting(int folder, const std::string& name) {
    // O_NONBLOCK keeps the open from waiting on a pipe without a reader. Truncation is left to the
    // caller, so a file refused below keeps its content.
    const int fd = ::openat(folder, name.c_str(), O_WRONLY | O_NOFOLLOW | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return -1;
    struct stat st {};
    if (::fstat(fd, &st) != 0) return keepErrno(fd);
    // The checks look at the opened descriptor, not at the name, which could meanwhile lead to
    // another file.
    if (!S_ISREG(st.st_mode) || st.st_nlink != 1) {
        ::close(fd);
        errno = S_ISDIR(st.st_mode) ? EISDIR : S_ISREG(st.st_mode) ? EMLINK : EINVAL;
        return -1;
    }
    // The flag served only the opening; later writes are to block normally.
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) return keepErrno(fd);
    return fd;
}

int createFileInPlace(const std::string& path) {
    FolderOf folder(path);
    if (!folder.opened()) {
        errno = folder.error();
        return -1;
    }
    // A device or a pipe at the name (never a link to one) is written as it
    // is: only a plain file or a link is replaced.
    struct stat st {};
    if (::fstatat(folder.fd(), folder.name().c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && !S_ISREG(st.st_mode) &&
        !S_ISLNK(st.st_mode)) {
        if (S_ISDIR(st.st_mode)) {
            errno = EISDIR;
            return -1;
        }
        return ::openat(folder.fd(), folder.name().c_str(), O_WRONLY | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC);
    }
    std::string temporary;
    const int fd = createTemporary(folder.fd(), folder.name(), temporary);
    if (fd < 0) {
        // A shared folder the operator may not make files in, whose files he may write.
        if (errno != EACCES && errno != EPERM) return -1;
        const int code = errno;
        const int old = openPlainFileForWriting(folder.fd(), folder.name());
        if (old < 0) {
            // With no old file to fall back on, the useful reason is why the new one could not be
            // made.
            if (errno == ENOENT) errno = code;
            return -1;
        }
        if (::ftruncate(old, 0) != 0) return keepErrno(old);
        return old;
    }
    // The descriptor stays with the file through the rename, so the caller goes on writing to what
    // now bears the final name.
    if (placeFile(folder.fd(), temporary, folder.name(), Placing::replace) != 0) {
        const int code = errno;
        ::unlinkat(folder.fd(), temporary.c_str(), 0);
        ::close(fd);
        errno = code;
        return -1;
    }
    return fd;
}

namespace {
std::FILE* streamOf(int fd, const char* mode) {
    if (fd < 0) return nullptr;
    std::FILE* f = ::fdopen(fd, mode);
    // A failed fdopen leaves the descriptor open, so it is closed here; after success, fclose on
    // the stream closes it.
    if (!f) keepErrno(fd);
    return f;
}
}  // namespace

std::FILE* createStreamInPlace(const std::string& path) { return streamOf(createFileInPlace(path), "wb"); }

int openOutputFile(const std::string& path, bool append) {
    FolderOf folder(path);
    if (!folder.opened()) {
        errno = folder.error();
        return -1;
    }
    const int flags = O_WRONLY | O_CREAT | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC | (append ? O_APPEND : 0);
    // O_TRUNC is left out on purpose: a plain file is emptied only after its link count has been
    // checked, so a refused one loses nothing.
    const int fd = ::openat(folder.fd(), folder.name().c_str(), flags, 0666);
    if (fd < 0) return -1;
    struct stat st {};
    if (::fstat(fd, &st) != 0) return keepErrno(fd);
    if (S_ISREG(st.st_mode)) {
        if (st.st_nlink != 1) {
            ::close(fd);
            errno = EMLINK;
            return -1;
        }
        if (!append && ::ftruncate(fd, 0) != 0) return keepErrno(fd);
    }
    return fd;
}

std::FILE* openOutputStream(const std::string& path, bool append) {
    return streamOf(openOutputFile(path, append), append ? "ab" : "wb");
}

std::FILE* openStreamForReading(const std::string& path) { return streamOf(openForReading(path), "rb"); }

int openForReading(const std::string& path) {
    FolderOf folder(path);
    if (!folder.opened()) {
        errno = folder.error();
        return -1;
    }
    return ::openat(folder.fd(), folder.name().c_str(), O_RDONLY | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC);
}

std::string followOwnLinks(const std::string& path, std::string& target) {
    target = path;
    for (int hops = 0; hops < 40; ++hops) {
        struct stat st {};
        if (::fstatat(benchFolder(), target.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return {};  // met when opened
        if (!S_ISLNK(st.st_mode)) {
            // The owner of the final file matters only when a link led there; a path that is no
            // link passes at hop 0 whoever owns it.
            if (hops > 0 && !ownOrRoot(st.st_uid))
                return "a symbolic link to a file of another user (uid " + std::to_string(st.st_uid) + ")";
            return {};
        }
        if (!ownOrRoot(st.st_uid))
            return "a symbolic link of another user (uid " + std::to_string(st.st_uid) + ")";
        // Some file systems report a link's size as 0, hence the 255. readlinkat adds no closing
        // null, so the string is cut to the length returned.
        std::string next(static_cast<std::size_t>(st.st_size > 0 ? st.st_size : 255) + 1, '\0');
        const ssize_t n = ::readlinkat(benchFolder(), target.c_str(), next.data(), next.size());
        if (n < 0) return std::strerror(errno);
        next.resize(static_cast<std::size_t>(n));
        const std::size_t slash = target.rfind('/');
        // A relative link counts from the folder holding it: "TESTS/A" pointing to "B" becomes
        // "TESTS/B", while "/B" replaces the whole path.
        target = next[0] == '/' || slash == std::string::npos ? next : target.substr(0, slash + 1) + next;
    }
    // Forty links without reaching a file, as in a loop, end here.
    return std::strerror(ELOOP);
}

std::string folderUnsafeForRoot(const std::string& folder) {
    struct stat st {};
    if (::stat(folder.c_str(), &st) != 0) return {};
    // Mode 0755 passes; 0775 has the group's write bit and is named in the answer as "(mode
    // 0775)".
    if ((st.st_mode & (S_IWGRP | S_IWOTH)) == 0) return {};
    char mode[8];
    std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(st.st_mode & 07777));
    return std::string("group or others may write in it (mode ") + mode + ")";
}

}  // namespace platform
