// Every SQL statement of the SQLite results database and of the outbox.
// Values go in through bound parameters only.
#include "results/sqlite_backend.h"

#include "platform/file_mode.h"
#include "results/bench_key.h"
#include "results/canonical_form.h"
#include "results/sql_results.h"
#include "results/sqlite_guard.h"

#include <sqlite3.h>
#include <sys/stat.h>

#include <cstdint>
#include <map>
#include <utility>

namespace results {

namespace sqliteTestHooks {
int busyTimeoutMs = 2000;
long maxPageCount = 0;
int schemaVersionLimit = 0;
}  // namespace sqliteTestHooks

namespace {

// Schema versions, each the statements that bring the one before to it.
// A database of a later version than the last here is not touched.
const char* const migrations[] = {
    // version 1
    R"sql(
CREATE TABLE calibration_file (
    sha256   TEXT PRIMARY KEY,
    name     TEXT NOT NULL,
    contents BLOB NOT NULL
) STRICT;
CREATE TABLE series (
    id             INTEGER PRIMARY KEY,
    uid            TEXT NOT NULL UNIQUE,
    bench_id       TEXT NOT NULL,
    bench_sequence INTEGER NOT NULL CHECK (bench_sequence >= 1),
    stored_at_utc  TEXT NOT NULL,
    result_file    TEXT NOT NULL,
    operator       TEXT NOT NULL,
    test_date      TEXT NOT NULL,
    remarks        TEXT NOT NULL,
    max_error      TEXT NOT NULL,
    min_error      TEXT NOT NULL,
    tolerance      TEXT NOT NULL,
    cyclic_volume  TEXT NOT NULL,
    marks          TEXT NOT NULL,
    tabla_sha256   TEXT NOT NULL REFERENCES calibration_file (sha256),
    span_sha256    TEXT NOT NULL REFERENCES calibration_file (sha256),
    previous_hash  TEXT NOT NULL,
    hash           TEXT NOT NULL,
    UNIQUE (bench_id, bench_sequence)
) STRICT;
CREATE INDEX series_stored_at ON series (stored_at_utc);
CREATE TABLE series_meter (
    series_id     INTEGER NOT NULL REFERENCES series (id),
    meter         INTEGER NOT NULL CHECK (meter BETWEEN 1 AND 3),
    type          TEXT NOT NULL,
    model         TEXT NOT NULL,
    manufacturer  TEXT NOT NULL,
    serial_number TEXT NOT NULL,
    customer      TEXT NOT NULL,
    cyclic_volume TEXT NOT NULL,
    max_pressure  TEXT NOT NULL,
    PRIMARY KEY (series_id, meter)
) STRICT;
CREATE INDEX series_meter_serial ON series_meter (serial_number);
CREATE TABLE series_test (
    series_id            INTEGER NOT NULL REFERENCES series (id),
    test                 INTEGER NOT NULL CHECK (test BETWEEN 1 AND 3),
    kind                 TEXT NOT NULL CHECK (kind IN ('automatic', 'manual')),
    mean_flow_rate       REAL NOT NULL,
    flow_rate_setting    TEXT NOT NULL,
    test_volume_setting  TEXT NOT NULL,
    bell_temperature     REAL NOT NULL,
    bell_pressure        REAL NOT NULL,
    inlet_temperature    REAL NOT NULL,
    outlet_temperature   REAL NOT NULL,
    atmospheric_pressure REAL NOT NULL,
    PRIMARY KEY (series_id, test)
) STRICT;
CREATE TABLE test_result (
    series_id               INTEGER NOT NULL,
    test                    INTEGER NOT NULL,
    meter                   INTEGER NOT NULL CHECK (meter BETWEEN 1 AND 3),
    error                   REAL,
    pressure_loss           REAL NOT NULL,
    high                    INTEGER CHECK (high IN (0, 1)),
    lowest_error            REAL NOT NULL,
    highest_error           REAL NOT NULL,
    verdict                 TEXT NOT NULL CHECK (verdict IN ('PASS', 'FAIL', 'NO RESULT')),
    meter_temperature       REAL NOT NULL,
    meter_absolute_pressure REAL NOT NULL,
    PRIMARY KEY (series_id, test, meter),
    FOREIGN KEY (series_id, test) REFERENCES series_test (series_id, test)
) STRICT;
CREATE TRIGGER calibration_file_kept BEFORE UPDATE ON calibration_file
    BEGIN SELECT RAISE(ABORT, 'stored results are never changed'); END;
CREATE TRIGGER calibration_file_not_deleted BEFORE DELETE ON calibration_file
    BEGIN SELECT RAISE(ABORT, 'stored results are never deleted'); END;
CREATE TRIGGER series_kept BEFORE UPDATE ON series
    BEGIN SELECT RAISE(ABORT, 'stored results are never changed'); END;
CREATE TRIGGER series_not_deleted BEFORE DELETE ON series
    BEGIN SELECT RAISE(ABORT, 'stored results are never deleted'); END;
CREATE TRIGGER series_meter_kept BEFORE UPDATE ON series_meter
    BEGIN SELECT RAISE(ABORT, 'stored results are never changed'); END;
CREATE TRIGGER series_meter_not_deleted BEFORE DELETE ON series_meter
    BEGIN SELECT RAISE(ABORT, 'stored results are never deleted'); END;
CREATE TRIGGER series_test_kept BEFORE UPDATE ON series_test
    BEGIN SELECT RAISE(ABORT, 'stored results are never changed'); END;
CREATE TRIGGER series_test_not_deleted BEFORE DELETE ON series_test
    BEGIN SELECT RAISE(ABORT, 'stored results are never deleted'); END;
CREATE TRIGGER test_result_kept BEFORE UPDATE ON test_result
    BEGIN SELECT RAISE(ABORT, 'stored results are never changed'); END;
CREATE TRIGGER test_result_not_deleted BEFORE DELETE ON test_result
    BEGIN SELECT RAISE(ABORT, 'stored results are never deleted'); END;
)sql",
    // version 2: the form a series was written in and whether the simulated
    // bench measured it; each test's time, flow flag and calibration
    // (series stored before keep form 1 and empty test fields)
    R"sql(
ALTER TABLE series ADD COLUMN form_version INTEGER NOT NULL DEFAULT 1 CHECK (form_version >= 1);
ALTER TABLE series ADD COLUMN simulated INTEGER NOT NULL DEFAULT 0 CHECK (simulated IN (0, 1));
ALTER TABLE series_test ADD COLUMN measured_at_utc TEXT NOT NULL DEFAULT '';
ALTER TABLE series_test ADD COLUMN flow_off_test_data INTEGER NOT NULL DEFAULT 0 CHECK (flow_off_test_data IN (0, 1));
ALTER TABLE series_test ADD COLUMN tabla_sha256 TEXT NOT NULL DEFAULT '';
ALTER TABLE series_test ADD COLUMN span_sha256 TEXT NOT NULL DEFAULT '';
)sql",
    // version 3: each series signed by its bench's key, the public halves
    // kept with the bench
    R"sql(
ALTER TABLE series ADD COLUMN signature TEXT NOT NULL DEFAULT '';
CREATE TABLE bench_key (
    bench_id      TEXT NOT NULL,
    from_sequence INTEGER NOT NULL CHECK (from_sequence >= 1),
    public_key    TEXT NOT NULL,
    PRIMARY KEY (bench_id, from_sequence)
) STRICT;
CREATE TRIGGER bench_key_kept BEFORE UPDATE ON bench_key
    BEGIN SELECT RAISE(ABORT, 'stored results are never changed'); END;
CREATE TRIGGER bench_key_not_deleted BEFORE DELETE ON bench_key
    BEGIN SELECT RAISE(ABORT, 'stored results are never deleted'); END;
)sql",
    // version 4: the serial number looked up by its trimmed text, as typed
    // with blanks around it or not
    R"sql(
