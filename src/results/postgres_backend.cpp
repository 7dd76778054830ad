// Every SQL statement of the PostgreSQL results database. Values go in
// through bound parameters only; numbers travel as their shortest exact text.
#include "results/postgres_backend.h"

#include "results/canonical_form.h"

#include <libpq-fe.h>

#include <charconv>
#include <cstdint>
#include <string>
#include <vector>

namespace results {

namespace {

// Schema versions, each the statements that bring the one before to it.
const char* const migrations[] = {
    // version 1
    R"sql(
CREATE TABLE calibration_file (
    sha256   text PRIMARY KEY,
    name     text NOT NULL,
    contents bytea NOT NULL
);
CREATE TABLE series (
    id             bigint GENERATED ALWAYS AS IDENTITY PRIMARY KEY,
    uid            text NOT NULL UNIQUE,
    bench_id       text NOT NULL,
    bench_sequence bigint NOT NULL CHECK (bench_sequence >= 1),
    stored_at_utc  text NOT NULL,
    result_file    text NOT NULL,
    operator       text NOT NULL,
    test_date      text NOT NULL,
    remarks        text NOT NULL,
    max_error      text NOT NULL,
    min_error      text NOT NULL,
    tolerance      text NOT NULL,
    cyclic_volume  text NOT NULL,
    marks          text NOT NULL,
    tabla_sha256   text NOT NULL REFERENCES calibration_file (sha256),
    span_sha256    text NOT NULL REFERENCES calibration_file (sha256),
    previous_hash  text NOT NULL,
    hash           text NOT NULL,
    UNIQUE (bench_id, bench_sequence)
);
CREATE INDEX series_stored_at ON series (stored_at_utc);
CREATE TABLE series_meter (
    series_id     bigint NOT NULL REFERENCES series (id),
    meter         integer NOT NULL CHECK (meter BETWEEN 1 AND 3),
    type          text NOT NULL,
    model         text NOT NULL,
    manufacturer  text NOT NULL,
    serial_number text NOT NULL,
    customer      text NOT NULL,
    cyclic_volume text NOT NULL,
    max_pressure  text NOT NULL,
    PRIMARY KEY (series_id, meter)
);
CREATE INDEX series_meter_serial ON series_meter (serial_number);
CREATE TABLE series_test (
    series_id            bigint NOT NULL REFERENCES series (id),
    test                 integer NOT NULL CHECK (test BETWEEN 1 AND 3),
    kind                 text NOT NULL CHECK (kind IN ('automatic', 'manual')),
    mean_flow_rate       double precision NOT NULL,
    flow_rate_setting    text NOT NULL,
    test_volume_setting  text NOT NULL,
    bell_temperature     double precision NOT NULL,
    bell_pressure        double precision NOT NULL,
    inlet_temperature    double precision NOT NULL,
    outlet_temperature   double precision NOT NULL,
    atmospheric_pressure double precision NOT NULL,
    PRIMARY KEY (series_id, test)
);
CREATE TABLE test_result (
    series_id               bigint NOT NULL,
    test                    integer NOT NULL,
    meter                   integer NOT NULL CHECK (meter BETWEEN 1 AND 3),
    error                   double precision,
    pressure_loss           double precision NOT NULL,
    high                    boolean,
    lowest_error            double precision NOT NULL,
    highest_error           double precision NOT NULL,
    verdict                 text NOT NULL CHECK (verdict IN ('PASS', 'FAIL', 'NO RESULT')),
    meter_temperature       double precision NOT NULL,
    meter_absolute_pressure double precision NOT NULL,
    PRIMARY KEY (series_id, test, meter),
    FOREIGN KEY (series_id, test) REFERENCES series_test (series_id, test)
);
CREATE FUNCTION stored_results_are_kept() RETURNS trigger LANGUAGE plpgsql AS $$
BEGIN
    RAISE EXCEPTION 'stored results are never changed or deleted';
END $$;
CREATE TRIGGER calibration_file_kept BEFORE UPDATE OR DELETE ON calibration_file
    FOR EACH ROW EXECUTE FUNCTION stored_results_are_kept();
CREATE TRIGGER series_kept BEFORE UPDATE OR DELETE ON series
    FOR EACH ROW EXECUTE FUNCTION stored_results_are_kept();
CREATE TRIGGER series_meter_kept BEFORE UPDATE OR DELETE ON series_meter
    FOR EACH ROW EXECUTE FUNCTION stored_results_are_kept();
CREATE TRIGGER series_test_kept BEFORE UPDATE OR DELETE ON series_test
    FOR EACH ROW EXECUTE FUNCTION stored_results_are_kept();
CREATE TRIGGER test_result_kept BEFORE UPDATE OR DELETE ON test_result
    FOR EACH ROW EXECUTE FUNCTION stored_results_are_kept();
CREATE TRIGGER calibration_file_not_truncated BEFORE TRUNCATE ON calibration_file
    FOR EACH STATEMENT EXECUTE FUNCTION stored_results_are_kept();
CREATE TRIGGER series_not_truncated BEFORE TRUNCATE ON series
    FOR EACH STATEMENT EXECUTE FUNCTION stored_results_are_kept();
)sql",
};
constexpr int schemaVersion = static_cast<int>(sizeof migrations / sizeof migrations[0]);

// Taken while the schema is read or brought up, so that two benches
// starting at once do not both make it.
constexpr const char* schemaLock = "SELECT pg_advisory_xact_lock(746162)";

// A query's result, freed with it.
class Result {
public:
    explicit Result(PGresult* r) : r_(r) {}
    ~Result() { PQclear(r_); }
    Result(const Result&) = delete;
    Result& operator=(const Result&) = delete;
    int rows() const { return PQntuples(r_); }
    bool isNull(int row, int column) const { return PQgetisnull(r_, row, column) != 0; }
    std::string text(int row, int column) const {
        return std::string(PQgetvalue(r_, row, column), static_cast<std::size_t>(PQgetlength(r_, row, column)));
    }
    std::int64_t integer(int row, int column) const {
        std::int64_t v = 0;
        const std::string t = text(row, column);
        std::from_chars(t.data(), t.data() + t.size(), v);
        return v;
    }
    double real(int row, int column) const {
        double v = 0;
        readExactNumber(text(row, column), v);
        return v;
    }
    std::vector<std::uint8_t> bytes(int row, int column) const {
        std::size_t n = 0;
        unsigned char* b = PQunescapeBytea(reinterpret_cast<const unsigned char*>(PQgetvalue(r_, row, column)), &n);
        std::vector<std::uint8_t> out(b, b + n);
        PQfreemem(b);
        return out;
    }

private:
    PGresult* r_;
};

// The values of one statement's parameters, $1, $2, ... in order. An absent
// value is SQL NULL; bytes go as binary.
class Params {
public:
    Params& text(const std::string& v) { return add(v, false, false); }
    Params& integer(std::int64_t v) { return add(std::to_string(v), false, false); }
    Params& real(double v) { return add(exactNumber(v), false, false); }
    Params& real(const std::optional<double>& v) { return v ? real(*v) : add({}, true, false); }
    Params& flag(const std::optional<bool>& v) { return v ? add(*v ? "true" : "false", false, false) : add({}, true, false); }
    Params& bytes(const std::vector<std::uint8_t>& v) { return add(std::string(v.begin(), v.end()), false, true); }

