/*
 * Runs another program as a child process and waits for it, as an ordinary user when the bench
 * program has root. setChildUser stores the user that childUserFor works out and runChildProgram
 * reads it, so as root it must be set first or no child starts. After the fork, becomeChild resets
 * signals, group, mask, descriptors and user, then executes the program. The parent waits, and
 * kills the child's group if the child stops or a signal ends the bench program.
 */
#include "platform/child_program.h"

#include "platform/file_mode.h"
#include "platform/platform.h"
#include "platform/start_refusal.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace platform {

namespace {
ChildUser childUser;

constexpr const char* childPath = "PATH=/usr/local/bin:/usr/bin:/bin";

bool passesToChild(const std::string& entry, bool otherUser) {
    const std::string name = entry.substr(0, entry.find('='));
    // Another user's session cannot use root's bus, runtime folder or X cookie.
    if (otherUser) return name == "DISPLAY" || name == "WAYLAND_DISPLAY" || name == "LANG" ||
                          (name.rfind("XDG_", 0) == 0 && name != "XDG_RUNTIME_DIR");
    return name == "DISPLAY" || name == "WAYLAND_DISPLAY" || name == "XAUTHORITY" ||
           name == "DBUS_SESSION_BUS_ADDRESS" || name == "HOME" || name == "LANG" || name.rfind("XDG_", 0) == 0;
}

std::vector<std::string> childEnvironment(const ChildUser* asUser) {
    std::vector<std::string> env;
    for (char** e = environ; e && *e; ++e)
        if (passesToChild(*e, asUser != nullptr)) env.emplace_back(*e);
    if (asUser) {
        if (!asUser->home.empty()) env.push_back("HOME=" + asUser->home);
        // For uid 1000 this is /run/user/1000. It is passed on when it exists and belongs to that
        // user; the caller's own value was left out above.
        const std::string runtime = "/run/user/" + std::to_string(asUser->uid);
        struct stat st {};
        if (::stat(runtime.c_str(), &st) == 0 && st.st_uid == asUser->uid) env.push_back("XDG_RUNTIME_DIR=" + runtime);
    }
    env.emplace_back(childPath);
    return env;
}

// The pointers lead into the strings of `texts`, which must outlive them and stay unchanged until
// execve. The null at the end marks the end of the list for execve.
std::vector<char*> pointers(std::vector<std::string>& texts) {
    std::vector<char*> p;
    for (std::string& t : texts) p.push_back(t.data());
    p.push_back(nullptr);
    return p;
}

// In the child between fork and exec: async-signal-safe calls only.
[[noreturn]] void becomeChild(const char* program, char* const* argv, char* const* envp, const ChildUser* asUser,
                              int devNull, unsigned childMask) {
    // An ignored signal would stay ignored across execve, so the dispositions go back to the
    // default. SIGKILL and SIGSTOP refuse the call, but they have the default already.
    struct sigaction dfl {};
    dfl.sa_handler = SIG_DFL;
    sigemptyset(&dfl.sa_mask);
    for (int sig = 1; sig < NSIG; ++sig) ::sigaction(sig, &dfl, nullptr);
    // A signal mask survives execve too. It is cleared after the handlers are gone, so that a
    // signal held back until now cannot run one of the bench program's handlers in the child.
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    ::setpgid(0, 0);
    ::umask(static_cast<mode_t>(childMask));
    // Nothing of the terminal: the screen stays the program's, and keys typed
    // meanwhile wait for the program, which drops them after.
    if (devNull >= 0)
        for (int fd : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}) ::dup2(devNull, fd);
    // Groups first, then the group id, then the user id: once root is given up, the process may no
    // longer change the others. A failure, or still being root, ends the child with 127 before the
    // program runs.
    if (asUser) {
        if (::setgroups(asUser->groups.size(), asUser->groups.data()) != 0 ||
            ::setresgid(asUser->gid, asUser->gid, asUser->gid) != 0 ||
            ::setresuid(asUser->uid, asUser->uid, asUser->uid) != 0 || ::geteuid() == 0)
            ::_exit(127);
    }
    ::close_range(3, ~0U, 0);
    ::execve(program, argv, envp);
    ::_exit(127);
}
}  // namespace

