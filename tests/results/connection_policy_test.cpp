// What the program demands of a connection to a PostgreSQL results server:
// verified TLS over TCP, no password to a host allowed without it, nothing
// for a Unix socket; and a fake server on 127.0.0.1 that asks for a
// cleartext password and records what it is sent.
#include "results/connection_policy.h"
#include "results/results_backend.h"

#include <gtest/gtest.h>
#include <libpq-fe.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace {

using results::securedConnectParams;

struct PolicyCase {
    const char* conninfo;
    std::vector<std::string> plainHosts;
    const char* added;    // "key=value" added to the connection, "" for nothing
    bool refused;
};

TEST(ConnectionPolicy, TcpNeedsVerifiedTlsPlainHostsGetNoPassword) {
    ::unsetenv("PGHOST");
    ::unsetenv("PGHOSTADDR");
    ::unsetenv("PGPASSWORD");
    const PolicyCase cases[] = {
        {"postgresql://bench@db.lab.example/results", {}, "sslmode=verify-full", false},
        {"postgresql://bench@db.lab.example/results?sslmode=verify-full", {}, "sslmode=verify-full", false},
        {"postgresql://bench@db.lab.example/results?sslmode=prefer", {}, "", true},
        {"postgresql://bench@db.lab.example/results?sslmode=require", {}, "", true},
        {"postgresql://bench@db.lab.example/results?sslmode=disable", {}, "", true},
        {"postgresql://bench@db.lab.example/results?channel_binding=disable", {}, "", true},
        {"postgresql://bench@db.lab.example/results?channel_binding=require", {}, "sslmode=verify-full", false},
        {"host=db.lab.example dbname=results", {}, "sslmode=verify-full", false},
        {"host=db.lab.example sslmode=allow", {}, "", true},
        // a host named by the installation: any sslmode, but no password
        {"postgresql://bench@10.0.0.7/results", {"10.0.0.7"}, "passfile=/dev/null/no-password-file", false},
        {"postgresql://bench@10.0.0.7/results?sslmode=disable", {"10.0.0.7"}, "passfile=/dev/null/no-password-file", false},
        {"postgresql://bench:secret@10.0.0.7/results", {"10.0.0.7"}, "", true},
        {"host=10.0.0.7 password=secret", {"10.0.0.7"}, "", true},
        {"host=bench-db hostaddr=10.0.0.7", {"bench-db"}, "passfile=/dev/null/no-password-file", false},
        // a list of hosts: one not named makes the whole connection verified
        {"host=10.0.0.7,db.lab.example", {"10.0.0.7"}, "sslmode=verify-full", false},
        {"host=10.0.0.7,db.lab.example sslmode=disable", {"10.0.0.7"}, "", true},
        {"postgresql://bench@db.lab.example/results", {"10.0.0.7"}, "sslmode=verify-full", false},
        // Unix sockets: the server's own machine
        {"postgresql:///results?host=/var/run/postgresql", {}, "", false},
        {"postgresql:///results", {}, "", false},
        {"host=/tmp dbname=results password=secret sslmode=disable", {}, "", false},
        {"host=/tmp,db.lab.example", {}, "sslmode=verify-full", false},
        {"not a = connection 'string", {}, "", true},
    };
    for (const PolicyCase& c : cases) {
        const results::ConnectParams p = securedConnectParams(c.conninfo, c.plainHosts);
        EXPECT_EQ(!p.problem.empty(), c.refused) << c.conninfo << ": " << p.problem;
        std::string added;
        for (std::size_t i = 0; i < p.keywords.size(); ++i) added += p.keywords[i] + "=" + p.values[i];
        EXPECT_EQ(added, c.refused ? "" : c.added) << c.conninfo;
    }
}

TEST(ConnectionPolicy, EnvironmentHostAndPasswordAreJudgedToo) {
    ::setenv("PGHOST", "db.lab.example", 1);
    EXPECT_EQ(securedConnectParams("postgresql:///results", {}).values, std::vector<std::string>{"verify-full"});
    ::setenv("PGHOST", "10.0.0.7", 1);
    ::setenv("PGPASSWORD", "secret", 1);
    EXPECT_NE(securedConnectParams("postgresql:///results", {"10.0.0.7"}).problem, "");
    ::unsetenv("PGPASSWORD");
    EXPECT_EQ(securedConnectParams("postgresql:///results", {"10.0.0.7"}).problem, "");
    ::unsetenv("PGHOST");
}