    std::vector<const char*> values() const {
        std::vector<const char*> out;
        for (std::size_t i = 0; i < values_.size(); ++i) out.push_back(null_[i] ? nullptr : values_[i].data());
        return out;
    }
    std::vector<int> lengths() const {
        std::vector<int> out;
        for (const std::string& v : values_) out.push_back(static_cast<int>(v.size()));
        return out;
    }
    const std::vector<int>& formats() const { return formats_; }
    int count() const { return static_cast<int>(values_.size()); }

private:
    Params& add(std::string v, bool null, bool binary) {
        values_.push_back(std::move(v));
        null_.push_back(null);
        formats_.push_back(binary ? 1 : 0);
        return *this;
    }
    std::vector<std::string> values_;
    std::vector<bool> null_;
    std::vector<int> formats_;
};

class Connection {
public:
    explicit Connection(const std::string& conninfo) {
        // A server that does not answer is given up after 5 s unless the
        // connection string says otherwise (its own value comes later and wins).
        const char* keywords[] = {"connect_timeout", "application_name", "dbname", nullptr};
        const char* values[] = {"5", "gasbench", conninfo.c_str(), nullptr};
        conn_ = PQconnectdbParams(keywords, values, 1);
        if (conn_ == nullptr || PQstatus(conn_) != CONNECTION_OK) {
            const std::string message = conn_ ? PQerrorMessage(conn_) : "no memory";
            PQfinish(conn_);
            throw DatabaseError("results server: " + message, true);
        }
        // The server's notices would land on the bench screen: they are dropped.
        PQsetNoticeProcessor(conn_, [](void*, const char*) {}, nullptr);
        try {
            exec("SET extra_float_digits = 3");
        } catch (...) {
            PQfinish(conn_);  // the destructor does not run for a constructor that throws
            throw;
        }
    }
    ~Connection() { PQfinish(conn_); }
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    void exec(const char* sql) { Result r(check(PQexec(conn_, sql))); }
    Result query(const char* sql, const Params& p = Params()) {
        const std::vector<const char*> values = p.values();
        const std::vector<int> lengths = p.lengths();
        return Result(check(PQexecParams(conn_, sql, p.count(), nullptr, values.data(), lengths.data(),
                                         p.formats().data(), 0)));
    }

private:
    PGresult* check(PGresult* r) {
        const ExecStatusType status = r ? PQresultStatus(r) : PGRES_FATAL_ERROR;
        if (status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK) return r;
        std::string message = r ? PQresultErrorMessage(r) : PQerrorMessage(conn_);
        PQclear(r);
        throw DatabaseError("results server: " + message, PQstatus(conn_) != CONNECTION_OK);
    }
    PGconn* conn_ = nullptr;
};

class Transaction {
public:
    explicit Transaction(Connection& c) : c_(c) { c_.exec("BEGIN"); }
    ~Transaction() {
        if (done_) return;
        try {
            c_.exec("ROLLBACK");
        } catch (const DatabaseError&) {
            // a lost connection has rolled it back already
        }
    }
    void commit() {
        c_.exec("COMMIT");
        done_ = true;
    }

private:
    Connection& c_;
    bool done_ = false;
};

int readSchemaVersion(Connection& c) {
    Result r = c.query("SELECT coalesce(max(version), 0) FROM schema_version");
    return static_cast<int>(r.integer(0, 0));
}

void bringSchemaUp(Connection& c) {
    Transaction t(c);
    c.exec(schemaLock);
    c.exec("CREATE TABLE IF NOT EXISTS schema_version (version integer NOT NULL)");
    const int version = readSchemaVersion(c);
    if (version > schemaVersion)
        throw DatabaseError("results server: schema version " + std::to_string(version) + ", newer than this program's " +
                            std::to_string(schemaVersion));
    for (int v = version; v < schemaVersion; ++v) c.exec(migrations[v]);
    if (version < schemaVersion) {
        c.exec("DELETE FROM schema_version");
        c.query("INSERT INTO schema_version (version) VALUES ($1)", Params().integer(schemaVersion));
    }
    t.commit();
}

void storeCalibration(Connection& c, const CalibrationFile& f) {
    c.query("INSERT INTO calibration_file (sha256, name, contents) VALUES ($1, $2, $3) "
            "ON CONFLICT (sha256) DO NOTHING",
            Params().text(f.sha256).text(f.name).bytes(f.contents));
}

CalibrationFile loadCalibration(Connection& c, const std::string& sha256) {
    Result r = c.query("SELECT name, contents FROM calibration_file WHERE sha256 = $1", Params().text(sha256));
    CalibrationFile f;
    f.sha256 = sha256;
    if (r.rows() == 1) {
        f.name = r.text(0, 0);
        f.contents = r.bytes(0, 1);
    }
    return f;
}

class PostgresResults : public ResultsBackend {
public:
    PostgresResults(const std::string& conninfo, bool forWriting) : c_(conninfo) {
        if (forWriting) {
            bringSchemaUp(c_);
            return;
        }
        Result exists = c_.query("SELECT to_regclass('schema_version') IS NOT NULL");
        empty_ = exists.text(0, 0) != "t";
        if (empty_) return;
        const int version = readSchemaVersion(c_);
        if (version != schemaVersion)
            throw DatabaseError("results server: schema version " + std::to_string(version) + ", this program reads " +
                                std::to_string(schemaVersion));
    }