CREATE INDEX series_meter_serial_trimmed ON series_meter (trim(serial_number));
)sql",
    // version 5: the program that stored a series and the settings its
    // certificate is made from, one row per named setting (series stored
    // before have none and are certified with the settings of the day)
    R"sql(
ALTER TABLE series ADD COLUMN program_version TEXT NOT NULL DEFAULT '';
CREATE TABLE series_setting (
    series_id INTEGER NOT NULL REFERENCES series (id),
    name      TEXT NOT NULL,
    value     TEXT NOT NULL,
    PRIMARY KEY (series_id, name)
) STRICT;
CREATE TRIGGER series_setting_kept BEFORE UPDATE ON series_setting
    BEGIN SELECT RAISE(ABORT, 'stored results are never changed'); END;
CREATE TRIGGER series_setting_not_deleted BEFORE DELETE ON series_setting
    BEGIN SELECT RAISE(ABORT, 'stored results are never deleted'); END;
)sql",
    // version 6: every run of each test with what it observed (counts,
    // pulses, readings, the sensor means), and the leakage test in force
    // with the series (series stored before have no runs and no leakage test)
    R"sql(
ALTER TABLE series ADD COLUMN leakage_tested_at_utc TEXT NOT NULL DEFAULT '';
ALTER TABLE series ADD COLUMN leakage_seconds INTEGER NOT NULL DEFAULT 0;
ALTER TABLE series ADD COLUMN leakage_litres REAL NOT NULL DEFAULT 0;
CREATE TABLE test_run (
    series_id            INTEGER NOT NULL,
    test                 INTEGER NOT NULL,
    run                  INTEGER NOT NULL CHECK (run >= 1),
    measured_at_utc      TEXT NOT NULL,
    mean_flow_rate       REAL NOT NULL,
    bell_temperature     REAL NOT NULL,
    bell_pressure        REAL NOT NULL,
    inlet_temperature    REAL NOT NULL,
    outlet_temperature   REAL NOT NULL,
    atmospheric_pressure REAL NOT NULL,
    meter_constant       REAL NOT NULL,
    real_test_volume     REAL NOT NULL,
    test_pulses          INTEGER NOT NULL,
    bell_count_at_start  INTEGER NOT NULL,
    bell_count_at_end    INTEGER NOT NULL,
    run_seconds          INTEGER NOT NULL,
    initial_bell_reading REAL NOT NULL,
    final_bell_reading   REAL NOT NULL,
    PRIMARY KEY (series_id, test, run),
    FOREIGN KEY (series_id, test) REFERENCES series_test (series_id, test)
) STRICT;
CREATE TABLE run_meter (
    series_id           INTEGER NOT NULL,
    test                INTEGER NOT NULL,
    run                 INTEGER NOT NULL,
    meter               INTEGER NOT NULL CHECK (meter BETWEEN 1 AND 3),
    error               REAL,
    corrected_volume    REAL NOT NULL,
    pressure_loss       REAL NOT NULL,
    first_channel_value INTEGER NOT NULL,
    last_channel_value  INTEGER NOT NULL,
    pulses              INTEGER NOT NULL,
    initial_reading     REAL NOT NULL,
    final_reading       REAL NOT NULL,
    PRIMARY KEY (series_id, test, run, meter),
    FOREIGN KEY (series_id, test, run) REFERENCES test_run (series_id, test, run)
) STRICT;
CREATE TRIGGER test_run_kept BEFORE UPDATE ON test_run
    BEGIN SELECT RAISE(ABORT, 'stored results are never changed'); END;
