// Every SQL statement of the SQLite results database and of the outbox.
// Values go in through bound parameters only.
#include "results/sqlite_backend.h"

#include "results/canonical_form.h"

#include <sqlite3.h>
#include <sys/stat.h>

#include <cstdint>
#include <utility>

namespace results {

namespace sqliteTestHooks {
int busyTimeoutMs = 2000;
long maxPageCount = 0;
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
        int flags = SQLITE_OPEN_NOMUTEX;
        struct stat st {};
        const bool exists = ::stat(path.c_str(), &st) == 0;
        if (!exists && !create) throw NoDatabase("no results database " + path);
        const bool readOnly = !forWriting || (exists && (st.st_mode & 0222) == 0);
        flags |= readOnly ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE;
        int rc = sqlite3_open_v2(path.c_str(), &db_, flags, nullptr);
        try {
            if (rc != SQLITE_OK) fail("open", rc);
            sqlite3_extended_result_codes(db_, 1);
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
        throw DatabaseError(path_ + ": " + what + ": " + text);
    }
    sqlite3* handle() { return db_; }
    int userVersion();

private:
    std::string path_;
    sqlite3* db_ = nullptr;
};

class Statement {
public:
    Statement(Connection& c, const char* sql) : c_(c) {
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
    Transaction t(c);
    const int version = c.userVersion();
    if (version > schemaVersion)
        throw DatabaseError("results database of schema version " + std::to_string(version) +
                            ", newer than this program's " + std::to_string(schemaVersion));
    for (int v = version; v < schemaVersion; ++v) {
        c.exec(migrations[v]);
        c.exec(("PRAGMA user_version = " + std::to_string(v + 1)).c_str());
    }
    t.commit();
}

void storeCalibration(Connection& c, const CalibrationFile& f) {
    Statement s(c, "INSERT INTO calibration_file (sha256, name, contents) VALUES (?1, ?2, ?3) "
                   "ON CONFLICT (sha256) DO NOTHING");
    s.bind(1, f.sha256).bind(2, f.name).bind(3, f.contents).run();
}

CalibrationFile loadCalibration(Connection& c, const std::string& sha256) {
    Statement s(c, "SELECT name, contents FROM calibration_file WHERE sha256 = ?1");
    s.bind(1, sha256);
    CalibrationFile f;
    f.sha256 = sha256;
    if (s.step()) {
        f.name = s.text(0);
        f.contents = s.blob(1);
    }
    return f;
}

class SqliteResults : public ResultsBackend {
public:
    SqliteResults(const std::string& path, bool forWriting) : c_(path, forWriting, forWriting) {
        if (forWriting) {
            bringSchemaUp(c_);
        } else {
            const int version = c_.userVersion();
            if (version != schemaVersion && version != 0)
                throw DatabaseError(path + ": schema version " + std::to_string(version) + ", this program reads " +
                                    std::to_string(schemaVersion));
            empty_ = version == 0;
        }
    }

