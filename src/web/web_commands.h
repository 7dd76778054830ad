// gasbench serve [--listen ADDRESS:PORT] and gasbench users add NAME --role
// viewer|administrator | users list: the web view and its users, without
// the screen and without the bench.
#pragma once
#include "certificate/certificate_settings.h"
#include "web/web_server.h"

#include <cstdio>
#include <string>
#include <vector>

namespace web {

// Serves until SIGINT, SIGTERM or SIGHUP. Exit codes: 0 after a signal, 64 a
// wrong command line, 69 the address cannot be listened on, 78 TLS files
// that cannot be used.
int runServeCommand(const std::vector<std::string>& args, WebSettings settings, const std::string& databaseSetting,
                    const certificate::CertificateSettings& certificate);

// The password is asked twice on the terminal, without echo (read from
// standard input, one line each, when that is no terminal). Exit codes: 0
// added, 64 a wrong command line, 65 the two passwords differ or are empty,
// 67 the name is taken, 69 results server not reached, 74 database not writable.
int runUsersCommand(const std::vector<std::string>& args, const std::string& databaseSetting,
                    std::FILE* out = stdout, std::FILE* err = stderr);

}  // namespace web