CREATE TRIGGER test_run_not_deleted BEFORE DELETE ON test_run
    BEGIN SELECT RAISE(ABORT, 'stored results are never deleted'); END;
CREATE TRIGGER run_meter_kept BEFORE UPDATE ON run_meter
    BEGIN SELECT RAISE(ABORT, 'stored results are never changed'); END;
CREATE TRIGGER run_meter_not_deleted BEFORE DELETE ON run_meter
    BEGIN SELECT RAISE(ABORT, 'stored results are never deleted'); END;
)sql",
    // version 7: a series' id is never given again, even after the last
    // series was taken out past the triggers (AUTOINCREMENT: SQLite keeps
    // the highest id ever given); the test date also as an ISO date
    // (DD/MM/YY, years 69-99 in the 1900s, 00-68 in the 2000s; NULL where
    // the text is no date: a day its month has not comes back moved on by
    // the '+0 days', so it differs). The table is made anew with its rows as they
    // are, ids included, then its index and triggers (run with the foreign
    // keys off, as SQLite asks for a table rebuilt).
    R"sql(
CREATE TABLE series_rebuilt (
    id             INTEGER PRIMARY KEY AUTOINCREMENT,
    uid            TEXT NOT NULL UNIQUE,
    bench_id       TEXT NOT NULL,
    bench_sequence INTEGER NOT NULL CHECK (bench_sequence >= 1),
    stored_at_utc  TEXT NOT NULL,
    result_file    TEXT NOT NULL,
    operator       TEXT NOT NULL,
    test_date      TEXT NOT NULL,
    remarks        TEXT NOT NULL,
    max_error      TEXT NOT NULL,
    min_error      TEXT NOT NULL,
    tolerance      TEXT NOT NULL,
    cyclic_volume  TEXT NOT NULL,
    marks          TEXT NOT NULL,
    tabla_sha256   TEXT NOT NULL REFERENCES calibration_file (sha256),
    span_sha256    TEXT NOT NULL REFERENCES calibration_file (sha256),
    previous_hash  TEXT NOT NULL,
    hash           TEXT NOT NULL,
    form_version   INTEGER NOT NULL DEFAULT 1 CHECK (form_version >= 1),
    simulated      INTEGER NOT NULL DEFAULT 0 CHECK (simulated IN (0, 1)),
    signature      TEXT NOT NULL DEFAULT '',
    program_version TEXT NOT NULL DEFAULT '',
    leakage_tested_at_utc TEXT NOT NULL DEFAULT '',
    leakage_seconds INTEGER NOT NULL DEFAULT 0,
    leakage_litres REAL NOT NULL DEFAULT 0,
    test_date_iso  TEXT GENERATED ALWAYS AS (
        CASE WHEN test_date GLOB '[0-9][0-9]/[0-9][0-9]/[0-9][0-9]'
             AND date(printf('%04d-%s-%s', CASE WHEN CAST(substr(test_date, 7, 2) AS INTEGER) >= 69 THEN 1900 ELSE 2000 END
                                           + CAST(substr(test_date, 7, 2) AS INTEGER),
                             substr(test_date, 4, 2), substr(test_date, 1, 2)), '+0 days')
                 = printf('%04d-%s-%s', CASE WHEN CAST(substr(test_date, 7, 2) AS INTEGER) >= 69 THEN 1900 ELSE 2000 END
                                        + CAST(substr(test_date, 7, 2) AS INTEGER),
                          substr(test_date, 4, 2), substr(test_date, 1, 2))
        THEN printf('%04d-%s-%s', CASE WHEN CAST(substr(test_date, 7, 2) AS INTEGER) >= 69 THEN 1900 ELSE 2000 END
                                  + CAST(substr(test_date, 7, 2) AS INTEGER),
                    substr(test_date, 4, 2), substr(test_date, 1, 2))
        END) VIRTUAL,
    UNIQUE (bench_id, bench_sequence)
) STRICT;
INSERT INTO series_rebuilt (id, uid, bench_id, bench_sequence, stored_at_utc, result_file, operator, test_date, remarks, max_error, min_error, tolerance, cyclic_volume, marks, tabla_sha256, span_sha256, previous_hash, hash, form_version, simulated, signature, program_version, leakage_tested_at_utc, leakage_seconds, leakage_litres) SELECT id, uid, bench_id, bench_sequence, stored_at_utc, result_file, operator, test_date, remarks, max_error, min_error, tolerance, cyclic_volume, marks, tabla_sha256, span_sha256, previous_hash, hash, form_version, simulated, signature, program_version, leakage_tested_at_utc, leakage_seconds, leakage_litres FROM series;
DROP TABLE series;
ALTER TABLE series_rebuilt RENAME TO series;
CREATE INDEX series_stored_at ON series (stored_at_utc);
CREATE INDEX series_test_date_iso ON series (test_date_iso);
CREATE TRIGGER series_kept BEFORE UPDATE ON series
    BEGIN SELECT RAISE(ABORT, 'stored results are never changed'); END;
