// Passwords of the web view's users, kept only as a memory-hard hash
// (scrypt through libcrypto) with a salt of their own:
// "scrypt$N$r$p$<salt hex>$<hash hex>".
#pragma once
#include <string>

namespace web {

std::string hashPassword(const std::string& password);
// false also for a stored text that is no hash of this form.
// A stored text of that form, with a cost the program would compute.
bool isPasswordHash(const std::string& stored);
bool passwordMatches(const std::string& password, const std::string& stored);

}  // namespace web
