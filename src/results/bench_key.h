// The bench's own signing key (Ed25519): its private half in a file of the
// bench folder that only the bench's user may read, made at the first start;
// its public half stored with the bench in the results database. Each
// stored series' hash is signed with it, so that a chain rewritten without
// the key no longer verifies.
#pragma once
#include <stdexcept>
#include <string>

namespace results {

struct BenchKey {
    std::string privatePem;  // PKCS#8 PEM, as kept in the key file
    std::string publicHex;   // the 32 bytes of the public key, 64 hex digits
};

// The key in that file; made (mode 0600) when there is none. Throws
// std::runtime_error when it can be neither read nor made.
BenchKey benchKeyIn(const std::string& path);
// The key of the bench folder's BENCH.KEY (or the file setBenchKeyFile names),
// read once per file.
const BenchKey& benchKey();
void setBenchKeyFile(const std::string& path);
const std::string& benchKeyFile();

// 128 hex digits: the signature of the message's bytes.
std::string signatureHex(const BenchKey& key, const std::string& message);
bool signatureMatches(const std::string& publicHex, const std::string& message, const std::string& signatureHex);

}  // namespace results
