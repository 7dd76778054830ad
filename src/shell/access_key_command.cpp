/*
 * Reads the key twice, compares the two, checks that the key can be used and only then hashes it.
 * Messages go to err, so out gets nothing but the two finished settings lines.
 */
#include "shell/access_key_command.h"

#include "platform/secret_line.h"
#include "shell/access_key.h"
#include "web/password_hash.h"

int runAccessKeyCommand(const std::vector<std::string>& args, std::FILE* out, std::FILE* err) {
    if (args.size() != 1 || args[0] != "hash") {
        std::fputs("Usage: gasbench access-key hash   (the key is asked twice)\n", err);
        return 64;
    }
    std::string first, second;
    if (!platform::readSecretLine("Access key: ", first) || !platform::readSecretLine("Access key again: ", second)) {
        std::fputs("gasbench access-key: no key given\n", err);
        return 65;
    }
    if (first != second) {
        std::fputs("gasbench access-key: the two keys differ\n", err);
        return 65;
    }
    if (std::string why = accessKeyProblem(first); !why.empty()) {
        std::fprintf(err, "gasbench access-key: the key %s\n", why.c_str());
        return 65;
    }
    // The length is printed beside the hash because accessKeyMatches compares the typed length
    // with it before it tries the hash.
    std::fprintf(out, "access_key_hash = %s\naccess_key_length = %zu\n", web::hashPassword(first).c_str(), first.size());
    return 0;
}
