/*
 * Keeps the bench's Ed25519 key and signs and checks messages with it. The first benchKey call for
 * a file reads the key, making the file when there is none, and remembers its PEM text and public
 * hex; signatureHex signs with the PEM, while signatureMatches needs only the public hex. Two
 * maps, each under its own mutex, spare repeated work: one holds keys by path, the other ready
 * OpenSSL objects by their text. setBenchKeyFile decides which file the next benchKey call uses.
 */
#include "results/bench_key.h"

#include "platform/bench_folder.h"

#include <fcntl.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

namespace results {

namespace {

struct PkeyFree {
    void operator()(EVP_PKEY* k) const { EVP_PKEY_free(k); }
};
using Pkey = std::unique_ptr<EVP_PKEY, PkeyFree>;
struct BioFree {
    void operator()(BIO* b) const { BIO_free(b); }
};
using Bio = std::unique_ptr<BIO, BioFree>;
struct MdFree {
    void operator()(EVP_MD_CTX* c) const { EVP_MD_CTX_free(c); }
};
using MdContext = std::unique_ptr<EVP_MD_CTX, MdFree>;

std::string hexOf(const unsigned char* bytes, std::size_t n) {
    static const char digits[] = "0123456789abcdef";
    std::string hex;
    for (std::size_t i = 0; i < n; ++i) {
        hex += digits[bytes[i] >> 4];
        hex += digits[bytes[i] & 15];
    }
    return hex;
}

// The inverse of hexOf, lower case only: "1f" gives 1 * 16 + 15 = 31. On false, out may already
// hold some bytes. An empty text succeeds with no bytes, so signatureMatches checks the sizes as
// well.
bool bytesOf(const std::string& hex, std::vector<unsigned char>& out) {
    if (hex.size() % 2) return false;
    out.clear();
    for (std::size_t i = 0; i < hex.size(); i += 2) {
        auto nibble = [](char c) { return c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1; };
        const int hi = nibble(hex[i]), lo = nibble(hex[i + 1]);
        if (hi < 0 || lo < 0) return false;
        out.push_back(static_cast<unsigned char>(hi * 16 + lo));
    }
    return true;
}

// Throws for any key type but Ed25519, since signatureHex has room for a 64-byte signature. The
// BIO reads the caller's string in place, so pem must stay alive until the key is parsed.
Pkey privateKeyOf(const std::string& pem) {
    Bio bio(BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size())));
    Pkey key(PEM_read_bio_PrivateKey(bio.get(), nullptr, nullptr, nullptr));
    if (!key || EVP_PKEY_id(key.get()) != EVP_PKEY_ED25519) throw std::runtime_error("not an Ed25519 bench key");
    return key;
}

std::string publicHexOf(EVP_PKEY* key) {
    unsigned char raw[32];
    std::size_t n = sizeof raw;
    if (EVP_PKEY_get_raw_public_key(key, raw, &n) != 1) throw std::runtime_error("bench key without its public half");
    return hexOf(raw, n);
}

std::string readKeyFile(const std::string& path) {
    const int fd = platform::openForReading(path);  // never a key planted through a link
    if (fd < 0) throw std::runtime_error(path + ": " + std::strerror(errno));
    std::string text;
    char buffer[4096];
    ssize_t n = 0;
    while ((n = ::read(fd, buffer, sizeof buffer)) > 0) text.append(buffer, static_cast<std::size_t>(n));
    ::close(fd);
    return text;
}

// A new key written to a file that did not exist, readable by its owner only.
bool makeKeyFile(const std::string& path) {
    EVP_PKEY* made = nullptr;
    std::unique_ptr<EVP_PKEY_CTX, decltype(&EVP_PKEY_CTX_free)> ctx(EVP_PKEY_CTX_new_id(EVP_PKEY_ED25519, nullptr),
                                                                      EVP_PKEY_CTX_free);
    if (!ctx || EVP_PKEY_keygen_init(ctx.get()) != 1 || EVP_PKEY_keygen(ctx.get(), &made) != 1)
        throw std::runtime_error("no Ed25519 key could be made");
    Pkey key(made);
    Bio bio(BIO_new(BIO_s_mem()));
    if (PEM_write_bio_PKCS8PrivateKey(bio.get(), key.get(), nullptr, nullptr, 0, nullptr, nullptr) != 1)
        throw std::runtime_error("the bench key could not be written out");
    // data points into the BIO's own memory, so bio must live until the write below is done.
    char* data = nullptr;
    const long size = BIO_get_mem_data(bio.get(), &data);
    // A new file made exclusively under an unpredictable name: only that file
    // is made readable by its owner alone.
    const platform::FolderOf folder(path);
    if (!folder.opened()) throw std::runtime_error(path + ": " + std::strerror(folder.error()));
    std::string temporary;
    const int fd = platform::createTemporary(folder.fd(), folder.name(), temporary);
    if (fd < 0) throw std::runtime_error(path + ": " + std::strerror(errno));
    // The mode is set before the first byte goes in, and fsync comes before the file gets its
    // final name, so only a fully written key is placed. A short write counts as a failure.
    const bool written = ::fchmod(fd, 0600) == 0 && ::write(fd, data, static_cast<std::size_t>(size)) == size &&
                         ::fsync(fd) == 0;
    ::close(fd);
    // never over a key another process made in the meantime
    const bool linked =
        written && platform::placeFile(folder.fd(), temporary, folder.name(), platform::Placing::mustBeNew) == 0;
    // Kept before unlinkat can change errno.
    const int linkError = errno;
    if (!linked) ::unlinkat(folder.fd(), temporary.c_str(), 0);
    if (!written) throw std::runtime_error(path + ": the bench key could not be written");
    // EEXIST is no error: another process was first, and benchKeyIn goes on to read that key.
    if (!linked && linkError != EEXIST) throw std::runtime_error(path + ": " + std::strerror(linkError));
    return linked;
}

