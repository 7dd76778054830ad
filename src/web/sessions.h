// Who is logged in to the web view: a session per login, known by a random
// token in an HttpOnly cookie, ending a set time after the login; and the
// failed logins of each name, five of which in a row lock it for a minute.
// Kept in the server's memory only: a restart logs everybody out.
#pragma once
#include "web/user_store.h"

#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>

namespace web {

struct SessionUser {
    std::string name;
    Role role = Role::viewer;
    // Sent with every form of the session's pages and checked when the form
    // comes back, so that a page of another site cannot post in its name.
    std::string formToken;
};

// The token a form came back with is its session's own (compared in
// constant time).
bool formTokenMatches(const SessionUser& user, const std::string& sent);

constexpr int loginsBeforeLock = 5;
constexpr std::int64_t lockUs = 60'000'000;

class Sessions {
public:
    // nowUs: a monotonic clock in microseconds (the server's, or a test's).
    Sessions(std::function<std::int64_t()> nowUs, std::int64_t lifetimeUs);

    bool locked(const std::string& name);
    void loginFailed(const std::string& name);
    // A right password: the failures are forgotten and a session opens,
    // with a form token of its own.
    std::string open(const SessionUser& user);
    std::optional<SessionUser> find(const std::string& token);
    void close(const std::string& token);

private:
    struct Open {
        SessionUser user;
        std::int64_t endsUs;
    };
    struct Failures {
        int inARow = 0;
        std::int64_t lockedUntilUs = 0;
    };
    std::function<std::int64_t()> nowUs_;
    std::int64_t lifetimeUs_;
    std::mutex mutex_;
    std::map<std::string, Open> open_;
    std::map<std::string, Failures> failures_;
};

}  // namespace web
