// Who the desktop's opener runs as while the bench program runs as root: the
// installation's operator by account, else the sudo caller, never root.
#include "platform/child_program.h"
#include "platform/start_refusal.h"

#include <gtest/gtest.h>

#include <pwd.h>

#include <cstdlib>
#include <string>

// A bad operator name is refused even with a usable sudo caller present, as the root row shows.
// Bad or incomplete sudo values are no refusal: they only leave the user unknown.
TEST(ChildUser, OperatorAccountOrSudoCallerNeverRoot) {
    struct Case {
        const char* operatorName;
        const char* sudoUid;
        const char* sudoGid;
        bool known;
        uid_t uid;
        // Compared in full, so an unexpected refusal fails as surely as a missing one.
        const char* refusal;  // empty: none
    } cases[] = {
        {"", nullptr, nullptr, false, 0, ""},
        {"", "1234", "1235", true, 1234, ""},
        {"", "0", "0", false, 0, ""},
        {"", "12x", "5", false, 0, ""},
        {"", "1234", nullptr, false, 0, ""},
        {"root", "1234", "1235", false, 0, "operator root: is root"},
        {"no-such-operator-here", nullptr, nullptr, false, 0, "operator no-such-operator-here: no such user"},
    };
    for (const Case& c : cases) {
        // A null pointer stands for a variable that is not set. It is removed explicitly, since a
        // value from the case before would otherwise still be there.
        if (c.sudoUid) ::setenv("SUDO_UID", c.sudoUid, 1);
        else ::unsetenv("SUDO_UID");
        if (c.sudoGid) ::setenv("SUDO_GID", c.sudoGid, 1);
        else ::unsetenv("SUDO_GID");
        std::string refusal;
        // Made anew for each case. When childUserFor() throws, nothing is assigned, and this fresh
        // user has to read as not known.
        platform::ChildUser user;
        try {
            user = platform::childUserFor(c.operatorName);
        } catch (const platform::StartRefused& refused) {
            refusal = refused.message;
            EXPECT_EQ(refused.exitCode, 78);
        }
        EXPECT_EQ(refusal, c.refusal) << c.operatorName << "/" << (c.sudoUid ? c.sudoUid : "-");
        EXPECT_EQ(user.known, c.known) << c.operatorName << "/" << (c.sudoUid ? c.sudoUid : "-");
        // The uid column means something only for a known user; the zeros in the other rows are
        // not compared.
        if (c.known) {
            EXPECT_EQ(user.uid, c.uid);
        }
    }
    ::unsetenv("SUDO_UID");
    ::unsetenv("SUDO_GID");
    // An account: its own ids and groups (daemon exists on every Debian system).
    if (const passwd* pw = ::getpwnam("daemon")) {
        const platform::ChildUser user = platform::childUserFor("daemon");
        EXPECT_TRUE(user.known);
        EXPECT_EQ(user.uid, pw->pw_uid);
        EXPECT_EQ(user.gid, pw->pw_gid);
        EXPECT_EQ(user.home, pw->pw_dir);
        EXPECT_FALSE(user.groups.empty());
    }
}
