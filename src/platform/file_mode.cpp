/*
 * Turns a file mode into the process's umask, remembers the umask replaced by the first call, and
 * creates empty files under the current one.
 */
#include "platform/file_mode.h"

#include "platform/bench_folder.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {
bool maskSaved = false;
mode_t savedMask = 022;
}  // namespace

bool usableFileMode(unsigned mode) { return (mode & ~0666u) == 0 && (mode & 0600u) == 0600u && (mode & 0002u) == 0; }

void applyFileMode(unsigned mode) {
    // Mode 0640 gives the mask 0137, so a file created with 0666 comes out as 0640.
    const mode_t before = ::umask(static_cast<mode_t>(0777u & ~mode));
    if (!maskSaved) savedMask = before;
    maskSaved = true;
}

void createInFileMode(const char* path) {
    const int fd = ::openat(benchFolder(), path, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd >= 0) ::close(fd);
}

unsigned startMask() { return savedMask; }

}  // namespace platform