    std::int64_t append(StoredSeries& series) override {
        Transaction t(c_);
        // One chain per bench: its head is read and extended under the
        // bench's lock, so two F6 on one bench cannot both take the same place.
        c_.query("SELECT pg_advisory_xact_lock(hashtextextended($1, 0))", Params().text(series.benchId));
        {
            Result known = c_.query("SELECT id FROM series WHERE uid = $1", Params().text(series.uid));
            if (known.rows() == 1) return known.integer(0, 0);
        }
        series.benchSequence = 1;
        series.previousHash = firstPreviousHash;
        {
            Result head = c_.query("SELECT bench_sequence, hash FROM series WHERE bench_id = $1 "
                                   "ORDER BY bench_sequence DESC LIMIT 1",
                                   Params().text(series.benchId));
            if (head.rows() == 1) {
                series.benchSequence = head.integer(0, 0) + 1;
                series.previousHash = head.text(0, 1);
            }
        }
        series.hash = chainHash(series);
        storeCalibration(c_, series.bellTable);
        storeCalibration(c_, series.spans);
        {
            Params p;
            p.text(series.uid).text(series.benchId).integer(series.benchSequence).text(series.storedAtUtc);
            p.text(series.resultFile).text(series.operatorName).text(series.testDate).text(series.remarks);
            p.text(series.maxErrorText).text(series.minErrorText).text(series.toleranceText);
            p.text(series.cyclicVolumeText).text(series.marksText).text(series.bellTable.sha256);
            p.text(series.spans.sha256).text(series.previousHash).text(series.hash);
            Result r = c_.query("INSERT INTO series (uid, bench_id, bench_sequence, stored_at_utc, result_file, "
                                "operator, test_date, remarks, max_error, min_error, tolerance, cyclic_volume, marks, "
                                "tabla_sha256, span_sha256, previous_hash, hash) "
                                "VALUES ($1, $2, $3, $4, $5, $6, $7, $8, $9, $10, $11, $12, $13, $14, $15, $16, $17) "
                                "RETURNING id",
                                p);
            series.id = r.integer(0, 0);
        }
        for (int m = 1; m <= 3; ++m) {
            const MeterIdentity& i = series.meters[m];
            c_.query("INSERT INTO series_meter (series_id, meter, type, model, manufacturer, serial_number, customer, "
                     "cyclic_volume, max_pressure) VALUES ($1, $2, $3, $4, $5, $6, $7, $8, $9)",
                     Params().integer(series.id).integer(m).text(i.type).text(i.model).text(i.manufacturer)
                         .text(i.serialNumber).text(i.customer).text(i.cyclicVolume).text(i.maxPressure));
        }
        for (const TestResult& r : series.tests) {
            c_.query("INSERT INTO series_test (series_id, test, kind, mean_flow_rate, flow_rate_setting, "
                     "test_volume_setting, bell_temperature, bell_pressure, inlet_temperature, outlet_temperature, "
                     "atmospheric_pressure) VALUES ($1, $2, $3, $4, $5, $6, $7, $8, $9, $10, $11)",
                     Params().integer(series.id).integer(r.test).text(r.kind).real(r.meanFlowRate)
                         .text(r.flowRateText).text(r.testVolumeText).real(r.bellTemperature).real(r.bellPressure)
                         .real(r.inletTemperature).real(r.outletTemperature).real(r.atmosphericPressure));
            for (int m = 1; m <= 3; ++m) {
                const MeterResult& mr = r.meters[m];
                c_.query("INSERT INTO test_result (series_id, test, meter, error, pressure_loss, high, lowest_error, "
                         "highest_error, verdict, meter_temperature, meter_absolute_pressure) "
                         "VALUES ($1, $2, $3, $4, $5, $6, $7, $8, $9, $10, $11)",
                         Params().integer(series.id).integer(r.test).integer(m).real(mr.error).real(mr.pressureLoss)
                             .flag(mr.high).real(mr.lowestError).real(mr.highestError).text(verdictText(mr.verdict))
                             .real(mr.temperature).real(mr.absolutePressure));
            }
        }
        t.commit();
        return series.id;
    }

