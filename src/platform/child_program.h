// Child programs: a program of the desktop (the document opener) run from
// the bench program, which waits for it. The screen stays as the program
// left it, the child's standard input and output are /dev/null, so it can
// neither write over the screen nor take the operator's keys; the serial
// lines keep receiving.
#pragma once
#include <sys/types.h>

#include <string>
#include <vector>

namespace platform {

// Who a child program runs as while the bench program runs as root (it
// never runs as root itself): the installation's operator, or else the user
// who started the program through sudo. Unknown: no child is started then.
struct ChildUser {
    bool known = false;
    uid_t uid = 0;
    gid_t gid = 0;
    std::string home;  // empty when the user has no account entry
    std::vector<gid_t> groups;
};
// The operator's account by name; without a name, the sudo caller
// (SUDO_UID, SUDO_GID). An operator without an account refuses the start
// (StartRefused, 78).
ChildUser childUserFor(const std::string& operatorName);
void setChildUser(const ChildUser& user);

// Runs `program` (an absolute path, never looked up on PATH) with the given
// arguments, each passed as it is, without a shell, and waits until it ends.
// The child gets no descriptor but its three of /dev/null, a small
// environment (the desktop's DISPLAY, WAYLAND_DISPLAY, XAUTHORITY,
// DBUS_SESSION_BUS_ADDRESS, XDG_*, HOME, LANG and a fixed PATH), a process
// group of its own, the default signal dispositions, and never root. Returns its exit status, or -1 when it could not be started or
// was ended by a signal. A signal that ends the bench program while the child
// runs ends the child's group too.
int runChildProgram(const std::string& program, const std::vector<std::string>& arguments);

}  // namespace platform