CREATE TRIGGER series_not_deleted BEFORE DELETE ON series
    BEGIN SELECT RAISE(ABORT, 'stored results are never deleted'); END;
)sql",
    // version 8: the verdict each result's certificate prints, with its rule
    // (series stored before have none), and every certificate made of a
    // series: its number, when, the one it replaces and why. The numbers
    // of the certificates are never given again (AUTOINCREMENT), and a
    // certificate is replaced once.
    R"sql(
CREATE TABLE result_decision (
    series_id INTEGER NOT NULL,
    test      INTEGER NOT NULL,
    meter     INTEGER NOT NULL CHECK (meter BETWEEN 1 AND 3),
    rule      TEXT NOT NULL CHECK (rule IN ('simple', 'guarded')),
    decision  TEXT NOT NULL CHECK (decision IN ('PASS', 'CONDITIONAL PASS', 'CONDITIONAL FAIL', 'FAIL', 'NO RESULT')),
    PRIMARY KEY (series_id, test, meter),
    FOREIGN KEY (series_id, test, meter) REFERENCES test_result (series_id, test, meter)
) STRICT;
CREATE TABLE certificate_issue (
    id            INTEGER PRIMARY KEY AUTOINCREMENT,
    number        TEXT NOT NULL,
    series_id     INTEGER NOT NULL REFERENCES series (id),
    meter         INTEGER NOT NULL CHECK (meter BETWEEN 1 AND 3),
    issued_at_utc TEXT NOT NULL,
    replaces      TEXT NOT NULL,
    reason        TEXT NOT NULL,
    rule          TEXT NOT NULL
) STRICT;
CREATE INDEX certificate_issue_series ON certificate_issue (series_id);
CREATE INDEX certificate_issue_number ON certificate_issue (number);
CREATE UNIQUE INDEX certificate_replaced_once ON certificate_issue (replaces) WHERE replaces <> '';
CREATE TRIGGER result_decision_kept BEFORE UPDATE ON result_decision
    BEGIN SELECT RAISE(ABORT, 'stored results are never changed'); END;
CREATE TRIGGER result_decision_not_deleted BEFORE DELETE ON result_decision
    BEGIN SELECT RAISE(ABORT, 'stored results are never deleted'); END;
CREATE TRIGGER certificate_issue_kept BEFORE UPDATE ON certificate_issue
    BEGIN SELECT RAISE(ABORT, 'stored results are never changed'); END;
CREATE TRIGGER certificate_issue_not_deleted BEFORE DELETE ON certificate_issue
    BEGIN SELECT RAISE(ABORT, 'stored results are never deleted'); END;
)sql",
};
constexpr int schemaVersion = static_cast<int>(sizeof migrations / sizeof migrations[0]);

