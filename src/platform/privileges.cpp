#include "platform/privileges.h"

#include "platform/runtime_error.h"

#include <dirent.h>
#include <grp.h>
#include <linux/capability.h>
#include <pwd.h>
#include <sys/auxv.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace platform {

namespace {

struct SystemCalls : PrivilegeCalls {
    int clearAmbientCapabilities() override {
        const int r = ::prctl(PR_CAP_AMBIENT, PR_CAP_AMBIENT_CLEAR_ALL, 0, 0, 0);
        return r != 0 && errno == EINVAL ? 0 : r;  // a kernel without ambient capabilities
    }
    int dropBoundingCapability(int cap) override {
        if (::prctl(PR_CAPBSET_READ, cap, 0, 0, 0) < 0) return -1;  // EINVAL: past the last one
        const int r = ::prctl(PR_CAPBSET_DROP, cap, 0, 0, 0);
        // Without CAP_SETPCAP the set cannot shrink; with no new privileges
        // nothing in it can be gained again either.
        return r != 0 && errno == EPERM ? 0 : r;
    }
    int setGroups(const std::vector<gid_t>& groups) override { return ::setgroups(groups.size(), groups.data()); }
    int setResGid(gid_t gid) override { return ::setresgid(gid, gid, gid); }
    int setResUid(uid_t uid) override { return ::setresuid(uid, uid, uid); }
    int clearCapabilities() override {
        __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
        __user_cap_data_struct data[2]{};
        return static_cast<int>(::syscall(SYS_capset, &header, data));
    }
    int setNoNewPrivileges() override { return ::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0); }
    void ids(uid_t& ruid, uid_t& euid, uid_t& suid, gid_t& rgid, gid_t& egid, gid_t& sgid) override {
        ::getresuid(&ruid, &euid, &suid);
        ::getresgid(&rgid, &egid, &sgid);
    }
    bool holdsCapabilities() override {
        __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
        __user_cap_data_struct data[2]{};
        if (::syscall(SYS_capget, &header, data) != 0) return true;
        return (data[0].effective | data[1].effective | data[0].permitted | data[1].permitted) != 0;
    }
    bool canBecomeRoot() override {
        // Asked of the kernel without becoming root: a real, effective or
        // saved id of 0, or the capability to set any id.
        uid_t r = 0, e = 0, s = 0;
        gid_t g1 = 0, g2 = 0, g3 = 0;
        ids(r, e, s, g1, g2, g3);
        return r == 0 || e == 0 || s == 0 || holdsCapabilities();
    }
    int threads() override {
        DIR* d = ::opendir("/proc/self/task");
        if (!d) return 1;  // no /proc: nothing to count with
        int n = 0;
        while (const dirent* e = ::readdir(d))
            if (e->d_name[0] != '.') ++n;
        ::closedir(d);
        return n;
    }
};

[[noreturn]] void cannot(const std::string& step) {
    throw RunTimeError{errno != 0 ? errno : EPERM, "give up privileges", step, ""};
}

}  // namespace

PrivilegeCalls& systemPrivilegeCalls() {
    static SystemCalls calls;
    return calls;
}

StartIdentity startIdentity() {
    StartIdentity s;
    s.uid = ::getuid();
    s.euid = ::geteuid();
    s.gid = ::getgid();
    s.secure = ::getauxval(AT_SECURE) != 0;
    return s;
}

std::string benchUser(const StartIdentity& start, const std::string& operatorName, ChildUser& user) {
    user = ChildUser{};
    if (start.euid == 0 && !operatorName.empty()) {
        user = childUserFor(operatorName);  // refuses root and unknown names
        return {};
    }
    if (start.euid == 0 && !start.secure) {
        user = childUserFor("");  // the sudo caller, if any
        if (user.known) return {};
    }
    if (start.uid != 0) {
        // The user who started it (a setuid start, or capabilities of a
        // launcher): his own ids, his own groups.
        user.known = true;
        user.uid = start.uid;
        user.gid = start.gid;
        if (const passwd* pw = ::getpwuid(start.uid)) user.home = pw->pw_dir;
        const int count = ::getgroups(0, nullptr);
        user.groups.resize(static_cast<std::size_t>(count > 0 ? count : 0));
        if (count > 0) ::getgroups(count, user.groups.data());
        return {};
    }
    return "the real bench runs as root only to open its devices: name the user it then runs as in GASBENCH.CFG "
           "(operator = NAME) or start it through sudo";
}

void giveUpPrivileges(const ChildUser& user, bool changeGroups, PrivilegeCalls& calls) {
    errno = EPERM;
    if (!user.known || user.uid == 0) cannot("no user to run as but root");
    errno = 0;
    if (calls.threads() != 1) {
        errno = EBUSY;
        cannot("threads running");  // another thread would keep its capabilities
    }
    if (calls.clearAmbientCapabilities() != 0) cannot("ambient capabilities");
    for (int cap = 0; cap < 64; ++cap) {
        if (calls.dropBoundingCapability(cap) == 0) continue;
        if (errno == EINVAL) break;  // past the kernel's last capability
        cannot("bounding capability " + std::to_string(cap));
    }
    // Groups before the user: once the user is no longer root, the groups
    // cannot be changed.
    if (changeGroups && calls.setGroups(user.groups) != 0) cannot("supplementary groups");
    if (calls.setResGid(user.gid) != 0) cannot("group id " + std::to_string(user.gid));
    if (calls.setResUid(user.uid) != 0) cannot("user id " + std::to_string(user.uid));
    if (calls.clearCapabilities() != 0) cannot("capabilities");
    if (calls.setNoNewPrivileges() != 0) cannot("no new privileges");

    uid_t ruid = 0, euid = 0, suid = 0;
    gid_t rgid = 0, egid = 0, sgid = 0;
    calls.ids(ruid, euid, suid, rgid, egid, sgid);
    errno = EPERM;
    if (ruid != user.uid || euid != user.uid || suid != user.uid) cannot("user id still " + std::to_string(euid));
    if (rgid != user.gid || egid != user.gid || sgid != user.gid) cannot("group id still " + std::to_string(egid));
    if (calls.holdsCapabilities()) cannot("capabilities still held");
    if (user.uid != 0 && calls.canBecomeRoot()) cannot("root could be regained");
}

}  // namespace platform