    std::int64_t append(StoredSeries& series) override {
        Transaction t(c_);
        {
            Statement known(c_, "SELECT id FROM series WHERE uid = ?1");
            known.bind(1, series.uid);
            if (known.step()) return known.integer(0);
        }
        series.benchSequence = 1;
        series.previousHash = firstPreviousHash;
        {
            Statement head(c_, "SELECT bench_sequence, hash FROM series WHERE bench_id = ?1 "
                               "ORDER BY bench_sequence DESC LIMIT 1");
            head.bind(1, series.benchId);
            if (head.step()) {
                series.benchSequence = head.integer(0) + 1;
                series.previousHash = head.text(1);
            }
        }
        series.hash = chainHash(series);
        storeCalibration(c_, series.bellTable);
        storeCalibration(c_, series.spans);
        {
            Statement s(c_, "INSERT INTO series (uid, bench_id, bench_sequence, stored_at_utc, result_file, operator, "
                            "test_date, remarks, max_error, min_error, tolerance, cyclic_volume, marks, tabla_sha256, "
                            "span_sha256, previous_hash, hash) "
                            "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14, ?15, ?16, ?17)");
            s.bind(1, series.uid).bind(2, series.benchId).bind(3, series.benchSequence).bind(4, series.storedAtUtc);
            s.bind(5, series.resultFile).bind(6, series.operatorName).bind(7, series.testDate).bind(8, series.remarks);
            s.bind(9, series.maxErrorText).bind(10, series.minErrorText).bind(11, series.toleranceText);
            s.bind(12, series.cyclicVolumeText).bind(13, series.marksText).bind(14, series.bellTable.sha256);
            s.bind(15, series.spans.sha256).bind(16, series.previousHash).bind(17, series.hash);
            s.run();
        }
        series.id = sqlite3_last_insert_rowid(c_.handle());
        for (int m = 1; m <= 3; ++m) {
            const MeterIdentity& i = series.meters[m];
            Statement s(c_, "INSERT INTO series_meter (series_id, meter, type, model, manufacturer, serial_number, "
                            "customer, cyclic_volume, max_pressure) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9)");
            s.bind(1, series.id).bind(2, m).bind(3, i.type).bind(4, i.model).bind(5, i.manufacturer);
            s.bind(6, i.serialNumber).bind(7, i.customer).bind(8, i.cyclicVolume).bind(9, i.maxPressure).run();
        }
        for (const TestResult& r : series.tests) {
            Statement s(c_, "INSERT INTO series_test (series_id, test, kind, mean_flow_rate, flow_rate_setting, "
                            "test_volume_setting, bell_temperature, bell_pressure, inlet_temperature, "
                            "outlet_temperature, atmospheric_pressure) "
                            "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11)");
            s.bind(1, series.id).bind(2, r.test).bind(3, r.kind).bind(4, r.meanFlowRate).bind(5, r.flowRateText);
            s.bind(6, r.testVolumeText).bind(7, r.bellTemperature).bind(8, r.bellPressure);
            s.bind(9, r.inletTemperature).bind(10, r.outletTemperature).bind(11, r.atmosphericPressure).run();
            for (int m = 1; m <= 3; ++m) {
                const MeterResult& mr = r.meters[m];
                Statement e(c_, "INSERT INTO test_result (series_id, test, meter, error, pressure_loss, high, "
                                "lowest_error, highest_error, verdict, meter_temperature, meter_absolute_pressure) "
                                "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11)");
                e.bind(1, series.id).bind(2, r.test).bind(3, m).bind(4, mr.error).bind(5, mr.pressureLoss);
                e.bind(6, mr.high).bind(7, mr.lowestError).bind(8, mr.highestError).bind(9, verdictText(mr.verdict));
                e.bind(10, mr.temperature).bind(11, mr.absolutePressure).run();
            }
        }
        t.commit();
        return series.id;
    }

    std::vector<SeriesSummary> list(const SeriesFilter& filter) override {
        std::vector<SeriesSummary> out;
        if (empty_) return out;
        Statement s(c_, "SELECT s.id, s.bench_id, s.bench_sequence, s.stored_at_utc, s.result_file, s.test_date, "
                        "s.operator, "
                        "(SELECT serial_number FROM series_meter WHERE series_id = s.id AND meter = 1), "
                        "(SELECT serial_number FROM series_meter WHERE series_id = s.id AND meter = 2), "
                        "(SELECT serial_number FROM series_meter WHERE series_id = s.id AND meter = 3) "
                        "FROM series s "
                        "WHERE (?1 = '' OR EXISTS (SELECT 1 FROM series_meter m WHERE m.series_id = s.id "
                        "                          AND trim(m.serial_number) = trim(?1))) "
                        "AND (?2 = '' OR s.stored_at_utc >= ?2) "
                        "ORDER BY s.stored_at_utc, s.id");
        s.bind(1, filter.serialNumber).bind(2, filter.sinceDate);
        while (s.step()) {
            SeriesSummary r;
            r.id = s.integer(0);
            r.benchId = s.text(1);
            r.benchSequence = s.integer(2);
            r.storedAtUtc = s.text(3);
            r.resultFile = s.text(4);
            r.testDate = s.text(5);
            r.operatorName = s.text(6);
            for (int m = 1; m <= 3; ++m) r.serialNumbers[m] = s.text(6 + m);
            out.push_back(r);
        }
        return out;
    }

