// gasbench access-key hash: asks for a key twice without echo (one line each
// from standard input when that is no terminal) and prints the two lines
// that keep it in GASBENCH.CFG as its hash:
//   access_key_hash = scrypt$...
//   access_key_length = N
// Exit codes: 0 printed, 64 a wrong command line, 65 the two differ or the
// key cannot be used.
#pragma once
#include <cstdio>
#include <string>
#include <vector>

int runAccessKeyCommand(const std::vector<std::string>& args, std::FILE* out = stdout, std::FILE* err = stderr);
