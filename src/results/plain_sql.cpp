/*
 * Opens one database connection per object and runs plain SQL on it, over SQLite or libpq.
 * openPlainSql picks the class from the setting's text, and the constructor either ends with a
 * usable connection or throws. After that, script and query work directly on the handle the object
 * owns until its destructor closes it. Both classes turn result cells into optional strings, with
 * NULL as an empty optional, and report failures as DatabaseError.
 */
#include "results/plain_sql.h"

#include "platform/file_mode.h"
#include "results/connection_policy.h"
#include "results/sqlite_guard.h"

#include <libpq-fe.h>
#include <sqlite3.h>
#include <sys/stat.h>

#include <string>
#include <vector>

namespace results {

namespace {

class SqliteSql : public PlainSql {
public:
    SqliteSql(const std::string& path, bool forWriting, int timeoutMs) : path_(path) {
        struct stat st {};
        if (!forWriting && ::stat(path.c_str(), &st) != 0) throw NoDatabase("no results database " + path);
        // Never through a link planted at the name (a folder a group shares).
        const int flags = SQLITE_OPEN_NOMUTEX | SQLITE_OPEN_NOFOLLOW | (forWriting ? SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE
                                                            : SQLITE_OPEN_READONLY);
        // Comes before the open, since SQLITE_OPEN_CREATE would make a missing file itself, with
        // SQLite's default permissions.
        if (forWriting) platform::createInFileMode(path.c_str());
        prepareSqliteLibrary();
        if (sqlite3_open_v2(path.c_str(), &db_, flags, nullptr) != SQLITE_OK) {
            // the handle of a failed open is still SQLite's to free; no destructor runs for it here
            const std::string text = path_ + ": open: " + (db_ ? sqlite3_errmsg(db_) : "no memory");
            sqlite3_close_v2(db_);
            db_ = nullptr;
            throw DatabaseError(text);
        }
        guardSqlite(db_, work_);
        sqlite3_busy_timeout(db_, timeoutMs);
        // script() can throw here while the constructor is still running, so the handle is closed
        // by hand. WAL mode is kept in the file itself, so a reader has no need to set it.
        try {
            if (forWriting) script("PRAGMA journal_mode = WAL");
        } catch (...) {
            sqlite3_close_v2(db_);
            db_ = nullptr;
            throw;
        }
    }
    ~SqliteSql() override { sqlite3_close_v2(db_); }
    bool isPostgres() const override { return false; }

    void script(const std::string& sql) override {
        // The count starts again for each call, so earlier statements on this connection do not
        // use up the limit of this one.
        work_.ticks = 0;
        char* message = nullptr;
        if (sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &message) != SQLITE_OK) {
            // The text is copied before sqlite3_free releases SQLite's buffer. Statements that ran
            // before the failing one stay in effect unless the script opened its own transaction.
            const std::string text = message ? message : sqlite3_errmsg(db_);
            sqlite3_free(message);
            throw DatabaseError(path_ + ": " + text);
        }
    }

