#include "platform/child_program.h"

#include "platform/platform.h"

#include <cerrno>
#include <csignal>
#include <spawn.h>
#include <sys/wait.h>

extern char** environ;

namespace platform {

int runChildProgram(const std::string& program, const std::vector<std::string>& arguments) {
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const std::string& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);

    // The child starts with the system's signal dispositions and an empty
    // signal mask, not with what the bench program set for itself.
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    sigset_t defaults, none;
    sigfillset(&defaults);  // the ignored ones too (SIGPIPE, SIGTSTP, ...)
    sigemptyset(&none);
    posix_spawnattr_setsigdefault(&attr, &defaults);
    posix_spawnattr_setsigmask(&attr, &none);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);

    ConsoleFrontEnd* frontEnd = current().frontEnd;
    if (frontEnd) frontEnd->suspend();
    pid_t pid = 0;
    int status = 0;
    int result = -1;
    if (posix_spawnp(&pid, program.c_str(), nullptr, &attr, argv.data(), environ) == 0) {
        pid_t waited = 0;
        do {
            waited = ::waitpid(pid, &status, 0);
        } while (waited < 0 && errno == EINTR);
        if (waited == pid && WIFEXITED(status)) result = WEXITSTATUS(status);
    }
    posix_spawnattr_destroy(&attr);
    if (frontEnd) frontEnd->resume();
    checkSignals();  // SIGINT or SIGTERM while the child ran ends the program now
    return result;
}

}  // namespace platform
