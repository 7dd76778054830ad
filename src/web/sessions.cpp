/*
 * Keeps the logged-in sessions and the failed logins in two maps under one mutex, since requests
 * come on several threads. A login asks locked() first and then calls loginFailed() or open().
 * Later requests turn the cookie's token back into a user with find(), until close() or the end
 * time removes the session.
 */
#include "web/sessions.h"

#include <openssl/crypto.h>
#include <openssl/rand.h>

#include <stdexcept>

namespace web {

namespace {

std::string randomToken() {
    unsigned char random[32];
    if (RAND_bytes(random, sizeof random) != 1) throw std::runtime_error("no random bytes for a session");
    static const char digits[] = "0123456789abcdef";
    std::string token;
    // Two hex digits a byte, high half first: 0xa7 becomes "a7", and 32 bytes make 64 characters.
    for (unsigned char b : random) {
        token += digits[b >> 4];
        token += digits[b & 15];
    }
    return token;
}

}  // namespace

bool formTokenMatches(const SessionUser& user, const std::string& sent) {
    // An empty token in the session matches nothing. The sizes are compared first because
    // CRYPTO_memcmp reads the same length from both.
    return !user.formToken.empty() && sent.size() == user.formToken.size() &&
           CRYPTO_memcmp(sent.data(), user.formToken.data(), sent.size()) == 0;
}

Sessions::Sessions(std::function<std::int64_t()> nowUs, std::int64_t lifetimeUs)
    : nowUs_(std::move(nowUs)), lifetimeUs_(lifetimeUs) {}

bool Sessions::locked(const std::string& name) {
    std::lock_guard<std::mutex> lock(mutex_);
    auto f = failures_.find(name);
    return f != failures_.end() && nowUs_() < f->second.lockedUntilUs;
}

void Sessions::loginFailed(const std::string& name) {
    std::lock_guard<std::mutex> lock(mutex_);
    Failures& f = failures_[name];
    if (++f.inARow >= loginsBeforeLock) {
        // The count starts afresh with the lock, so after it ends five more failures are needed.
        f.inARow = 0;
        f.lockedUntilUs = nowUs_() + lockUs;
    }
}

std::string Sessions::open(const SessionUser& user) {
    const std::string token = randomToken();
    SessionUser opened = user;
    opened.formToken = randomToken();
    std::lock_guard<std::mutex> lock(mutex_);
    failures_.erase(user.name);
    const std::int64_t now = nowUs_();
    // find() drops only the ended session it is asked for; the others go here, at the next login.
    for (auto i = open_.begin(); i != open_.end();)
        i = i->second.endsUs <= now ? open_.erase(i) : std::next(i);
    open_[token] = Open{opened, now + lifetimeUs_};
    return token;
}

std::optional<SessionUser> Sessions::find(const std::string& token) {
    std::lock_guard<std::mutex> lock(mutex_);
    auto i = open_.find(token);
    if (i == open_.end()) return std::nullopt;
    if (nowUs_() >= i->second.endsUs) {
        open_.erase(i);
        return std::nullopt;
    }
    return i->second.user;
}

void Sessions::close(const std::string& token) {
    std::lock_guard<std::mutex> lock(mutex_);
    open_.erase(token);
}

}  // namespace web
