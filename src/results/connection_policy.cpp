#include "results/connection_policy.h"

#include <libpq-fe.h>

#include <algorithm>
#include <cstdlib>
#include <mutex>

namespace results {

namespace {

std::mutex hostsMutex;
std::vector<std::string> installedPlainHosts;

std::vector<std::string> splitHosts(const std::string& list) {
    std::vector<std::string> out;
    std::string::size_type start = 0;
    while (true) {
        const auto comma = list.find(',', start);
        out.push_back(list.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
        if (comma == std::string::npos) break;
        start = comma + 1;
    }
    return out;
}

constexpr const char* noPasswordFile = "/dev/null/no-password-file";

bool isSocket(const std::string& host) { return host.empty() || host[0] == '/' || host[0] == '@'; }

}  // namespace

void setPlainDatabaseHosts(const std::vector<std::string>& hosts) {
    std::lock_guard<std::mutex> lock(hostsMutex);
    installedPlainHosts = hosts;
}

ConnectParams securedConnectParams(const std::string& conninfo) {
    std::vector<std::string> hosts;
    {
        std::lock_guard<std::mutex> lock(hostsMutex);
        hosts = installedPlainHosts;
    }
    return securedConnectParams(conninfo, hosts);
}

ConnectParams securedConnectParams(const std::string& conninfo, const std::vector<std::string>& plainHosts) {
    ConnectParams out;
    char* error = nullptr;
    PQconninfoOption* options = PQconninfoParse(conninfo.c_str(), &error);
    if (options == nullptr) {
        out.problem = std::string("results_db: ") + (error ? error : "cannot be read");
        PQfreemem(error);
        return out;
    }
    std::string host, hostaddr, sslmode, password, channelBinding;
    for (PQconninfoOption* o = options; o->keyword != nullptr; ++o) {
        const std::string key = o->keyword;
        const std::string value = o->val ? o->val : "";
        if (key == "host") host = value;
        else if (key == "hostaddr") hostaddr = value;
        else if (key == "sslmode") sslmode = value;
        else if (key == "password") password = value;
        else if (key == "channel_binding") channelBinding = value;
    }
    PQconninfoFree(options);
    // What libpq itself takes from the environment when the string names no host.
    if (host.empty() && hostaddr.empty()) {
        if (const char* env = std::getenv("PGHOST")) host = env;
        if (const char* env = std::getenv("PGHOSTADDR")) hostaddr = env;
    }
    // hostaddr, where given, is what is connected to; host then names the server
    // for the certificate. Each entry of the list is judged.
    const std::vector<std::string> hostList = splitHosts(host);
    const std::vector<std::string> addrList = splitHosts(hostaddr);
    const std::size_t n = std::max(hostList.size(), addrList.size());
    bool anyTcp = false, allPlain = true;
    for (std::size_t i = 0; i < n; ++i) {
        const std::string h = i < hostList.size() ? hostList[i] : "";
        const std::string a = i < addrList.size() ? addrList[i] : "";
        if (a.empty() && isSocket(h)) continue;
        anyTcp = true;
        const bool named = std::find(plainHosts.begin(), plainHosts.end(), a.empty() ? h : a) != plainHosts.end() ||
                           (!h.empty() && std::find(plainHosts.begin(), plainHosts.end(), h) != plainHosts.end());
        if (!named) allPlain = false;
    }
    if (!anyTcp) return out;  // a Unix socket: the server's own machine
    if (!allPlain) {
        if (!sslmode.empty() && sslmode != "verify-full") {
            out.problem = "results_db: sslmode=" + sslmode +
                          " is refused over TCP; the server must be verified (verify-full) unless results_db_plain_host names it";
            return out;
        }
        if (channelBinding == "disable") {
            out.problem = "results_db: channel_binding=disable is refused over TCP";
            return out;
        }
        out.keywords = {"sslmode"};
        out.values = {"verify-full"};
        return out;
    }
    // An allowed host without verified TLS: no password may go to it.
    if (!password.empty()) {
        out.problem = "results_db: a password is refused for a host reached without verified TLS (results_db_plain_host)";
        return out;
    }
    if (const char* env = std::getenv("PGPASSWORD"); env != nullptr && *env != '\0') {
        out.problem = "results_db: PGPASSWORD is refused for a host reached without verified TLS (results_db_plain_host)";
        return out;
    }
    // A password file that cannot exist (a path under a device), so that libpq
    // reads none and says nothing on the terminal (it warns about /dev/null
    // itself, which is not a plain file).
    out.keywords = {"passfile"};
    out.values = {noPasswordFile};
    return out;
}

}  // namespace results
