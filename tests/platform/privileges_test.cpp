// Giving up privileges on the real bench: the order of the system calls (no
// root needed), a step that fails ending the start, whom the bench runs as,
// and, where the tests run as root, a child that really gives up root and
// can neither become root again nor open root's files.
#include "platform/privileges.h"

#include "platform/runtime_error.h"
#include "support/unprivileged_user.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <pwd.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

using platform::ChildUser;

// Records each call; the kernel it stands for has capabilities 0..40.
struct RecordedCalls : platform::PrivilegeCalls {
    std::vector<std::string> calls;
    // Matched against the full text of a call, arguments included, such as "gid 1001". Left empty,
    // no call fails.
    std::string failing;  // the call that fails
    // The starting state is root with capabilities and a single thread. The setters below change
    // it only when their step succeeds, so the later questions are answered by what the calls
    // really did.
    uid_t uid = 0;
    gid_t gid = 0;
    bool caps = true;
    int threadCount = 1;

    // Records the call before deciding whether it fails, so a failed call is the last entry in the
    // list. EPERM is the 1 in the expected runtime errors.
    int step(const std::string& call) {
        calls.push_back(call);
        if (call == failing) {
            errno = EPERM;
            return -1;
        }
        return 0;
    }
    int clearAmbientCapabilities() override { return step("ambient cleared"); }
    int dropBoundingCapability(int cap) override {
        // Past the last capability the answer is EINVAL, as from the kernel, and nothing is
        // recorded. This is how a caller can find where the capabilities end.
        if (cap > 40) {
            errno = EINVAL;
            return -1;
        }
        // Only the first and the last are recorded, which keeps the expected list short; 1 to 39
        // succeed unrecorded.
        if (cap == 0 || cap == 40) return step("bounding " + std::to_string(cap) + " dropped");
        return 0;
    }
    int setGroups(const std::vector<gid_t>& groups) override {
        std::string g;
        for (gid_t x : groups) g += " " + std::to_string(x);
        return step("groups" + g);
    }
    int setResGid(gid_t g) override {
        const int r = step("gid " + std::to_string(g));
        if (r == 0) gid = g;
        return r;
    }
    int setResUid(uid_t u) override {
        const int r = step("uid " + std::to_string(u));
        if (r == 0) uid = u;
        return r;
    }
    int clearCapabilities() override {
        const int r = step("capabilities cleared");
        if (r == 0) caps = false;
        return r;
    }
    int setNoNewPrivileges() override { return step("no new privileges"); }
    void ids(uid_t& ruid, uid_t& euid, uid_t& suid, gid_t& rgid, gid_t& egid, gid_t& sgid) override {
        ruid = euid = suid = uid;
        rgid = egid = sgid = gid;
    }
    bool holdsCapabilities() override { return caps; }
    // Follows from the recorded state: root can be regained as long as the uid is 0 or
    // capabilities are left.
    bool canBecomeRoot() override { return uid == 0 || caps; }
    int threads() override { return threadCount; }
};

// The ids and the order of the groups reappear as text in the expected sequence, so the two must
// be changed together.
ChildUser operatorUser() {
    ChildUser u;
    u.known = true;
    u.uid = 1001;
    u.gid = 1001;
    u.groups = {1001, 20};
    return u;
}

// Turns the result into one string for comparison. An exception of another type is not caught and
// fails the test.
std::string outcome(RecordedCalls& calls, const ChildUser& user, bool changeGroups) {
    try {
        platform::giveUpPrivileges(user, changeGroups, calls);
        return "given up";
    } catch (const platform::RunTimeError& e) {
        return e.message();
    }
}

// Groups and gid come before the uid because a process that has left root for another user no
// longer has the right to change them. Tests below address entries by position, the groups being
// number 3 counted from 0.
const std::vector<std::string> wholeSequence = {
    "ambient cleared", "bounding 0 dropped", "bounding 40 dropped", "groups 1001 20", "gid 1001", "uid 1001",
    "capabilities cleared", "no new privileges"};

