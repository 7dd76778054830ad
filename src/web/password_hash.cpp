/*
 * Turns passwords into salted scrypt texts and checks passwords against them. hashPassword writes
 * cost, salt and hash into one text split by "$", and passwordMatches parses that text, derives a
 * hash with the stored cost and salt, and compares the two. Because the cost travels with each
 * text, changing costN leaves earlier texts checkable while they stay within the bounds of
 * parseStoredHash.
 */
#include "web/password_hash.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <charconv>
#include <cstdint>
#include <stdexcept>
#include <vector>

namespace web {

namespace {

// 2^15 x 8 x 128 bytes = 32 MB and about 0.1 s a login on a desk PC.
constexpr std::uint64_t costN = 1u << 15, blockR = 8, parallelP = 1;
// OpenSSL refuses parameters that need more memory than this, and scrypt then returns false.
constexpr std::uint64_t memoryLimit = 64u << 20;
constexpr std::size_t saltBytes = 16, hashBytes = 32;

std::string hex(const std::vector<unsigned char>& bytes) {
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (unsigned char b : bytes) {
        out += digits[b >> 4];
        out += digits[b & 15];
    }
    return out;
}

bool fromHex(const std::string& text, std::vector<unsigned char>& bytes) {
    if (text.size() % 2 != 0 || text.empty()) return false;
    bytes.clear();
    for (std::size_t i = 0; i < text.size(); i += 2) {
        unsigned value = 0;
        // Both characters must be consumed: "4g" stops after the 4 and is refused, not read as 4.
        auto [end, ec] = std::from_chars(text.data() + i, text.data() + i + 2, value, 16);
        if (ec != std::errc() || end != text.data() + i + 2) return false;
        bytes.push_back(static_cast<unsigned char>(value));
    }
    return true;
}

// The size of out chooses the hash length, so callers size it before the call.
bool scrypt(const std::string& password, const std::vector<unsigned char>& salt, std::uint64_t n, std::uint64_t r,
            std::uint64_t p, std::vector<unsigned char>& out) {
    return EVP_PBE_scrypt(password.data(), password.size(), salt.data(), salt.size(), n, r, p, memoryLimit,
                          out.data(), out.size()) == 1;
}

std::vector<std::string> fields(const std::string& text) {
    // Starts with one field, so empty fields survive: "a$$b" gives "a", "" and "b".
    std::vector<std::string> out(1);
    for (char c : text) {
        if (c == '$') out.emplace_back();
        else out.back() += c;
    }
    return out;
}

bool number(const std::string& text, std::uint64_t& v) {
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
    return ec == std::errc() && end == text.data() + text.size() && !text.empty();
}

}  // namespace

std::string hashPassword(const std::string& password) {
    std::vector<unsigned char> salt(saltBytes), out(hashBytes);
    // Without random bytes no hash is made, since the salt would otherwise stay all zero.
    if (RAND_bytes(salt.data(), static_cast<int>(salt.size())) != 1 ||
        !scrypt(password, salt, costN, blockR, parallelP, out))
        throw std::runtime_error("scrypt failed");
    return "scrypt$" + std::to_string(costN) + "$" + std::to_string(blockR) + "$" + std::to_string(parallelP) + "$" +
           hex(salt) + "$" + hex(out);
}

namespace {

struct StoredHash {
    std::uint64_t n = 0, r = 0, p = 0;
    std::vector<unsigned char> salt, expected;
};

// A stored text of our form with a cost this program would compute; a cost
// far beyond ours would let whoever writes the store hold the program.
bool parseStoredHash(const std::string& stored, StoredHash& h) {
    const std::vector<std::string> f = fields(stored);
    if (f.size() != 6 || f[0] != "scrypt" || !number(f[1], h.n) || !number(f[2], h.r) || !number(f[3], h.p) ||
        !fromHex(f[4], h.salt) || !fromHex(f[5], h.expected) || h.expected.size() != hashBytes)
        return false;
    // N must be a power of two from 2 to 131072: 32768 & 32767 is 0, while 12 & 11 leaves 8.
    return h.n >= 2 && h.n <= costN * 4 && (h.n & (h.n - 1)) == 0 && h.r >= 1 && h.r <= blockR * 2 && h.p >= 1 &&
           h.p <= 4;
}

}  // namespace

bool isPasswordHash(const std::string& stored) {
    StoredHash h;
    return parseStoredHash(stored, h);
}

bool passwordMatches(const std::string& password, const std::string& stored) {
    StoredHash h;
    if (!parseStoredHash(stored, h)) return false;
    std::vector<unsigned char> out(h.expected.size());
    if (!scrypt(password, h.salt, h.n, h.r, h.p, out)) return false;
    // CRYPTO_memcmp takes the same time wherever the bytes differ, so timing doesn't show how much
    // matched.
    return CRYPTO_memcmp(out.data(), h.expected.data(), out.size()) == 0;
}

}  // namespace web