std::mutex keysLock;
std::map<std::string, BenchKey> keys;  // by absolute path
std::string keyFile = "BENCH.KEY";

// Key objects made once and shared (they are only read, from any thread):
// reading a PEM or making a key object takes several times a signature.
using SharedPkey = std::shared_ptr<EVP_PKEY>;
std::mutex madeLock;
std::map<std::string, SharedPkey> madeKeys;  // by PEM, or by public hex
constexpr std::size_t keysKeptAtMost = 64;

// make runs outside the lock, so a slow key does not hold up other threads. Two threads may then
// make the same key; emplace keeps the first, and the other thread uses its own object until its
// pointer goes.
template <class Make>
SharedPkey keyObject(const std::string& text, Make make) {
    {
        std::lock_guard<std::mutex> hold(madeLock);
        if (auto known = madeKeys.find(text); known != madeKeys.end()) return known->second;
    }
    SharedPkey key(make().release(), PkeyFree());
    if (!key) return key;
    std::lock_guard<std::mutex> hold(madeLock);
    // Emptying the map frees nothing still in use: each SharedPkey handed out keeps its object
    // alive.
    if (madeKeys.size() >= keysKeptAtMost) madeKeys.clear();
    madeKeys.emplace(text, key);
    return key;
}

}  // namespace

BenchKey benchKeyIn(const std::string& path) {
    struct stat st {};
    // lstat looks at a link itself, so even a dangling link counts as present and no key is made.
    // Whoever made the file, its key is read back next.
    if (::lstat(path.c_str(), &st) != 0) makeKeyFile(path);
    BenchKey key;
    key.privatePem = readKeyFile(path);
    key.publicHex = publicHexOf(privateKeyOf(key.privatePem).get());
    return key;
}

void setBenchKeyFile(const std::string& path) {
    std::lock_guard<std::mutex> hold(keysLock);
    keyFile = path;
}

const std::string& benchKeyFile() { return keyFile; }

// The lock is held while the file is read or made, so threads do not race to create it. A throw
// leaves no entry, and the next call tries again. Map nodes do not move, so the returned reference
// outlasts later insertions.
const BenchKey& benchKey() {
    std::lock_guard<std::mutex> hold(keysLock);
    std::error_code ec;
    const std::string absolute = std::filesystem::absolute(keyFile, ec).string();
    auto found = keys.find(absolute);
    if (found == keys.end()) found = keys.emplace(absolute, benchKeyIn(keyFile)).first;
    return found->second;
}

std::string signatureHex(const BenchKey& key, const std::string& message) {
    const SharedPkey pkey = keyObject(key.privatePem, [&] { return privateKeyOf(key.privatePem); });
    MdContext ctx(EVP_MD_CTX_new());
    unsigned char signature[64];
    std::size_t n = sizeof signature;
    // The digest is null because Ed25519 does its own hashing and OpenSSL takes the whole message
    // in one call.
    if (!ctx || EVP_DigestSignInit(ctx.get(), nullptr, nullptr, nullptr, pkey.get()) != 1 ||
        EVP_DigestSign(ctx.get(), signature, &n, reinterpret_cast<const unsigned char*>(message.data()),
                       message.size()) != 1)
        throw std::runtime_error("the series could not be signed");
    return hexOf(signature, n);
}

bool signatureMatches(const std::string& publicHex, const std::string& message, const std::string& signature) {
    std::vector<unsigned char> raw, sig;
    // Malformed hex or a wrong length is a plain false, without asking OpenSSL.
    if (!bytesOf(publicHex, raw) || raw.size() != 32 || !bytesOf(signature, sig) || sig.size() != 64) return false;
    const SharedPkey pkey = keyObject(publicHex, [&] {
        return Pkey(EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr, raw.data(), raw.size()));
    });
    MdContext ctx(EVP_MD_CTX_new());
    return pkey && ctx && EVP_DigestVerifyInit(ctx.get(), nullptr, nullptr, nullptr, pkey.get()) == 1 &&
           EVP_DigestVerify(ctx.get(), sig.data(), sig.size(), reinterpret_cast<const unsigned char*>(message.data()),
                            message.size()) == 1;
}

}  // namespace results