TEST(Privileges, AreGivenUpInOrderGroupsBeforeTheUserAndNothingAfterAStepThatFails) {
    RecordedCalls all;
    EXPECT_EQ(outcome(all, operatorUser(), true), "given up");
    EXPECT_EQ(all.calls, wholeSequence);

    // Started by a user with capabilities (not root): his groups stay his.
    RecordedCalls own;
    // The ids already match the user asked for, but capabilities are still held, so every other
    // step must run.
    own.uid = 1001;
    own.gid = 1001;
    EXPECT_EQ(outcome(own, operatorUser(), false), "given up");
    std::vector<std::string> withoutGroups = wholeSequence;
    withoutGroups.erase(withoutGroups.begin() + 3);
    EXPECT_EQ(own.calls, withoutGroups);

    // Fails each step in turn. With the groups failing, at index 3, exactly the first four entries
    // may have been recorded.
    for (std::size_t failing = 0; failing < wholeSequence.size(); ++failing) {
        SCOPED_TRACE(wholeSequence[failing]);
        RecordedCalls calls;
        calls.failing = wholeSequence[failing];
        const std::string out = outcome(calls, operatorUser(), true);
        // Looks for the text at position 0 only, so the message must begin with it; what follows
        // differs from step to step.
        EXPECT_EQ(out.rfind("Runtime error 1: give up privileges ", 0), 0u) << out;
        EXPECT_EQ(calls.calls, std::vector<std::string>(wholeSequence.begin(),
                                                        wholeSequence.begin() + static_cast<long>(failing) + 1));
    }
}