ChildUser childUserFor(const std::string& operatorName) {
    ChildUser user;
    if (!operatorName.empty()) {
        const passwd* pw = ::getpwnam(operatorName.c_str());
        if (!pw || pw->pw_uid == 0)
            throw StartRefused{refusalCodes::badSetting,
                               "operator " + operatorName + ": " + (pw ? "is root" : "no such user")};
        user.known = true;
        user.uid = pw->pw_uid;
        user.gid = pw->pw_gid;
        user.home = pw->pw_dir;
        int count = 64;
        user.groups.resize(static_cast<std::size_t>(count));
        // When the array is too small, getgrouplist returns -1 and puts the needed number in
        // count: for 70 groups the array grows from 64 to 70 and is filled again. For 3 groups the
        // last resize cuts it to 3.
        if (::getgrouplist(pw->pw_name, pw->pw_gid, user.groups.data(), &count) < 0) {
            user.groups.resize(static_cast<std::size_t>(count));
            ::getgrouplist(pw->pw_name, pw->pw_gid, user.groups.data(), &count);
        }
        user.groups.resize(static_cast<std::size_t>(count));
        return user;
    }
    const char* sudoUid = std::getenv("SUDO_UID");
    const char* sudoGid = std::getenv("SUDO_GID");
    if (!sudoUid || !sudoGid) return user;
    char* end = nullptr;
    const unsigned long uid = std::strtoul(sudoUid, &end, 10);
    // Empty text, trailing characters ("1000x") and root leave the user unknown. strtoul wraps
    // "-5" to a huge number, which the upper limit catches.
    if (*sudoUid == '\0' || *end != '\0' || uid == 0 || uid > 0x7FFFFFFF) return user;
    const unsigned long gid = std::strtoul(sudoGid, &end, 10);
    if (*sudoGid == '\0' || *end != '\0' || gid == 0 || gid > 0x7FFFFFFF) return user;
    user.known = true;
    user.uid = static_cast<uid_t>(uid);
    user.gid = static_cast<gid_t>(gid);
    user.groups = {user.gid};
    if (const passwd* pw = ::getpwuid(user.uid)) user.home = pw->pw_dir;
    return user;
}

void setChildUser(const ChildUser& user) { childUser = user; }

int runChildProgram(const std::string& program, const std::vector<std::string>& arguments) {
    if (program.empty() || program[0] != '/') return -1;
    const bool asRoot = ::geteuid() == 0 || ::getuid() == 0;
    if (asRoot && !childUser.known) return -1;  // no one to run it as
    const ChildUser* asUser = asRoot ? &childUser : nullptr;

    std::vector<std::string> argTexts{program};
    argTexts.insert(argTexts.end(), arguments.begin(), arguments.end());
    std::vector<std::string> envTexts = childEnvironment(asUser);
    // Built before the fork, because allocating memory is not async-signal-safe in the child.
    std::vector<char*> argv = pointers(argTexts), envp = pointers(envTexts);
    const int devNull = ::open("/dev/null", O_RDWR | O_CLOEXEC);

    if (ConsoleFrontEnd* frontEnd = current().frontEnd) frontEnd->present();
    int result = -1;
    const pid_t pid = ::fork();
    if (pid == 0) becomeChild(program.c_str(), argv.data(), envp.data(), asUser, devNull, startMask());
    if (devNull >= 0) ::close(devNull);
    if (pid > 0) {
        ::setpgid(pid, pid);  // as the child does: no race on who is first
        int status = 0;
        for (;;) {
            const pid_t waited = ::waitpid(pid, &status, WUNTRACED);
            if (waited == pid && WIFSTOPPED(status)) {
                // Stopped for opening the terminal from its own group: it
                // would never go on, so it ends now.
                ::kill(-pid, SIGKILL);
                // Back to waitpid to collect the killed child; an end by signal leaves the result
                // at -1.
                continue;
            }
            if (waited == pid) break;
            if (errno != EINTR) break;
            try {
                checkSignals();
            } catch (const SignalExit&) {
                ::kill(-pid, SIGTERM);
                // The child is collected before the exception goes on, even if further signals
                // interrupt this wait.
                while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
                }
                throw;
            }
        }
        if (WIFEXITED(status) && !WIFSTOPPED(status)) result = WEXITSTATUS(status);
    }
    checkSignals();  // a signal while the child ran ends the program now
    return result;
}

}  // namespace platform
