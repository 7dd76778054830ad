// How the program connects to a PostgreSQL results server. Over TCP the
// server must be reached over TLS and proven by its certificate
// (sslmode=verify-full), so a password only ever travels inside a verified
// channel. A host the installation names in results_db_plain_host may be
// reached without verified TLS, but then without any password: the connection
// carries none, reads no password file and refuses to start with PGPASSWORD set,
// so a server (or an impostor) asking for a cleartext password gets nothing.
// A Unix socket (a host starting with '/', or no host) needs no TLS.
#pragma once
#include <string>
#include <vector>

namespace results {

// The installation's results_db_plain_host names, set once at start.
void setPlainDatabaseHosts(const std::vector<std::string>& hosts);

struct ConnectParams {
    std::vector<std::string> keywords;  // what libpq is given after the caller's own keywords and dbname
    std::vector<std::string> values;
    std::string problem;                // not empty: the connection is refused, with this line
};

// What to add to a connection to conninfo (a postgresql:// URI or key=value
// string) so that it meets the rules above. plainHosts: the allowed hosts.
ConnectParams securedConnectParams(const std::string& conninfo, const std::vector<std::string>& plainHosts);
ConnectParams securedConnectParams(const std::string& conninfo);  // with the installation's hosts

}  // namespace results