const char* const outboxSchema = R"sql(
CREATE TABLE IF NOT EXISTS outbox (
    position      INTEGER PRIMARY KEY,
    uid           TEXT NOT NULL UNIQUE,
    queued_at_utc TEXT NOT NULL,
    series        TEXT NOT NULL,
    tabla         BLOB NOT NULL,
    span          BLOB NOT NULL
) STRICT;
)sql";

class Statement;

// One open SQLite file.
class Connection {
public:
    Connection(const std::string& path, bool forWriting, bool create) : path_(path) {
        int flags = SQLITE_OPEN_NOMUTEX | SQLITE_OPEN_NOFOLLOW;  // never through a link planted at the name
        struct stat st {};
        const bool exists = ::stat(path.c_str(), &st) == 0;
        if (!exists && !create) throw NoDatabase("no results database " + path);
        const bool readOnly = !forWriting || (exists && (st.st_mode & 0222) == 0);
        flags |= readOnly ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE;
        if (!readOnly && !exists) platform::createInFileMode(path.c_str());
        prepareSqliteLibrary();
        int rc = sqlite3_open_v2(path.c_str(), &db_, flags, nullptr);
        try {
            if (rc != SQLITE_OK) fail("open", rc);
            sqlite3_extended_result_codes(db_, 1);
            guardSqlite(db_, work_);
            sqlite3_busy_timeout(db_, sqliteTestHooks::busyTimeoutMs);
            if (sqliteTestHooks::maxPageCount > 0)
                exec(("PRAGMA max_page_count = " + std::to_string(sqliteTestHooks::maxPageCount)).c_str());
            exec("PRAGMA foreign_keys = ON");
            if (!readOnly) {
                exec("PRAGMA journal_mode = WAL");
                exec("PRAGMA synchronous = FULL");
            }
            // Reading the schema here finds a file that is no database at all.
            exec("SELECT count(*) FROM sqlite_schema");
        } catch (...) {
            sqlite3_close_v2(db_);  // the destructor does not run for a constructor that throws
            throw;
        }
    }
    ~Connection() { sqlite3_close_v2(db_); }
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    void exec(const char* sql) {
        startStatement();
        char* message = nullptr;
        int rc = sqlite3_exec(db_, sql, nullptr, nullptr, &message);
        if (rc != SQLITE_OK) {
            std::string text = message ? message : sqlite3_errstr(rc);
            sqlite3_free(message);
            throw DatabaseError(path_ + ": " + text);
        }
    }
    [[noreturn]] void fail(const char* what, int rc) {
        std::string text = db_ ? sqlite3_errmsg(db_) : sqlite3_errstr(rc);
        const int primary = rc & 0xff;
        throw DatabaseError(path_ + ": " + what + ": " + text, false,
                            primary == SQLITE_CONSTRAINT || primary == SQLITE_MISMATCH || primary == SQLITE_TOOBIG);
    }
    sqlite3* handle() { return db_; }
    int userVersion();
    void startStatement() { work_.ticks = 0; }

private:
    std::string path_;
    sqlite3* db_ = nullptr;
    SqliteWorkLimit work_;
};

class Statement {
public:
    Statement(Connection& c, const char* sql) : c_(c) {
        c.startStatement();
        int rc = sqlite3_prepare_v2(c.handle(), sql, -1, &st_, nullptr);
        if (rc != SQLITE_OK) c.fail("prepare", rc);
    }
    ~Statement() { sqlite3_finalize(st_); }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    Statement& bind(int i, const std::string& text) {
        check(sqlite3_bind_text(st_, i, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT));
        return *this;
    }
    Statement& bind(int i, const char* text) { return bind(i, std::string(text)); }
    Statement& bind(int i, std::int64_t v) {
        check(sqlite3_bind_int64(st_, i, v));
        return *this;
    }
    Statement& bind(int i, int v) { return bind(i, static_cast<std::int64_t>(v)); }
    Statement& bind(int i, double v) {
        check(sqlite3_bind_double(st_, i, v));
        return *this;
    }
    Statement& bind(int i, const std::optional<double>& v) {
        if (v) return bind(i, *v);
        check(sqlite3_bind_null(st_, i));
        return *this;
    }
    Statement& bind(int i, const std::optional<bool>& v) {
        if (v) return bind(i, *v ? 1 : 0);
        check(sqlite3_bind_null(st_, i));
        return *this;
    }
    Statement& bind(int i, const std::vector<std::uint8_t>& blob) {
        check(sqlite3_bind_blob(st_, i, blob.data(), static_cast<int>(blob.size()), SQLITE_TRANSIENT));
        return *this;
    }
    // true: a row is there
    bool step() {
        int rc = sqlite3_step(st_);
        if (rc == SQLITE_ROW) return true;
        if (rc == SQLITE_DONE) return false;
        c_.fail("step", rc);
    }
    void run() {
        while (step()) {
        }
    }
    std::string text(int column) {
        const unsigned char* t = sqlite3_column_text(st_, column);
        return t ? std::string(reinterpret_cast<const char*>(t), static_cast<std::size_t>(sqlite3_column_bytes(st_, column)))
                 : std::string();
    }
    std::int64_t integer(int column) { return sqlite3_column_int64(st_, column); }
    double real(int column) { return sqlite3_column_double(st_, column); }
    bool isNull(int column) { return sqlite3_column_type(st_, column) == SQLITE_NULL; }
    int parameterCount() { return sqlite3_bind_parameter_count(st_); }
    Statement& bindNull(int i) {
        check(sqlite3_bind_null(st_, i));
        return *this;
    }
    int columns() { return sqlite3_column_count(st_); }
    SqlValue value(int column) {
        switch (sqlite3_column_type(st_, column)) {
        case SQLITE_INTEGER: return integer(column);
        case SQLITE_FLOAT: return real(column);
        case SQLITE_BLOB: return blob(column);
        case SQLITE_NULL: return std::monostate{};
        default: return text(column);
        }
    }
    std::vector<std::uint8_t> blob(int column) {
        const auto* b = static_cast<const std::uint8_t*>(sqlite3_column_blob(st_, column));
        const int n = sqlite3_column_bytes(st_, column);
        return b ? std::vector<std::uint8_t>(b, b + n) : std::vector<std::uint8_t>();
    }

private:
    void check(int rc) {
        if (rc != SQLITE_OK) c_.fail("bind", rc);
    }
    Connection& c_;
    sqlite3_stmt* st_ = nullptr;
};

