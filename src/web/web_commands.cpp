/*
 * Runs the two commands from their arguments to an exit code. The serve command settles the
 * address, blocks the signals, binds the port and hands the requests to a second thread, while
 * this one waits for a signal to stop it. The users command opens the results database for one
 * listing or one insert and returns.
 */
#include "web/web_commands.h"

#include "platform/linux/real_clock.h"
#include "platform/secret_line.h"
#include "results/plain_sql.h"
#include "web/password_hash.h"
#include "web/user_store.h"

#include <csignal>
#include <pthread.h>

#include <thread>

namespace web {

namespace {

const char* const serveUsage =
    "Usage: gasbench serve [--listen ADDRESS:PORT]   (default 127.0.0.1:8080, or web_listen in GASBENCH.CFG)\n";
const char* const usersUsage =
    "Usage: gasbench users add NAME --role viewer|administrator   (the password is asked twice)\n"
    "       gasbench users list\n";

}  // namespace

int runServeCommand(const std::vector<std::string>& args, WebSettings settings, const std::string& databaseSetting,
                    const certificate::CertificateSettings& certificate) {
    for (std::size_t i = 0; i < args.size(); ++i) {
        // A --listen with nothing after it falls through to the unknown arguments; of several, the
        // last counts.
        if (args[i] == "--listen" && i + 1 < args.size()) {
            settings.listen = args[++i];
        } else if (args[i] == "--help" || args[i] == "-h") {
            std::fputs(serveUsage, stdout);
            return 0;
        } else {
            std::fprintf(stderr, "gasbench serve: unknown argument %s\n%s", args[i].c_str(), serveUsage);
            return 64;
        }
    }
    std::string address;
    int port = 0;
    // Split here for the message and for the address printed below; bind() splits the setting
    // again.
    if (!splitListen(settings.listen, address, port)) {
        std::fprintf(stderr, "gasbench serve: --listen takes ADDRESS:PORT, not %s\n", settings.listen.c_str());
        return 64;
    }
    // The signals are taken by this thread alone, in sigwait below; the
    // server's threads, started after, inherit the mask.
    sigset_t signals;
    sigemptyset(&signals);
    for (int s : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&signals, s);
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);
    // A browser that closes early would otherwise end the whole server through SIGPIPE at the next
    // write.
    std::signal(SIGPIPE, SIG_IGN);

    // Declared before the view, which reads it through a reference until it is destroyed.
    platform::RealClock clock;
    WebView view(settings, databaseSetting, certificate, [&clock] { return clock.nowUs(); });
    std::string problem;
    if (!view.bind(problem)) {
        std::fprintf(stderr, "gasbench serve: %s\n", problem.c_str());
        // The code is taken from bind()'s text: its message on an unusable TLS certificate or key
        // holds "TLS" and gives 78, the one on a port it cannot listen on gives 69. New wording
        // there can change the exit code.
        return problem.find("TLS") != std::string::npos ? 78 : 69;
    }
    std::printf("gasbench serve: the results of %s on %s://%s:%d/\n", databaseSetting.c_str(),
                view.tls() ? "https" : "http", address.c_str(), view.port());
    // Into a pipe or a file the line would otherwise stay in the buffer while sigwait blocks.
    std::fflush(stdout);
    std::thread server([&view] { view.serve(); });
    int received = 0;
    sigwait(&signals, &received);
    view.stop();
    server.join();
    return 0;
}

int runUsersCommand(const std::vector<std::string>& args, const std::string& databaseSetting, std::FILE* out,
                    std::FILE* err) {
    const bool add = args.size() == 4 && args[0] == "add" && args[2] == "--role";
    const bool list = args.size() == 1 && args[0] == "list";
    Role role = Role::viewer;
    // roleFromText() also sets role here, for the insert below.
    if ((!add && !list) || (add && (!roleFromText(args[3], role) || !isUserName(args[1])))) {
        std::fputs(usersUsage, err);
        return 64;
    }
    try {
        if (list) {
            auto db = results::openPlainSql(databaseSetting, false, 5000);
            for (const WebUser& u : allUsers(*db))
                std::fprintf(out, "%-20s %-13s %s\n", u.name.c_str(), roleText(u.role), u.addedAtUtc.c_str());
            return 0;
        }
        // Asked before the database is opened, so no connection waits on the typing.
        std::string first, second;
        if (!platform::readSecretLine("Password: ", first) || !platform::readSecretLine("Password again: ", second) ||
            first.empty()) {
            std::fputs("gasbench users: no password given\n", err);
            return 65;
        }
        if (first != second) {
            std::fputs("gasbench users: the two passwords differ; nothing added\n", err);
            return 65;
        }
        auto db = results::openPlainSql(databaseSetting, true, 5000);
        if (!addUser(*db, WebUser{args[1], role, hashPassword(first), ""})) {
            std::fprintf(err, "gasbench users: there is already a user %s\n", args[1].c_str());
            return 67;
        }
        std::fprintf(out, "gasbench users: %s added as %s\n", args[1].c_str(), roleText(role));
        return 0;
    } catch (const results::NoDatabase& e) {
        // A missing database has a code of its own, apart from the 69 and 74 below.
        std::fprintf(err, "gasbench users: %s\n", e.what());
        return 66;
    } catch (const results::DatabaseError& e) {
        std::fprintf(err, "gasbench users: %s\n", e.what());
        return e.unreachable ? 69 : 74;
    }
}

}  // namespace web