// What the kernel says afterwards is checked too: ids that did not change,
// capabilities still held, a second thread, no one to become but root.
TEST(Privileges, WhatIsStillHeldAfterwardsEndsTheStart) {
    struct Case {
        const char* what;
        // Changes either the recorded process or the user, both otherwise good, so each case has a
        // single reason to be refused.
        void (*prepare)(RecordedCalls&, ChildUser&);
        std::string result;
    } cases[] = {
        {"a second thread", [](RecordedCalls& c, ChildUser&) { c.threadCount = 2; },
         "Runtime error 16: give up privileges threads running: Device or resource busy"},
        {"root as the user", [](RecordedCalls&, ChildUser& u) { u.uid = 0; },
         "Runtime error 1: give up privileges no user to run as but root: Operation not permitted"},
        {"nobody known", [](RecordedCalls&, ChildUser& u) { u.known = false; },
         "Runtime error 1: give up privileges no user to run as but root: Operation not permitted"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RecordedCalls calls;
        ChildUser user = operatorUser();
        c.prepare(calls, user);
        EXPECT_EQ(outcome(calls, user, true), c.result);
    }
    // Reports success while the uid stays 0, so only asking for the ids afterwards can reveal it.
    struct StillHeld : RecordedCalls {
        int setResUid(uid_t) override { return step("uid ignored"); }  // a kernel that says yes and does nothing
    } ignored;
    EXPECT_EQ(outcome(ignored, operatorUser(), true),
              "Runtime error 1: give up privileges user id still 0: Operation not permitted");
    // The ids do change here, but the capabilities remain, which has to end the start just the
    // same.
    struct CapsStay : RecordedCalls {
        int clearCapabilities() override { return step("capabilities kept"); }
    } capsStay;
    EXPECT_EQ(outcome(capsStay, operatorUser(), true),
              "Runtime error 1: give up privileges capabilities still held: Operation not permitted");
}

TEST(Privileges, TheBenchRunsAsTheOperatorTheSudoCallerOrTheUserWhoStartedIt) {
    platform::StartIdentity rootStart{0, 0, 0, false};
    platform::StartIdentity setuidStart{1234, 0, 1234, true};
    platform::StartIdentity userStart{1234, 1234, 1234, false};
    ChildUser user;
    ::setenv("SUDO_UID", "1500", 1);
    ::setenv("SUDO_GID", "1500", 1);
    // The returned text is empty when a user was found and gives the reason otherwise. With no
    // operator named, a start by root takes the sudo caller.
    EXPECT_EQ(platform::benchUser(rootStart, "", user), "");
    EXPECT_EQ(user.uid, 1500u);
    // A setuid start never takes the caller's word from the environment.
    EXPECT_EQ(platform::benchUser(setuidStart, "", user), "");
    EXPECT_EQ(user.uid, 1234u);
    EXPECT_EQ(user.gid, 1234u);
    ::unsetenv("SUDO_UID");
    ::unsetenv("SUDO_GID");
    // With the sudo variables gone, root has nobody to hand over to. The user still holds 1234
    // from the setuid case, so known must be cleared and not just left alone.
    EXPECT_NE(platform::benchUser(rootStart, "", user), "");
    EXPECT_FALSE(user.known);
    EXPECT_EQ(platform::benchUser(userStart, "", user), "");
    EXPECT_EQ(user.uid, 1234u);
    if (const passwd* nobody = ::getpwnam("nobody")) {
        // A named operator is enough for a start by root, with no sudo variables set.
        EXPECT_EQ(platform::benchUser(rootStart, "nobody", user), "");
        EXPECT_EQ(user.uid, nobody->pw_uid);
    }
}

// The real calls, in a forked child (a single thread), as root: afterwards
// the child is nobody for good.
TEST(Privileges, AChildOfRootReallyGivesThemUp) {
    if (::geteuid() != 0) GTEST_SKIP() << "runs as root only";
    const passwd* nobody = ::getpwnam("nobody");
    // The expected text at the end contains 65534, so a system with another number for this user
    // is skipped.
    if (!nobody || nobody->pw_uid != 65534) GTEST_SKIP() << "no user nobody of uid 65534";
    // The process id in the name keeps test runs at the same time from sharing the file.
    const std::string rootOnly = "/tmp/gasbench-root-only-" + std::to_string(::getpid());
    std::ofstream(rootOnly) << "root's\n";
    ::chmod(rootOnly.c_str(), 0600);
    // The child reports over a pipe and the parent does the checking, since a failed expectation
    // in the child would not reach the parent's test result.
    int pipeFds[2];
    ASSERT_EQ(::pipe(pipeFds), 0);
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(pipeFds[0]);
        std::string out;
        try {
            ChildUser user;
            if (const std::string why = platform::benchUser(platform::StartIdentity{0, 0, 0, false}, "nobody", user);
                !why.empty())
                throw platform::RunTimeError{EPERM, "bench user", "nobody", why};
            // Without a third argument the real system calls are made, and they cannot be undone
            // in this process, hence the fork.
            platform::giveUpPrivileges(user, true);
            uid_t r = 0, e = 0, s = 0;
            ::getresuid(&r, &e, &s);
            out = "uid " + std::to_string(r) + " " + std::to_string(e) + " " + std::to_string(s);
            // The kernel's own account of the process: the capability sets, the no-new-privileges
            // flag and the groups, added in the order in which the kernel lists them.
            std::ifstream status("/proc/self/status");
            std::string line;
            while (std::getline(status, line))
                if (line.rfind("Cap", 0) == 0 || line.rfind("NoNewPrivs", 0) == 0 || line.rfind("Groups", 0) == 0)
                    out += "|" + line;
            // Tried only after the privileges are gone: one attempt to become root again, then one
            // to open the file that only root may read.
            out += ::setuid(0) == 0 ? "|became root" : "|no root";
            out += ::open(rootOnly.c_str(), O_RDONLY) >= 0 ? "|read root's file" : "|root's file refused";
        } catch (const platform::RunTimeError& e) {
            out = e.message();
        }
        if (::write(pipeFds[1], out.data(), out.size()) < 0) ::_exit(2);
        ::_exit(0);
    }
    ::close(pipeFds[1]);
    // Reading ends when no write end is open any more, so the parent has closed its own first. It
    // reads before waiting for the child, which could otherwise block on a full pipe.
    std::string out;
    char buffer[4096];
    ssize_t n;
    while ((n = ::read(pipeFds[0], buffer, sizeof buffer)) > 0) out.append(buffer, static_cast<std::size_t>(n));
    ::close(pipeFds[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    ::unlink(rootOnly.c_str());
    // Sixteen hex digits, a 64-bit mask without a single capability.
    const std::string zero = "0000000000000000";
    // All three user ids must be 65534, or the old one could be taken back. The kernel puts a
    // blank after each group, hence the one after 65534, and no group of root may be left in that
    // list.
    EXPECT_EQ(out, "uid 65534 65534 65534|Groups:\t65534 |CapInh:\t" + zero + "|CapPrm:\t" + zero + "|CapEff:\t" +
                       zero + "|CapBnd:\t" + zero + "|CapAmb:\t" + zero + "|NoNewPrivs:\t1|no root|root's file refused");
}

}  // namespace