int Connection::userVersion() {
    Statement s(*this, "PRAGMA user_version");
    return s.step() ? static_cast<int>(s.integer(0)) : 0;
}

// A transaction that is rolled back unless committed.
class Transaction {
public:
    explicit Transaction(Connection& c, const char* begin = "BEGIN IMMEDIATE") : c_(c) { c_.exec(begin); }
    ~Transaction() {
        if (!done_) sqlite3_exec(c_.handle(), "ROLLBACK", nullptr, nullptr, nullptr);
    }
    void commit() {
        c_.exec("COMMIT");
        done_ = true;
    }

private:
    Connection& c_;
    bool done_ = false;
};

void bringSchemaUp(Connection& c) {
    const int last = sqliteTestHooks::schemaVersionLimit > 0 ? sqliteTestHooks::schemaVersionLimit : schemaVersion;
    // A table made anew (version 7) must not meet the foreign keys of the
    // rows that refer to it; they are checked whole before the commit. The
    // setting takes effect only outside a transaction.
    c.exec("PRAGMA foreign_keys = OFF");
    struct KeysBackOn {
        Connection& c;
        ~KeysBackOn() { sqlite3_exec(c.handle(), "PRAGMA foreign_keys = ON", nullptr, nullptr, nullptr); }
    } keysBackOn{c};
    Transaction t(c);
    const int version = c.userVersion();
    if (version > schemaVersion)
        throw DatabaseError("results database of schema version " + std::to_string(version) +
                            ", newer than this program's " + std::to_string(schemaVersion));
    for (int v = version; v < last; ++v) {
        c.exec(migrations[v]);
        c.exec(("PRAGMA user_version = " + std::to_string(v + 1)).c_str());
    }
    if (version < last) {
        Statement check(c, "PRAGMA foreign_key_check");
        if (check.step()) throw DatabaseError("results database: a stored row refers to no row after the upgrade");
    }
    t.commit();
}

// What runs in the program when a results file is read or written is ours
// only: no view (a view in place of a table, say an endless recursive query
// called "series"), and no trigger on one of our tables that our migrations
// never make; each of our tables and indexes is what its name says. That a
// trigger of ours was dropped to change a row is left to verify, whose
// hashes find the change and name the series.
struct SchemaObject {
    std::string type, table, sql;
};

std::map<std::string, SchemaObject> schemaObjects(sqlite3* db) {
    std::map<std::string, SchemaObject> objects;
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(db, "SELECT type, name, tbl_name, sql FROM sqlite_schema", -1, &st, nullptr) != SQLITE_OK)
        return objects;
    auto text = [&](int column) {
        const unsigned char* t = sqlite3_column_text(st, column);
        return t ? std::string(reinterpret_cast<const char*>(t)) : std::string();
    };
    while (sqlite3_step(st) == SQLITE_ROW) objects[text(1)] = {text(0), text(2), text(3)};
    sqlite3_finalize(st);
    return objects;
}

