#include "platform/whole_file.h"

#include "platform/bench_folder.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {
int writeAndSync(int fd, const std::string& content) {
    std::size_t done = 0;
    while (done < content.size()) {
        const ssize_t n = ::write(fd, content.data() + done, content.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return n == 0 ? EIO : errno;
        done += static_cast<std::size_t>(n);
    }
    if (::fsync(fd) != 0 && errno != EINVAL && errno != EROFS) return errno;
    return 0;
}

// Where no new file can be made in the folder (a shared folder whose files
// the operator may write but not add to), an old plain file is written over.
int writeOverOldFile(const FolderOf& folder, const std::string& content, int createError) {
    const int fd = openPlainFileForWriting(folder.fd(), folder.name());
    if (fd < 0) return errno == ENOENT ? createError : errno;
    int error = ::ftruncate(fd, 0) == 0 ? writeAndSync(fd, content) : errno;
    if (::close(fd) != 0 && error == 0) error = errno != 0 ? errno : EIO;
    return error;
}
}  // namespace

int writeWholeFile(const std::string& path, const std::string& content, FileCreation creation) {
    FolderOf folder(path);
    if (!folder.opened()) return folder.error();
    // The content goes to a new file of an unpredictable name, made without
    // following links, and only the whole file is renamed into place: a link
    // planted at the name is replaced, never written through, and a failure
    // leaves the old file as it was.
    std::string temporary;
    errno = 0;
    const int fd = createTemporary(folder.fd(), folder.name(), temporary);
    if (fd < 0) {
        const int code = errno != 0 ? errno : EIO;
        if (creation == FileCreation::replace && (code == EACCES || code == EPERM))
            return writeOverOldFile(folder, content, code);
        return code;
    }
    int error = writeAndSync(fd, content);
    if (::close(fd) != 0 && error == 0) error = errno != 0 ? errno : EIO;
    if (error == 0) {
        const Placing placing = creation == FileCreation::mustBeNew ? Placing::mustBeNew : Placing::replace;
        if (placeFile(folder.fd(), temporary, folder.name(), placing) == 0) {
            folder.sync();
            return 0;
        }
        error = errno != 0 ? errno : EIO;
    }
    ::unlinkat(folder.fd(), temporary.c_str(), 0);
    return error;
}

FileInTheMaking::FileInTheMaking(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    name_ = slash == std::string::npos ? path : path.substr(slash + 1);
    {
        FolderOf folder(path);
        if (!folder.opened()) {
            error_ = folder.error();
            return;
        }
        // The folder's descriptor lives as long as the file in the making.
        folder_ = folder.fd() == benchFolder() ? benchFolder() : ::fcntl(folder.fd(), F_DUPFD_CLOEXEC, 0);
        ownFolder_ = folder_ != benchFolder();
        if (folder_ < 0 && folder_ != AT_FDCWD) {
            error_ = errno;
            return;
        }
    }
    errno = 0;
    fd_ = createTemporary(folder_, name_, temporary_);
    if (fd_ < 0) error_ = errno != 0 ? errno : EIO;
}

FileInTheMaking::~FileInTheMaking() {
    if (fd_ >= 0) {
        ::close(fd_);
        ::unlinkat(folder_, temporary_.c_str(), 0);
    }
    if (ownFolder_ && folder_ >= 0) ::close(folder_);
}

bool FileInTheMaking::write(const void* data, std::size_t size) {
    if (error_ != 0) return false;
    const char* bytes = static_cast<const char*>(data);
    while (size > 0) {
        const ssize_t n = ::write(fd_, bytes, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            error_ = n == 0 ? EIO : errno;
            return false;
        }
        bytes += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

int FileInTheMaking::finish(FileCreation creation) {
    if (error_ != 0) return error_;
    if (::fsync(fd_) != 0 && errno != EINVAL && errno != EROFS) error_ = errno;
    const int fd = fd_;
    fd_ = -1;
    if (::close(fd) != 0 && error_ == 0) error_ = errno != 0 ? errno : EIO;
    const Placing placing = creation == FileCreation::mustBeNew ? Placing::mustBeNew : Placing::replace;
    if (error_ == 0 && placeFile(folder_, temporary_, name_, placing) != 0) error_ = errno != 0 ? errno : EIO;
    if (error_ != 0) {
        ::unlinkat(folder_, temporary_.c_str(), 0);
        return error_;
    }
    if (folder_ == AT_FDCWD) FolderOf(name_).sync();
    else ::fsync(folder_);
    return 0;
}

bool fileExists(const std::string& path) {
    struct stat st {};
    return ::fstatat(benchFolder(), path.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0;
}

std::string systemReason(int code) { return std::strerror(code); }

}  // namespace platform