    std::optional<StoredSeries> load(std::int64_t id) override {
        if (empty_) return std::nullopt;
        Transaction t(c_, "BEGIN");  // one consistent view of the series
        StoredSeries series;
        {
            Statement s(c_, "SELECT uid, bench_id, bench_sequence, stored_at_utc, result_file, operator, test_date, "
                            "remarks, max_error, min_error, tolerance, cyclic_volume, marks, tabla_sha256, "
                            "span_sha256, previous_hash, hash FROM series WHERE id = ?1");
            s.bind(1, id);
            if (!s.step()) return std::nullopt;
            series.id = id;
            series.uid = s.text(0);
            series.benchId = s.text(1);
            series.benchSequence = s.integer(2);
            series.storedAtUtc = s.text(3);
            series.resultFile = s.text(4);
            series.operatorName = s.text(5);
            series.testDate = s.text(6);
            series.remarks = s.text(7);
            series.maxErrorText = s.text(8);
            series.minErrorText = s.text(9);
            series.toleranceText = s.text(10);
            series.cyclicVolumeText = s.text(11);
            series.marksText = s.text(12);
            series.bellTable.sha256 = s.text(13);
            series.spans.sha256 = s.text(14);
            series.previousHash = s.text(15);
            series.hash = s.text(16);
        }
        {
            Statement s(c_, "SELECT meter, type, model, manufacturer, serial_number, customer, cyclic_volume, "
                            "max_pressure FROM series_meter WHERE series_id = ?1 ORDER BY meter");
            s.bind(1, id);
            while (s.step()) {
                const std::int64_t m = s.integer(0);
                if (m < 1 || m > 3) continue;
                MeterIdentity& i = series.meters[static_cast<std::size_t>(m)];
                i = {s.text(1), s.text(2), s.text(3), s.text(4), s.text(5), s.text(6), s.text(7)};
            }
        }
        {
            Statement s(c_, "SELECT test, kind, mean_flow_rate, flow_rate_setting, test_volume_setting, "
                            "bell_temperature, bell_pressure, inlet_temperature, outlet_temperature, "
                            "atmospheric_pressure FROM series_test WHERE series_id = ?1 ORDER BY test");
            s.bind(1, id);
            while (s.step()) {
                TestResult r;
                r.test = static_cast<int>(s.integer(0));
                r.kind = s.text(1);
                r.meanFlowRate = s.real(2);
                r.flowRateText = s.text(3);
                r.testVolumeText = s.text(4);
                r.bellTemperature = s.real(5);
                r.bellPressure = s.real(6);
                r.inletTemperature = s.real(7);
                r.outletTemperature = s.real(8);
                r.atmosphericPressure = s.real(9);
                series.tests.push_back(r);
            }
        }
        for (TestResult& r : series.tests) {
            Statement s(c_, "SELECT meter, error, pressure_loss, high, lowest_error, highest_error, verdict, "
                            "meter_temperature, meter_absolute_pressure FROM test_result "
                            "WHERE series_id = ?1 AND test = ?2 ORDER BY meter");
            s.bind(1, id).bind(2, r.test);
            while (s.step()) {
                const std::int64_t m = s.integer(0);
                if (m < 1 || m > 3) continue;
                MeterResult& mr = r.meters[static_cast<std::size_t>(m)];
                if (!s.isNull(1)) mr.error = s.real(1);
                mr.pressureLoss = s.real(2);
                if (!s.isNull(3)) mr.high = s.integer(3) != 0;
                mr.lowestError = s.real(4);
                mr.highestError = s.real(5);
                if (!verdictFromText(s.text(6), mr.verdict)) mr.verdict = Verdict::noResult;
                mr.temperature = s.real(7);
                mr.absolutePressure = s.real(8);
            }
        }
        series.bellTable = loadCalibration(c_, series.bellTable.sha256);
        series.spans = loadCalibration(c_, series.spans.sha256);
        t.commit();
        return series;
    }

    std::vector<std::int64_t> chainOrder() override {
        std::vector<std::int64_t> ids;
        if (empty_) return ids;
        Statement s(c_, "SELECT id FROM series ORDER BY bench_id, bench_sequence, id");
        while (s.step()) ids.push_back(s.integer(0));
        return ids;
    }

private:
    Connection c_;
    bool empty_ = false;
};

}  // namespace

std::unique_ptr<ResultsBackend> openSqliteResults(const std::string& path, bool forWriting) {
    return std::make_unique<SqliteResults>(path, forWriting);
}

void putInOutbox(const std::string& path, const StoredSeries& series) {
    Connection c(path, true, true);
    c.exec(outboxSchema);
    Statement s(c, "INSERT INTO outbox (uid, queued_at_utc, series, tabla, span) VALUES (?1, ?2, ?3, ?4, ?5) "
                   "ON CONFLICT (uid) DO NOTHING");
    s.bind(1, series.uid).bind(2, series.storedAtUtc).bind(3, canonicalForm(series));
    s.bind(4, series.bellTable.contents).bind(5, series.spans.contents).run();
}

std::vector<StoredSeries> seriesInOutbox(const std::string& path) {
    std::vector<StoredSeries> out;
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return out;
    Connection c(path, true, false);
    c.exec(outboxSchema);
    Statement s(c, "SELECT series, tabla, span FROM outbox ORDER BY position");
    while (s.step()) {
        StoredSeries series;
        try {
            series = seriesFromCanonicalForm(s.text(0));
        } catch (const std::runtime_error& e) {
            throw DatabaseError(path + ": " + e.what());
        }
        series.bellTable.contents = s.blob(1);
        series.spans.contents = s.blob(2);
        out.push_back(std::move(series));
    }
    return out;
}

void removeFromOutbox(const std::string& path, const std::string& uid) {
    Connection c(path, true, false);
    Statement s(c, "DELETE FROM outbox WHERE uid = ?1");
    s.bind(1, uid).run();
}

}  // namespace results
