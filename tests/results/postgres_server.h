// A PostgreSQL server of the test's own, from the installed server programs
// (initdb, pg_ctl), listening only on a Unix socket in a temporary folder.
// The server refuses to run as root: as root it runs as the user nobody.
#pragma once
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

struct PostgresServer {
    std::string folder;
    std::string bin;
    std::string conninfo;
    bool running = false;

    static std::string serverPrograms() {
        std::string best;
        std::error_code ec;
        for (const auto& e : std::filesystem::directory_iterator("/usr/lib/postgresql", ec)) {
            const std::string bin = (e.path() / "bin").string();
            if (std::filesystem::exists(bin + "/initdb") && bin > best) best = bin;
        }
        return best;
    }

    // Makes a fresh cluster; true when the server runs.
    bool start() {
        bin = serverPrograms();
        if (bin.empty()) return false;
        std::string pattern = (std::filesystem::temp_directory_path() / "gasbench-pg-XXXXXX").string();
        if (!::mkdtemp(pattern.data())) return false;
        folder = pattern;
        if (::geteuid() == 0 && ::chown(folder.c_str(), 65534, 65534) != 0) return false;
        if (run(bin + "/initdb -D " + folder + "/data -A trust -U bench -E UTF8 --locale=C --no-sync") != 0)
            return false;
        conninfo = "postgresql:///postgres?host=" + folder + "&user=bench";
        return resume();
    }
    // pg_ctl start on the cluster made by start().
    bool resume() {
        running = run(bin + "/pg_ctl -D " + folder + "/data -l " + folder + "/server.log -w -t 60 -o \"-h '' -k " +
                      folder + " -F\" start") == 0;
        return running;
    }
    void stop() {
        if (running) run(bin + "/pg_ctl -D " + folder + "/data -m immediate -w stop");
        running = false;
    }
    ~PostgresServer() {
        stop();
        std::error_code ec;
        if (!folder.empty()) std::filesystem::remove_all(folder, ec);
    }

    int run(const std::string& command) const {
        const std::string asUser = ::geteuid() == 0 ? "runuser -u nobody -- " : "";
        return std::system((asUser + command + " >>" + folder + "/commands.log 2>&1").c_str());
    }
};
