// Privileges on the real bench. Port I/O needs root or CAP_SYS_RAWIO, and
// only to open the port device: the program opens it and the serial lines
// first, then gives up every privilege for good, before it reads or writes a
// file of the bench, opens the results database or starts a child program.
#pragma once
#include "platform/child_program.h"

#include <sys/types.h>

#include <cstddef>
#include <string>
#include <vector>

namespace platform {

// The system calls that giving up privileges is made of, one by one, so that
// the order can be followed without root.
struct PrivilegeCalls {
    virtual ~PrivilegeCalls() = default;
    virtual int clearAmbientCapabilities() = 0;       // prctl PR_CAP_AMBIENT_CLEAR_ALL
    virtual int dropBoundingCapability(int cap) = 0;  // prctl PR_CAPBSET_DROP; -1 EINVAL past the last
    virtual int setGroups(const std::vector<gid_t>& groups) = 0;
    virtual int setResGid(gid_t gid) = 0;  // real, effective and saved alike
    virtual int setResUid(uid_t uid) = 0;
    virtual int clearCapabilities() = 0;  // capset: nothing effective, permitted or inheritable
    virtual int setNoNewPrivileges() = 0;  // prctl PR_SET_NO_NEW_PRIVS
    // What the process holds afterwards.
    virtual void ids(uid_t& ruid, uid_t& euid, uid_t& suid, gid_t& rgid, gid_t& egid, gid_t& sgid) = 0;
    virtual bool holdsCapabilities() = 0;  // anything effective or permitted
    virtual bool canBecomeRoot() = 0;      // a setuid(0) that would succeed
    virtual int threads() = 0;             // threads of the process (capabilities are per thread)
};
PrivilegeCalls& systemPrivilegeCalls();

// Who the program is on its real uid and effective uid, and how it started.
struct StartIdentity {
    uid_t uid = 0, euid = 0;
    gid_t gid = 0;
    bool secure = false;  // AT_SECURE: setuid, setgid or file capabilities
};
StartIdentity startIdentity();

// Whom the real bench runs as once its devices are open: the installation's
// operator; else, started as root through sudo, the sudo caller (never by the
// environment when the start was a setuid one); else the real user. Root
// with no one to become is refused: "" or why.
std::string benchUser(const StartIdentity& start, const std::string& operatorName, ChildUser& user);

// Gives up every privilege for good: ambient and bounding capabilities,
// supplementary groups, group and user ids (real, effective and saved),
// capabilities, and no new privileges by any later exec. Checked afterwards;
// any step that fails throws RunTimeError (the program must not go on with
// what it could not give up).
void giveUpPrivileges(const ChildUser& user, bool changeGroups, PrivilegeCalls& calls = systemPrivilegeCalls());

}  // namespace platform