// A server on 127.0.0.1 that refuses TLS ('N') and answers the startup
// packet with AuthenticationCleartextPassword, then keeps all it is sent.
class CleartextAskingServer {
public:
    CleartextAskingServer() {
        listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        addr.sin_port = 0;
        EXPECT_EQ(::bind(listener_, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
        EXPECT_EQ(::listen(listener_, 4), 0);
        socklen_t len = sizeof addr;
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&addr), &len);
        port_ = ntohs(addr.sin_port);
        thread_ = std::thread([this] { serve(); });
    }
    ~CleartextAskingServer() {
        ::shutdown(listener_, SHUT_RDWR);
        if (thread_.joinable()) thread_.join();
        ::close(listener_);
    }
    int port() const { return port_; }
    // Everything every client sent, once the server has stopped.
    std::string received() {
        ::shutdown(listener_, SHUT_RDWR);
        if (thread_.joinable()) thread_.join();
        return received_;
    }

private:
    static bool readAll(int fd, char* to, std::size_t n, std::string& log) {
        while (n > 0) {
            const ssize_t got = ::read(fd, to, n);
            if (got <= 0) return false;
            log.append(to, static_cast<std::size_t>(got));
            to += got;
            n -= static_cast<std::size_t>(got);
        }
        return true;
    }
    static std::uint32_t bigEndian32(const char* at) {
        std::uint32_t v = 0;
        std::memcpy(&v, at, sizeof v);  // the bytes need not be aligned
        return ntohl(v);
    }
    void serve() {
        while (true) {
            const int fd = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd < 0) return;
            while (true) {  // startup packets: SSL and GSS requests first, answered 'N'
                char head[8];
                if (!readAll(fd, head, 8, received_)) break;
                const std::uint32_t length = bigEndian32(head);
                const std::uint32_t code = bigEndian32(head + 4);
                if (length < 8 || length > 10000) break;
                std::string rest(length - 8, '\0');
                if (!readAll(fd, rest.data(), rest.size(), received_)) break;
                if (code == 80877103 || code == 80877104) {
                    if (::write(fd, "N", 1) != 1) break;
                    continue;
                }
                const char ask[] = {'R', 0, 0, 0, 8, 0, 0, 0, 3};
                if (::write(fd, ask, sizeof ask) != static_cast<ssize_t>(sizeof ask)) break;
                // The client's answer, if it has one (a password message: type
                // byte and length), else it hangs up; either way the exchange ends
                // here, so a client waiting for the server's verdict is not kept.
                char type[5];
                if (readAll(fd, type, 5, received_)) {
                    const std::uint32_t messageLength = bigEndian32(type + 1);
                    if (messageLength >= 4 && messageLength <= 10000) {
                        std::string body(messageLength - 4, '\0');
                        readAll(fd, body.data(), body.size(), received_);
                    }
                }
                break;
            }
            ::close(fd);
        }
    }
    int listener_ = -1;
    int port_ = 0;
    std::thread thread_;
    std::string received_;
};

TEST(ConnectionPolicy, FakeServerAskingForACleartextPasswordNeverGetsIt) {
    ::unsetenv("PGPASSWORD");
    ::unsetenv("PGHOST");
    CleartextAskingServer server;
    const std::string at = "127.0.0.1:" + std::to_string(server.port());
    results::setPlainDatabaseHosts({});
    // Not named by the installation: verify-full, and the server refuses TLS.
    EXPECT_THROW(results::openResultsDatabase("postgresql://bench:sekret-one@" + at + "/results", true),
                 results::DatabaseError);
    // Named: without TLS, but then a password is refused before connecting...
    results::setPlainDatabaseHosts({"127.0.0.1"});
    EXPECT_THROW(results::openResultsDatabase("postgresql://bench:sekret-two@" + at + "/results", true),
                 results::DatabaseError);
    ::setenv("PGPASSWORD", "sekret-three", 1);
    EXPECT_THROW(results::openResultsDatabase("postgresql://bench@" + at + "/results", true), results::DatabaseError);
    ::unsetenv("PGPASSWORD");
    // ...and with none, the server's request finds nothing to send.
    EXPECT_THROW(results::openResultsDatabase("postgresql://bench@" + at + "/results", true), results::DatabaseError);
    results::setPlainDatabaseHosts({});
    // Libpq left alone gives the password away: the server would see it.
    PGconn* raw = PQconnectdb(("postgresql://bench:sekret-raw@" + at + "/results?sslmode=prefer").c_str());
    PQfinish(raw);
    const std::string got = server.received();
    EXPECT_NE(got.find("bench"), std::string::npos);  // the startup packets did come
    EXPECT_NE(got.find("sekret-raw"), std::string::npos);
    EXPECT_EQ(got.find("sekret-one"), std::string::npos);
    EXPECT_EQ(got.find("sekret-two"), std::string::npos);
    EXPECT_EQ(got.find("sekret-three"), std::string::npos);
}

}  // namespace