    std::vector<SeriesSummary> list(const SeriesFilter& filter) override {
        std::vector<SeriesSummary> out;
        if (empty_) return out;
        Result r = c_.query(
            "SELECT s.id, s.bench_id, s.bench_sequence, s.stored_at_utc, s.result_file, s.test_date, s.operator, "
            "(SELECT serial_number FROM series_meter WHERE series_id = s.id AND meter = 1), "
            "(SELECT serial_number FROM series_meter WHERE series_id = s.id AND meter = 2), "
            "(SELECT serial_number FROM series_meter WHERE series_id = s.id AND meter = 3) "
            "FROM series s "
            "WHERE ($1::text = '' OR EXISTS (SELECT 1 FROM series_meter m WHERE m.series_id = s.id "
            "                                AND trim(m.serial_number) = trim($1::text))) "
            "AND ($2::text = '' OR s.stored_at_utc >= $2::text) "
            "ORDER BY s.stored_at_utc COLLATE \"C\", s.id",
            Params().text(filter.serialNumber).text(filter.sinceDate));
        for (int row = 0; row < r.rows(); ++row) {
            SeriesSummary s;
            s.id = r.integer(row, 0);
            s.benchId = r.text(row, 1);
            s.benchSequence = r.integer(row, 2);
            s.storedAtUtc = r.text(row, 3);
            s.resultFile = r.text(row, 4);
            s.testDate = r.text(row, 5);
            s.operatorName = r.text(row, 6);
            for (int m = 1; m <= 3; ++m) s.serialNumbers[m] = r.text(row, 6 + m);
            out.push_back(s);
        }
        return out;
    }