std::string schemaProblem(Connection& c, int version) {
    sqlite3* made = nullptr;
    if (sqlite3_open(":memory:", &made) != SQLITE_OK) {
        sqlite3_close(made);
        return "no memory to check the schema";
    }
    for (int v = 0; v < version; ++v)
        if (sqlite3_exec(made, migrations[v], nullptr, nullptr, nullptr) != SQLITE_OK) break;
    const std::map<std::string, SchemaObject> ours = schemaObjects(made);
    sqlite3_close(made);
    const std::map<std::string, SchemaObject> found = schemaObjects(c.handle());
    for (const auto& [name, o] : found) {
        const auto mine = ours.find(name);
        if (o.type == "view") return "it holds a view " + name + ", which this program never makes";
        if (mine != ours.end() && mine->second.type != o.type)
            return "its " + mine->second.type + " " + name + " is a " + o.type;
        if (mine == ours.end() && o.type == "trigger" && ours.count(o.table))
            return "it holds a trigger " + name + " on " + o.table + ", which this program never makes";
    }
    return {};
}

void checkOwnSchema(Connection& c, const std::string& path) {
    const int version = c.userVersion();
    if (version <= 0 || version > schemaVersion) return;  // an empty file, or refused by its version
    const std::string problem = schemaProblem(c, version);
    if (!problem.empty()) throw DatabaseError(path + ": not a results database of this program: " + problem);
}

// The statement with each $n outside a quoted text or name written ?n, or
// a plain ? when they come in order, each once ($1, $2, ...): SQLite looks
// each ?n up among those before it as it makes the statement, which for a
// list of 500 ids costs more than running it.
std::string numberedParameters(const std::string& sql) {
    std::string numbered, plain;
    numbered.reserve(sql.size());
    plain.reserve(sql.size());
    bool inOrder = true;
    long expected = 1;
    char quote = 0;
    for (std::size_t i = 0; i < sql.size(); ++i) {
        const char c = sql[i];
        if (quote) {
            if (c == quote) quote = 0;
        } else if (c == '\'' || c == '"') {
            quote = c;
        } else if (c == '$' && i + 1 < sql.size() && sql[i + 1] >= '0' && sql[i + 1] <= '9') {
            std::size_t end = i + 1;
            long number = 0;
            for (; end < sql.size() && sql[end] >= '0' && sql[end] <= '9'; ++end)
                if (number < 1000000) number = number * 10 + (sql[end] - '0');
            inOrder = inOrder && number == expected++;
            numbered += '?';
            numbered.append(sql, i + 1, end - i - 1);
            plain += '?';
            i = end - 1;
            continue;
        }
        numbered += c;
        plain += c;
    }
    return inOrder ? plain : numbered;
}

// The session the results interface runs on: a statement's $n parameters
// are bound by their names, its rows read by each column's stored kind.
class SqliteSession : public SqlSession {
public:
    SqliteSession(const std::string& path, bool forWriting) : c_(path, forWriting, forWriting) {}
    Connection& connection() { return c_; }

    void beginChainWrite(const std::string&) override { c_.exec("BEGIN IMMEDIATE"); }
    void beginRead() override { c_.exec("BEGIN"); }
    void commit() override { c_.exec("COMMIT"); }
    void rollback() noexcept override { sqlite3_exec(c_.handle(), "ROLLBACK", nullptr, nullptr, nullptr); }
    std::string byteOrder(const std::string& column) const override { return column; }

    std::vector<SqlRow> query(const std::string& sql, const SqlRow& params) override {
        // $n becomes SQLite's ?n, whose number is its index: binding by name
        // would look each one up among all of a statement's (a list of 500
        // ids made reading 10 000 series take as long again).
        Statement s(c_, numberedParameters(sql).c_str());
        const int count = s.parameterCount();
        for (std::size_t i = 0; i < params.size() && static_cast<int>(i) < count; ++i)
            std::visit([&](const auto& v) { bindValue(s, static_cast<int>(i) + 1, v); }, params[i]);
        std::vector<SqlRow> rows;
        const int columns = s.columns();
        while (s.step()) {
            SqlRow& row = rows.emplace_back();
            row.reserve(static_cast<std::size_t>(columns));
            for (int column = 0; column < columns; ++column) row.push_back(s.value(column));
        }
        return rows;
    }

private:
    static void bindValue(Statement& s, int at, const std::monostate&) { s.bindNull(at); }
    static void bindValue(Statement& s, int at, const bool& v) { s.bind(at, std::int64_t{v ? 1 : 0}); }
    template <class T>
    static void bindValue(Statement& s, int at, const T& v) { s.bind(at, v); }
    Connection c_;
};

}  // namespace

std::unique_ptr<ResultsBackend> openSqliteResults(const std::string& path, bool forWriting) {
    auto session = std::make_unique<SqliteSession>(path, forWriting);
    Connection& c = session->connection();
    bool empty = false;
    if (forWriting) {
        checkOwnSchema(c, path);
        bringSchemaUp(c);
    } else {
        const int version = c.userVersion();
        if (version != schemaVersion && version != 0)
            throw DatabaseError(path + ": schema version " + std::to_string(version) + ", this program reads " +
                                std::to_string(schemaVersion));
        empty = version == 0;
        checkOwnSchema(c, path);
    }
    return sqlResults(std::move(session), empty);
}

