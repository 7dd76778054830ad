// Runs part of a test as a user without privileges. The tests run as root,
// for whom every permission check passes; a forked child that drops to an
// unused user id sees the permissions an operator sees.
#pragma once
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>

// A user and group id that no account uses (the process's own when the
// tests do not run as root).
inline uid_t unusedUserId() {
    if (::geteuid() != 0) return ::geteuid();
    for (uid_t id = 60999; id > 50000; --id)
        if (!::getpwuid(id) && !::getgrgid(static_cast<gid_t>(id))) return id;
    std::abort();
}

// Runs `work` in a forked child as the unused user, with `folder` as its
// current directory, and gives back what it returned (at most 4 KB), or
// "child ended abnormally". `work` must not use the test framework's
// assertions; the parent judges what it returns.
inline std::string runAsUnprivilegedUser(const std::filesystem::path& folder, const std::function<std::string()>& work) {
    int pipeFds[2];
    if (::pipe(pipeFds) != 0) std::abort();
    const uid_t id = unusedUserId();
    pid_t pid = ::fork();
    if (pid == 0) {
        ::close(pipeFds[0]);
        bool dropped = ::geteuid() != 0 ||
                       (::setgroups(0, nullptr) == 0 && ::setgid(static_cast<gid_t>(id)) == 0 && ::setuid(id) == 0);
        std::string out = !dropped ? "could not drop to user " + std::to_string(id)
                          : ::chdir(folder.c_str()) != 0 ? "could not enter the folder"
                                                         : work();
        if (::write(pipeFds[1], out.data(), out.size()) < 0) ::_exit(2);
        ::_exit(0);
    }
    ::close(pipeFds[1]);
    std::string out;
    char buffer[4096];
    ssize_t n;
    while ((n = ::read(pipeFds[0], buffer, sizeof buffer)) > 0) out.append(buffer, static_cast<std::size_t>(n));
    ::close(pipeFds[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return "child ended abnormally";
    return out;
}

// Gives a file or folder to the unused user (nothing when not root).
inline void giveToUnprivilegedUser(const std::filesystem::path& path) {
    if (::geteuid() != 0) return;
    const uid_t id = unusedUserId();
    if (::lchown(path.c_str(), id, static_cast<gid_t>(id)) != 0) std::abort();
}