    std::optional<StoredSeries> load(std::int64_t id) override {
        if (empty_) return std::nullopt;
        Transaction t(c_);
        c_.exec("SET TRANSACTION ISOLATION LEVEL REPEATABLE READ");  // one consistent view of the series
        StoredSeries series;
        {
            Result r = c_.query("SELECT uid, bench_id, bench_sequence, stored_at_utc, result_file, operator, "
                                "test_date, remarks, max_error, min_error, tolerance, cyclic_volume, marks, "
                                "tabla_sha256, span_sha256, previous_hash, hash FROM series WHERE id = $1",
                                Params().integer(id));
            if (r.rows() != 1) return std::nullopt;
            series.id = id;
            series.uid = r.text(0, 0);
            series.benchId = r.text(0, 1);
            series.benchSequence = r.integer(0, 2);
            series.storedAtUtc = r.text(0, 3);
            series.resultFile = r.text(0, 4);
            series.operatorName = r.text(0, 5);
            series.testDate = r.text(0, 6);
            series.remarks = r.text(0, 7);
            series.maxErrorText = r.text(0, 8);
            series.minErrorText = r.text(0, 9);
            series.toleranceText = r.text(0, 10);
            series.cyclicVolumeText = r.text(0, 11);
            series.marksText = r.text(0, 12);
            series.bellTable.sha256 = r.text(0, 13);
            series.spans.sha256 = r.text(0, 14);
            series.previousHash = r.text(0, 15);
            series.hash = r.text(0, 16);
        }
        {
            Result r = c_.query("SELECT meter, type, model, manufacturer, serial_number, customer, cyclic_volume, "
                                "max_pressure FROM series_meter WHERE series_id = $1 ORDER BY meter",
                                Params().integer(id));
            for (int row = 0; row < r.rows(); ++row) {
                const std::int64_t m = r.integer(row, 0);
                if (m < 1 || m > 3) continue;
                series.meters[static_cast<std::size_t>(m)] = {r.text(row, 1), r.text(row, 2), r.text(row, 3),
                                                              r.text(row, 4), r.text(row, 5), r.text(row, 6),
                                                              r.text(row, 7)};
            }
        }
        {
            Result r = c_.query("SELECT test, kind, mean_flow_rate, flow_rate_setting, test_volume_setting, "
                                "bell_temperature, bell_pressure, inlet_temperature, outlet_temperature, "
                                "atmospheric_pressure FROM series_test WHERE series_id = $1 ORDER BY test",
                                Params().integer(id));
            for (int row = 0; row < r.rows(); ++row) {
                TestResult t3;
                t3.test = static_cast<int>(r.integer(row, 0));
                t3.kind = r.text(row, 1);
                t3.meanFlowRate = r.real(row, 2);
                t3.flowRateText = r.text(row, 3);
                t3.testVolumeText = r.text(row, 4);
                t3.bellTemperature = r.real(row, 5);
                t3.bellPressure = r.real(row, 6);
                t3.inletTemperature = r.real(row, 7);
                t3.outletTemperature = r.real(row, 8);
                t3.atmosphericPressure = r.real(row, 9);
                series.tests.push_back(t3);
            }
        }
        for (TestResult& tr : series.tests) {
            Result r = c_.query("SELECT meter, error, pressure_loss, high, lowest_error, highest_error, verdict, "
                                "meter_temperature, meter_absolute_pressure FROM test_result "
                                "WHERE series_id = $1 AND test = $2 ORDER BY meter",
                                Params().integer(id).integer(tr.test));
            for (int row = 0; row < r.rows(); ++row) {
                const std::int64_t m = r.integer(row, 0);
                if (m < 1 || m > 3) continue;
                MeterResult& mr = tr.meters[static_cast<std::size_t>(m)];
                if (!r.isNull(row, 1)) mr.error = r.real(row, 1);
                mr.pressureLoss = r.real(row, 2);
                if (!r.isNull(row, 3)) mr.high = r.text(row, 3) == "t";
                mr.lowestError = r.real(row, 4);
                mr.highestError = r.real(row, 5);
                if (!verdictFromText(r.text(row, 6), mr.verdict)) mr.verdict = Verdict::noResult;
                mr.temperature = r.real(row, 7);
                mr.absolutePressure = r.real(row, 8);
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
        Result r = c_.query("SELECT id FROM series ORDER BY bench_id COLLATE \"C\", bench_sequence, id");
        for (int row = 0; row < r.rows(); ++row) ids.push_back(r.integer(row, 0));
        return ids;
    }

private:
    Connection c_;
    bool empty_ = false;
};

}  // namespace

std::unique_ptr<ResultsBackend> openPostgresResults(const std::string& conninfo, bool forWriting) {
    return std::make_unique<PostgresResults>(conninfo, forWriting);
}

}  // namespace results
