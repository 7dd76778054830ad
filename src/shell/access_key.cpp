/*
 * Checks a typed key against the stored key or its hash, and works out how long the next try must
 * wait. The wait depends only on the wrong key count and the time of the last one, which are read
 * from and written to a one-line text file. The time now is passed in by the caller, so the wait
 * can be worked out without reading a clock here.
 */
#include "shell/access_key.h"

#include "platform/runtime_error.h"
#include "platform/start_refusal.h"
#include "state/settings_files.h"
#include "web/password_hash.h"

#include <openssl/crypto.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <vector>

namespace {
constexpr std::int64_t firstDelaySeconds = 5, longestDelaySeconds = 15 * 60;
constexpr int wrongKeysBeforeDelay = 3;
}  // namespace

std::string accessKeyProblem(const std::string& key) {
    if (key.empty()) return "takes 1 to 16 characters (it is empty)";
    if (key.size() > longestAccessKey) return "takes 1 to 16 characters (it has " + std::to_string(key.size()) + ")";
    // Bytes above 127 are refused whether char is signed (they are below the space) or unsigned
    // (they are above the tilde).
    for (char c : key)
        if (c < ' ' || c > '~') return "takes printable characters only";
    return {};
}

bool accessKeyMatches(const AccessKey& accessKey, const std::string& typed) {
    if (typed.size() != accessKey.length) return false;
    if (!accessKey.hash.empty()) return web::passwordMatches(typed, accessKey.hash);
    // length is set apart from key, so the sizes are compared again before CRYPTO_memcmp reads
    // that many bytes of both. Its time does not tell where the first difference is.
    return typed.size() == accessKey.key.size() && CRYPTO_memcmp(typed.data(), accessKey.key.data(), typed.size()) == 0;
}

WrongKeyCount readWrongKeyCount(const std::string& file, std::int64_t nowUtc) {
    WrongKeyCount count;
    if (file.empty()) return count;
    std::string text;
    if (!platform::readTextFile(file, text)) {
        if (errno == ENOENT) return count;
        return {wrongKeysBeforeDelay, nowUtc};
    }
    // "<wrong keys> <seconds since 1970 UTC>\n"
    const char* at = text.data();
    const char* end = text.data() + text.size();
    auto r1 = std::from_chars(at, end, count.wrongKeys);
    const bool first = r1.ec == std::errc() && r1.ptr < end && *r1.ptr == ' ';
    auto r2 = first ? std::from_chars(r1.ptr + 1, end, count.lastUtc) : r1;
    // The newline must be the last byte: "4 1000\n" is taken, "4 1000" is not. The test for the
    // end comes before *r2.ptr is read, so a text cut short is not read past its end.
    if (!first || r2.ec != std::errc() || r2.ptr + 1 != end || *r2.ptr != '\n' || count.wrongKeys < 0)
        return {wrongKeysBeforeDelay, nowUtc};
    return count;
}

bool writeWrongKeyCount(const std::string& file, const WrongKeyCount& count) {
    if (file.empty()) return true;
    const std::string text = std::to_string(count.wrongKeys) + " " + std::to_string(count.lastUtc) + "\n";
    try {
        writeRecordFile(file.c_str(), std::vector<std::uint8_t>(text.begin(), text.end()));
        return true;
    } catch (const platform::RunTimeError&) {
        return false;  // the count of this run still holds
    }
}

std::int64_t wrongKeyDelaySeconds(int wrongKeys) {
    if (wrongKeys < wrongKeysBeforeDelay) return 0;
    std::int64_t delay = firstDelaySeconds;
    // 3 wrong keys give 5 s, 4 give 10 s, 10 give 640 s; 11 reach 1280 s, cut to 900 below.
    // Stopping at the limit also keeps a huge count from overflowing the delay.
    for (int n = wrongKeysBeforeDelay; n < wrongKeys && delay < longestDelaySeconds; ++n) delay *= 2;
    return std::min(delay, longestDelaySeconds);
}

std::int64_t wrongKeyWaitLeft(const WrongKeyCount& count, std::int64_t nowUtc) {
    const std::int64_t delay = wrongKeyDelaySeconds(count.wrongKeys);
    if (delay == 0) return 0;
    if (nowUtc < count.lastUtc) return delay;
    return std::max<std::int64_t>(0, count.lastUtc + delay - nowUtc);
}