    std::vector<PlainRow> query(const std::string& sql, const std::vector<std::string>& params) override {
        sqlite3_stmt* st = nullptr;
        work_.ticks = 0;
        if (sqlite3_prepare_v2(db_, sql.c_str(), -1, &st, nullptr) != SQLITE_OK) fail("prepare");
        std::vector<PlainRow> rows;
        int rc = SQLITE_OK;
        // SQLite numbers parameters from 1, so params[0] goes to ?1. A failed bind leaves rc as an
        // error, which skips the stepping below and ends in fail().
        for (std::size_t i = 0; i < params.size() && rc == SQLITE_OK; ++i)
            rc = sqlite3_bind_text(st, static_cast<int>(i + 1), params[i].data(), static_cast<int>(params[i].size()),
                                   SQLITE_TRANSIENT);
        while (rc == SQLITE_OK || rc == SQLITE_ROW) {
            rc = sqlite3_step(st);
            if (rc != SQLITE_ROW) break;
            PlainRow row;
            for (int c = 0; c < sqlite3_column_count(st); ++c) {
                // The text is fetched before its byte count, because the fetch may convert the
                // value and the count must be that of the converted text. A null pointer becomes
                // an empty optional, distinct from an empty string.
                const unsigned char* t = sqlite3_column_text(st, c);
                if (t) row.emplace_back(std::string(reinterpret_cast<const char*>(t),
                                                    static_cast<std::size_t>(sqlite3_column_bytes(st, c))));
                else row.emplace_back();
            }
            rows.push_back(std::move(row));
        }
        // Finalized before the check, so that a throw does not leave the statement behind.
        sqlite3_finalize(st);
        if (rc != SQLITE_DONE) fail("step");
        return rows;
    }

private:
    [[noreturn]] void fail(const char* what) {
        throw DatabaseError(path_ + ": " + what + ": " + (db_ ? sqlite3_errmsg(db_) : "no memory"));
    }
    std::string path_;
    sqlite3* db_ = nullptr;
    SqliteWorkLimit work_;
};

class PostgresSql : public PlainSql {
public:
    PostgresSql(const std::string& conninfo, int timeoutMs) {
        // Whole seconds, rounded up and at least 2: 1500 ms gives 2, and 2500 ms gives (2500 +
        // 999) / 1000 = 3.
        const std::string connectSeconds = std::to_string(timeoutMs <= 2000 ? 2 : (timeoutMs + 999) / 1000);
        const std::string options = "-c statement_timeout=" + std::to_string(timeoutMs);
        const ConnectParams secured = securedConnectParams(conninfo);
        if (!secured.problem.empty()) throw DatabaseError(secured.problem);
        // With dbname expanded as a connection string, libpq keeps the last value of a repeated
        // keyword. The entries before dbname are therefore defaults the setting can override,
        // while the secured ones added after it override the setting.
        std::vector<const char*> keywords = {"connect_timeout", "options", "application_name", "dbname"};
        std::vector<const char*> values = {connectSeconds.c_str(), options.c_str(), "gasbench", conninfo.c_str()};
        for (std::size_t i = 0; i < secured.keywords.size(); ++i) {
            keywords.push_back(secured.keywords[i].c_str());
            values.push_back(secured.values[i].c_str());
        }
        keywords.push_back(nullptr);
        values.push_back(nullptr);
        // The arrays only borrow their strings, so connectSeconds, options, conninfo and secured
        // must all live until this call returns.
        conn_ = PQconnectdbParams(keywords.data(), values.data(), 1);
        if (conn_ == nullptr || PQstatus(conn_) != CONNECTION_OK) {
            const std::string message = conn_ ? PQerrorMessage(conn_) : "no memory";
            PQfinish(conn_);
            throw DatabaseError("results server: " + message, true);
        }
        // libpq would otherwise print the server's notices to stderr.
        PQsetNoticeProcessor(conn_, [](void*, const char*) {}, nullptr);
    }
    ~PostgresSql() override { PQfinish(conn_); }
    bool isPostgres() const override { return true; }

    // PQexec runs several statements sent together as one transaction, unless the script has its
    // own BEGIN or COMMIT, so a failure undoes the earlier ones too.
    void script(const std::string& sql) override { check(PQexec(conn_, sql.c_str()), true); }

    std::vector<PlainRow> query(const std::string& sql, const std::vector<std::string>& params) override {
        std::vector<const char*> values;
        for (const std::string& p : params) values.push_back(p.c_str());
        PGresult* r = PQexecParams(conn_, sql.c_str(), static_cast<int>(params.size()), nullptr, values.data(),
                                   nullptr, nullptr, 0);
        // On success the result stays alive for the loops below and is cleared after them; on
        // failure check() has already cleared it.
        check(r, false);
        std::vector<PlainRow> rows;
        for (int i = 0; i < PQntuples(r); ++i) {
            PlainRow row;
            for (int c = 0; c < PQnfields(r); ++c) {
                // NULL has to be tested first, since PQgetvalue gives an empty string for it.
                if (PQgetisnull(r, i, c)) row.emplace_back();
                else row.emplace_back(std::string(PQgetvalue(r, i, c), static_cast<std::size_t>(PQgetlength(r, i, c))));
            }
            rows.push_back(std::move(row));
        }
        PQclear(r);
        return rows;
    }

private:
    // Takes over a failed result and clears it before throwing; a good one is cleared only if
    // clear is set. A null result counts as a fatal error. The exception's flag tells a lost
    // connection from a refused statement.
    void check(PGresult* r, bool clear) {
        const ExecStatusType s = r ? PQresultStatus(r) : PGRES_FATAL_ERROR;
        if (s == PGRES_COMMAND_OK || s == PGRES_TUPLES_OK) {
            if (clear) PQclear(r);
            return;
        }
        const std::string message = PQerrorMessage(conn_);
        PQclear(r);
        throw DatabaseError("results server: " + message, PQstatus(conn_) != CONNECTION_OK);
    }
    PGconn* conn_ = nullptr;
};

}  // namespace

std::unique_ptr<PlainSql> openPlainSql(const std::string& setting, bool forWriting, int timeoutMs) {
    // forWriting matters only to SQLite; a PostgreSQL connection is opened the same way for
    // reading and writing.
    if (namesPostgres(setting)) return std::make_unique<PostgresSql>(setting, timeoutMs);
    return std::make_unique<SqliteSql>(setting, forWriting, timeoutMs);
}

}  // namespace results