namespace {

// The columns an outbox of an earlier program lacks are added to it.
Connection& openOutbox(Connection& c) {
    c.exec(outboxSchema);
    bool hasHash = false;
    {
        Statement columns(c, "SELECT name FROM pragma_table_info('outbox')");
        while (columns.step()) hasHash = hasHash || columns.text(0) == "content_hash";
    }
    if (!hasHash) {
        // An entry put by an earlier program has no hash: it is not sent
        // until someone has looked at it (gasbench results outbox names it).
        c.exec("ALTER TABLE outbox ADD COLUMN content_hash TEXT NOT NULL DEFAULT '';"
               "ALTER TABLE outbox ADD COLUMN signature TEXT NOT NULL DEFAULT '';"
               "ALTER TABLE outbox ADD COLUMN public_key TEXT NOT NULL DEFAULT '';"
               "ALTER TABLE outbox ADD COLUMN refusal TEXT NOT NULL DEFAULT ''");
    }
    return c;
}

// Why an entry cannot be sent as it is; empty when it is the series its
// bench put there.
std::string outboxDamage(const std::string& form, const std::string& contentHash, const std::string& signature,
                         const std::string& publicKey, const StoredSeries& series) {
    if (contentHash.empty()) return "kept without its hash (put there by an earlier program)";
    if (sha256Hex(form) != contentHash) return "changed in the outbox: its content does not give its hash";
    if (!signatureMatches(publicKey, contentHash, signature))
        return "changed in the outbox: its hash does not carry the bench's signature";
    if (publicKey != benchKey().publicHex) return "signed with another key than this bench's";
    if (sha256Hex(series.bellTable.contents) != series.bellTable.sha256 ||
        sha256Hex(series.spans.contents) != series.spans.sha256)
        return "changed in the outbox: its calibration files do not give their SHA-256";
    return {};
}

}  // namespace

void putInOutbox(const std::string& path, const StoredSeries& series, const std::string& refusal) {
    Connection c(path, true, true);
    openOutbox(c);
    const std::string form = canonicalForm(series);
    const std::string hash = sha256Hex(form);
    const BenchKey& key = benchKey();
    Statement s(c, "INSERT INTO outbox (uid, queued_at_utc, series, tabla, span, content_hash, signature, public_key, "
                   "refusal) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9) "
                   "ON CONFLICT (uid) DO UPDATE SET refusal = excluded.refusal");
    s.bind(1, series.uid).bind(2, series.storedAtUtc).bind(3, form);
    s.bind(4, series.bellTable.contents).bind(5, series.spans.contents).bind(6, hash);
    s.bind(7, signatureHex(key, hash)).bind(8, key.publicHex).bind(9, refusal).run();
}

void refuseInOutbox(const std::string& path, const std::string& uid, const std::string& refusal) {
    Connection c(path, true, false);
    openOutbox(c);
    Statement s(c, "UPDATE outbox SET refusal = ?2 WHERE uid = ?1");
    s.bind(1, uid).bind(2, refusal).run();
}

std::vector<OutboxEntry> outboxEntries(const std::string& path) {
    std::vector<OutboxEntry> out;
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return out;
    Connection c(path, true, false);
    openOutbox(c);
    Statement s(c, "SELECT uid, queued_at_utc, series, tabla, span, content_hash, signature, public_key, refusal "
                   "FROM outbox ORDER BY position");
    while (s.step()) {
        OutboxEntry e;
        e.uid = s.text(0);
        e.queuedAtUtc = s.text(1);
        const std::string form = s.text(2);
        try {
            e.series = seriesFromCanonicalForm(form);
            e.series.bellTable.contents = s.blob(3);
            e.series.spans.contents = s.blob(4);
            e.damage = outboxDamage(form, s.text(5), s.text(6), s.text(7), e.series);
            if (e.series.uid != e.uid && e.damage.empty()) e.damage = "changed in the outbox: its uid is not its own";
        } catch (const std::runtime_error& error) {
            e.damage = std::string("not readable: ") + error.what();
        }
        e.refusal = s.text(8);
        out.push_back(std::move(e));
    }
    return out;
}

std::vector<StoredSeries> seriesInOutbox(const std::string& path) {
    std::vector<StoredSeries> out;
    for (OutboxEntry& e : outboxEntries(path)) out.push_back(std::move(e.series));
    return out;
}

void removeFromOutbox(const std::string& path, const std::string& uid) {
    Connection c(path, true, false);
    Statement s(c, "DELETE FROM outbox WHERE uid = ?1");
    s.bind(1, uid).run();
}

}  // namespace results
