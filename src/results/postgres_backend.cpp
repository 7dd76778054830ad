// Every SQL statement of the PostgreSQL results database. Values go in
// through bound parameters only; numbers travel as their shortest exact text.
#include "results/postgres_backend.h"

#include "results/canonical_form.h"
#include "results/connection_policy.h"
#include "results/sql_results.h"

#include <libpq-fe.h>

#include <charconv>
#include <exception>
#include <functional>
#include <utility>
#include <cstdint>
#include <string>
#include <vector>

namespace results {

namespace postgresTestHooks {
int schemaVersionLimit = 0;
}  // namespace postgresTestHooks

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
    // version 2: every table refuses TRUNCATE (the tables of a series' rows
    // could be emptied one by one)
    R"sql(
CREATE TRIGGER series_meter_not_truncated BEFORE TRUNCATE ON series_meter
    FOR EACH STATEMENT EXECUTE FUNCTION stored_results_are_kept();
CREATE TRIGGER series_test_not_truncated BEFORE TRUNCATE ON series_test
    FOR EACH STATEMENT EXECUTE FUNCTION stored_results_are_kept();
CREATE TRIGGER test_result_not_truncated BEFORE TRUNCATE ON test_result
    FOR EACH STATEMENT EXECUTE FUNCTION stored_results_are_kept();
)sql",
    // version 3: the form a series was written in and whether the simulated
    // bench measured it; each test's time, flow flag and calibration
    // (series stored before keep form 1 and empty test fields)
    R"sql(
ALTER TABLE series ADD COLUMN form_version integer NOT NULL DEFAULT 1 CHECK (form_version >= 1);
ALTER TABLE series ADD COLUMN simulated boolean NOT NULL DEFAULT false;
ALTER TABLE series_test ADD COLUMN measured_at_utc text NOT NULL DEFAULT '';
ALTER TABLE series_test ADD COLUMN flow_off_test_data boolean NOT NULL DEFAULT false;
ALTER TABLE series_test ADD COLUMN tabla_sha256 text NOT NULL DEFAULT '';
ALTER TABLE series_test ADD COLUMN span_sha256 text NOT NULL DEFAULT '';
)sql",
    // version 4: each series signed by its bench's key, the public halves
    // kept with the bench
    R"sql(
ALTER TABLE series ADD COLUMN signature text NOT NULL DEFAULT '';
CREATE TABLE bench_key (
    bench_id      text NOT NULL,
    from_sequence bigint NOT NULL CHECK (from_sequence >= 1),
    public_key    text NOT NULL,
    PRIMARY KEY (bench_id, from_sequence)
);
CREATE TRIGGER bench_key_kept BEFORE UPDATE OR DELETE ON bench_key
    FOR EACH ROW EXECUTE FUNCTION stored_results_are_kept();
CREATE TRIGGER bench_key_not_truncated BEFORE TRUNCATE ON bench_key
    FOR EACH STATEMENT EXECUTE FUNCTION stored_results_are_kept();
)sql",
    // version 5: the serial number looked up by its trimmed text, as typed
    // with blanks around it or not
    R"sql(
CREATE INDEX series_meter_serial_trimmed ON series_meter (trim(serial_number));
)sql",
    // version 6: the program that stored a series and the settings its
    // certificate is made from, one row per named setting (series stored
    // before have none and are certified with the settings of the day)
    R"sql(
ALTER TABLE series ADD COLUMN program_version text NOT NULL DEFAULT '';
CREATE TABLE series_setting (
    series_id bigint NOT NULL REFERENCES series (id),
    name      text NOT NULL,
    value     text NOT NULL,
    PRIMARY KEY (series_id, name)
);
CREATE TRIGGER series_setting_kept BEFORE UPDATE OR DELETE ON series_setting
    FOR EACH ROW EXECUTE FUNCTION stored_results_are_kept();
CREATE TRIGGER series_setting_not_truncated BEFORE TRUNCATE ON series_setting
    FOR EACH STATEMENT EXECUTE FUNCTION stored_results_are_kept();
)sql",
    // version 7: the web view's users and the benches' live state (either
    // may be there already, made where it was first needed). The live state
    // is the one table a bench updates in place, one row per bench: it keeps
    // no result and has none of the refuse-UPDATE triggers.
    R"sql(
CREATE TABLE IF NOT EXISTS web_user (
    name          text PRIMARY KEY,
    role          text NOT NULL CHECK (role IN ('viewer', 'administrator')),
    password_hash text NOT NULL,
    added_at      timestamptz NOT NULL DEFAULT now()
);
CREATE TABLE IF NOT EXISTS bench_live_state (
    bench_id     text PRIMARY KEY,
    activity     text NOT NULL,
    test         integer NOT NULL,
    progress     double precision NOT NULL,
    flow_rate    double precision NOT NULL,
    bell_volume  double precision NOT NULL,
    sensor1 double precision NOT NULL, sensor2 double precision NOT NULL,
    sensor3 double precision NOT NULL, sensor4 double precision NOT NULL,
    sensor5 double precision NOT NULL, sensor6 double precision NOT NULL,
    sensor7 double precision NOT NULL, sensor8 double precision NOT NULL,
    written_at   timestamptz NOT NULL
);
)sql",
    // version 8: every run of each test with what it observed (counts,
    // pulses, readings, the sensor means), and the leakage test in force
    // with the series (series stored before have no runs and no leakage test)
    R"sql(
ALTER TABLE series ADD COLUMN leakage_tested_at_utc text NOT NULL DEFAULT '';
ALTER TABLE series ADD COLUMN leakage_seconds bigint NOT NULL DEFAULT 0;
ALTER TABLE series ADD COLUMN leakage_litres double precision NOT NULL DEFAULT 0;
CREATE TABLE test_run (
    series_id            bigint NOT NULL,
    test                 integer NOT NULL,
    run                  integer NOT NULL CHECK (run >= 1),
    measured_at_utc      text NOT NULL,
    mean_flow_rate       double precision NOT NULL,
    bell_temperature     double precision NOT NULL,
    bell_pressure        double precision NOT NULL,
    inlet_temperature    double precision NOT NULL,
    outlet_temperature   double precision NOT NULL,
    atmospheric_pressure double precision NOT NULL,
    meter_constant       double precision NOT NULL,
    real_test_volume     double precision NOT NULL,
    test_pulses          bigint NOT NULL,
    bell_count_at_start  bigint NOT NULL,
    bell_count_at_end    bigint NOT NULL,
    run_seconds          bigint NOT NULL,
    initial_bell_reading double precision NOT NULL,
    final_bell_reading   double precision NOT NULL,
    PRIMARY KEY (series_id, test, run),
    FOREIGN KEY (series_id, test) REFERENCES series_test (series_id, test)
);
CREATE TABLE run_meter (
    series_id           bigint NOT NULL,
    test                integer NOT NULL,
    run                 integer NOT NULL,
    meter               integer NOT NULL CHECK (meter BETWEEN 1 AND 3),
    error               double precision,
    corrected_volume    double precision NOT NULL,
    pressure_loss       double precision NOT NULL,
    first_channel_value bigint NOT NULL,
    last_channel_value  bigint NOT NULL,
    pulses              bigint NOT NULL,
    initial_reading     double precision NOT NULL,
    final_reading       double precision NOT NULL,
    PRIMARY KEY (series_id, test, run, meter),
    FOREIGN KEY (series_id, test, run) REFERENCES test_run (series_id, test, run)
);
CREATE TRIGGER test_run_kept BEFORE UPDATE OR DELETE ON test_run
    FOR EACH ROW EXECUTE FUNCTION stored_results_are_kept();
CREATE TRIGGER test_run_not_truncated BEFORE TRUNCATE ON test_run
    FOR EACH STATEMENT EXECUTE FUNCTION stored_results_are_kept();
CREATE TRIGGER run_meter_kept BEFORE UPDATE OR DELETE ON run_meter
    FOR EACH ROW EXECUTE FUNCTION stored_results_are_kept();
CREATE TRIGGER run_meter_not_truncated BEFORE TRUNCATE ON run_meter
    FOR EACH STATEMENT EXECUTE FUNCTION stored_results_are_kept();
)sql",
    // version 9: the time a series was stored as a timestamptz and its test
    // date as a date, beside the texts the hash covers (kept as the bench
    // wrote them, so that every series still gives its hash): the server
    // works them out itself as each row goes in, for the rows already there
    // too. A test date is DD/MM/YY, years 69-99 in the 1900s and 00-68 in
    // the 2000s; a text that is no date (or time) gives NULL.
    R"sql(
CREATE FUNCTION bench_utc_time(t text) RETURNS timestamptz LANGUAGE plpgsql IMMUTABLE AS $$
BEGIN
    IF t !~ '^[0-9]{4}-[0-9]{2}-[0-9]{2}T[0-9]{2}:[0-9]{2}:[0-9]{2}Z$' THEN RETURN NULL; END IF;
    RETURN make_timestamptz(substr(t, 1, 4)::integer, substr(t, 6, 2)::integer, substr(t, 9, 2)::integer,
                            substr(t, 12, 2)::integer, substr(t, 15, 2)::integer, substr(t, 18, 2)::double precision,
                            'UTC');
EXCEPTION WHEN others THEN RETURN NULL;
END $$;
CREATE FUNCTION bench_test_date(t text) RETURNS date LANGUAGE plpgsql IMMUTABLE AS $$
DECLARE
    yy integer;
BEGIN
    IF t !~ '^[0-9]{2}/[0-9]{2}/[0-9]{2}$' THEN RETURN NULL; END IF;
    yy := substr(t, 7, 2)::integer;
    RETURN make_date(CASE WHEN yy >= 69 THEN 1900 ELSE 2000 END + yy, substr(t, 4, 2)::integer,
                     substr(t, 1, 2)::integer);
EXCEPTION WHEN others THEN RETURN NULL;
END $$;
ALTER TABLE series ADD COLUMN stored_at timestamptz GENERATED ALWAYS AS (bench_utc_time(stored_at_utc)) STORED;
ALTER TABLE series ADD COLUMN test_date_iso date GENERATED ALWAYS AS (bench_test_date(test_date)) STORED;
CREATE INDEX series_stored_at_time ON series (stored_at);
CREATE INDEX series_test_date_iso ON series (test_date_iso);
)sql",
    // version 10: the other times a series keeps (each test's and each
    // run's, the leakage test's) also as timestamptz, as version 9 did for
    // the time it was stored (NULL where a series of an earlier form has none)
    R"sql(
ALTER TABLE series ADD COLUMN leakage_tested_at timestamptz
    GENERATED ALWAYS AS (bench_utc_time(leakage_tested_at_utc)) STORED;
ALTER TABLE series_test ADD COLUMN measured_at timestamptz GENERATED ALWAYS AS (bench_utc_time(measured_at_utc)) STORED;
ALTER TABLE test_run ADD COLUMN measured_at timestamptz GENERATED ALWAYS AS (bench_utc_time(measured_at_utc)) STORED;
)sql",
    // version 11: the verdict each result's certificate prints, with its rule
    // (series stored before have none), and every certificate made of a
    // series: its number, when, the one it replaces and why; a certificate
    // is replaced once
    R"sql(
CREATE TABLE result_decision (
    series_id bigint NOT NULL,
    test      integer NOT NULL,
    meter     integer NOT NULL CHECK (meter BETWEEN 1 AND 3),
    rule      text NOT NULL CHECK (rule IN ('simple', 'guarded')),
    decision  text NOT NULL CHECK (decision IN ('PASS', 'CONDITIONAL PASS', 'CONDITIONAL FAIL', 'FAIL', 'NO RESULT')),
    PRIMARY KEY (series_id, test, meter),
    FOREIGN KEY (series_id, test, meter) REFERENCES test_result (series_id, test, meter)
);
CREATE TABLE certificate_issue (
    id            bigint GENERATED ALWAYS AS IDENTITY PRIMARY KEY,
    number        text NOT NULL,
    series_id     bigint NOT NULL REFERENCES series (id),
    meter         integer NOT NULL CHECK (meter BETWEEN 1 AND 3),
    issued_at_utc text NOT NULL,
    replaces      text NOT NULL,
    reason        text NOT NULL,
    rule          text NOT NULL
);
CREATE INDEX certificate_issue_series ON certificate_issue (series_id);
CREATE INDEX certificate_issue_number ON certificate_issue (number);
CREATE UNIQUE INDEX certificate_replaced_once ON certificate_issue (replaces) WHERE replaces <> '';
CREATE TRIGGER result_decision_kept BEFORE UPDATE OR DELETE ON result_decision
    FOR EACH ROW EXECUTE FUNCTION stored_results_are_kept();
CREATE TRIGGER result_decision_not_truncated BEFORE TRUNCATE ON result_decision
    FOR EACH STATEMENT EXECUTE FUNCTION stored_results_are_kept();
CREATE TRIGGER certificate_issue_kept BEFORE UPDATE OR DELETE ON certificate_issue
    FOR EACH ROW EXECUTE FUNCTION stored_results_are_kept();
CREATE TRIGGER certificate_issue_not_truncated BEFORE TRUNCATE ON certificate_issue
    FOR EACH STATEMENT EXECUTE FUNCTION stored_results_are_kept();
)sql",
};
constexpr int schemaVersion = static_cast<int>(sizeof migrations / sizeof migrations[0]);

// Taken while the schema is read or brought up, so that two benches
// starting at once do not both make it.
constexpr const char* schemaLock = "SELECT pg_advisory_xact_lock(746162)";

// Type numbers of the server's catalogue, for the parameters sent and the
// columns read.
constexpr Oid boolOid = 16, byteaOid = 17, int8Oid = 20, int2Oid = 21, int4Oid = 23, textOid = 25,
              float4Oid = 700, float8Oid = 701;

// A query's result, freed with it.
class Result {
public:
    explicit Result(PGresult* r = nullptr) : r_(r) {}
    ~Result() { PQclear(r_); }
    Result(Result&& o) noexcept : r_(o.r_) { o.r_ = nullptr; }
    Result& operator=(Result&& o) noexcept {
        std::swap(r_, o.r_);
        return *this;
    }
    Result(const Result&) = delete;
    Result& operator=(const Result&) = delete;
    int rows() const { return PQntuples(r_); }
    bool isNull(int row, int column) const { return PQgetisnull(r_, row, column) != 0; }
    std::string text(int row, int column) const {
        return std::string(PQgetvalue(r_, row, column), static_cast<std::size_t>(PQgetlength(r_, row, column)));
    }
    std::int64_t integer(int row, int column) const {
        std::int64_t v = 0;
        const char* t = PQgetvalue(r_, row, column);
        std::from_chars(t, t + PQgetlength(r_, row, column), v);
        return v;
    }
    double real(int row, int column) const {
        double v = 0;
        const char* t = PQgetvalue(r_, row, column);
        std::from_chars(t, t + PQgetlength(r_, row, column), v);
        return v;
    }
    int columns() const { return PQnfields(r_); }
    Oid type(int column) const { return PQftype(r_, column); }
    SqlValue value(int row, int column, Oid type) const {
        if (isNull(row, column)) return std::monostate{};
        switch (type) {
        case boolOid: return *PQgetvalue(r_, row, column) == 't';
        case byteaOid: return bytes(row, column);
        case int8Oid: case int2Oid: case int4Oid: return integer(row, column);
        case float4Oid: case float8Oid: return real(row, column);
        default: return text(row, column);
        }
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

// The values of one statement's parameters, $1, $2, ... in order, with
// their types. An absent value is SQL NULL; bytes go as binary.
class Params {
public:
    Params& text(const std::string& v) { return add(v, false, false, textOid); }
    Params& integer(std::int64_t v) { return add(std::to_string(v), false, false, int8Oid); }
    Params& real(double v) { return add(exactNumber(v), false, false, float8Oid); }
    Params& flag(bool v) { return add(v ? "true" : "false", false, false, boolOid); }
    Params& bytes(const std::vector<std::uint8_t>& v) { return add(std::string(v.begin(), v.end()), false, true, byteaOid); }
    Params& null() { return add({}, true, false, 0); }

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
    const std::vector<Oid>& types() const { return types_; }
    int count() const { return static_cast<int>(values_.size()); }

private:
    Params& add(std::string v, bool null, bool binary, Oid type) {
        values_.push_back(std::move(v));
        null_.push_back(null);
        formats_.push_back(binary ? 1 : 0);
        types_.push_back(type);
        return *this;
    }
    std::vector<std::string> values_;
    std::vector<bool> null_;
    std::vector<int> formats_;
    std::vector<Oid> types_;
};

class Connection {
public:
    explicit Connection(const std::string& conninfo) {
        // A server that does not answer is given up after 5 s unless the
        // connection string says otherwise (its own value comes later and wins).
        const ConnectParams secured = securedConnectParams(conninfo);
        if (!secured.problem.empty()) throw DatabaseError(secured.problem);
        std::vector<const char*> keywords = {"connect_timeout", "application_name", "dbname"};
        std::vector<const char*> values = {"5", "gasbench", conninfo.c_str()};
        for (std::size_t i = 0; i < secured.keywords.size(); ++i) {
            keywords.push_back(secured.keywords[i].c_str());
            values.push_back(secured.values[i].c_str());
        }
        keywords.push_back(nullptr);
        values.push_back(nullptr);
        conn_ = PQconnectdbParams(keywords.data(), values.data(), 1);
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

    struct Call {
        std::string sql;
        Params params;
    };
    // The statements sent together and answered together, one round trip
    // for all (libpq's pipeline): each(i, result) takes the result of the
    // i-th as it comes, while the server works on the next. After one fails
    // the server skips the rest; its error is thrown once every answer is
    // read. The statements are small beside what a socket holds, and libpq
    // reads while it waits to write, so sending them all first cannot stall.
    void pipeline(const std::vector<Call>& calls, const std::function<void(std::size_t, Result&)>& each) {
        if (PQenterPipelineMode(conn_) != 1) check(nullptr);
        bool sent = true;
        for (const Call& c : calls) {
            const std::vector<const char*> values = c.params.values();
            const std::vector<int> lengths = c.params.lengths();
            sent = sent && PQsendQueryParams(conn_, c.sql.c_str(), c.params.count(), c.params.types().data(),
                                             values.data(), lengths.data(), c.params.formats().data(), 0) == 1;
        }
        sent = sent && PQpipelineSync(conn_) == 1;
        PGresult* failed = nullptr;
        std::exception_ptr taken;  // thrown by each: given on once the pipeline is read to its end
        std::size_t index = 0;
        // every statement's result and the end of it, then the sync
        for (bool synced = !sent; !synced;) {
            PGresult* r = PQgetResult(conn_);
            if (r == nullptr) {
                if (PQstatus(conn_) != CONNECTION_OK) break;
                ++index;  // the end of one statement's results
                continue;
            }
            const ExecStatusType status = PQresultStatus(r);
            if (status == PGRES_PIPELINE_SYNC) {
                synced = true;
                PQclear(r);
            } else if ((status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK) && !failed && !taken) {
                Result result(r);
                try {
                    each(index, result);
                } catch (...) {
                    taken = std::current_exception();
                }
            } else if (status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK || status == PGRES_PIPELINE_ABORTED ||
                       failed) {
                PQclear(r);
            } else {
                failed = r;
            }
        }
        PQexitPipelineMode(conn_);
        if (failed || !sent || PQstatus(conn_) != CONNECTION_OK) check(failed);
        if (taken) std::rethrow_exception(taken);
    }
    // The last statement's result.
    Result pipeline(const std::vector<Call>& calls) {
        Result last;
        pipeline(calls, [&](std::size_t i, Result& r) {
            if (i + 1 == calls.size()) last = std::move(r);
        });
        return last;
    }
    Result query(const char* sql, const Params& p = Params()) {
        const std::vector<const char*> values = p.values();
        const std::vector<int> lengths = p.lengths();
        return Result(check(PQexecParams(conn_, sql, p.count(), p.types().data(), values.data(), lengths.data(),
                                         p.formats().data(), 0)));
    }

private:
    PGresult* check(PGresult* r) {
        const ExecStatusType status = r ? PQresultStatus(r) : PGRES_FATAL_ERROR;
        if (status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK) return r;
        std::string message = r ? PQresultErrorMessage(r) : PQerrorMessage(conn_);
        // SQLSTATE classes 22 (data exception: a text not in the server's
        // encoding, a number out of range) and 23 (a constraint): the series'
        // own data, not the database, is what was refused.
        const char* state = r ? PQresultErrorField(r, PG_DIAG_SQLSTATE) : nullptr;
        const bool dataRefused = state && (std::string(state, 2) == "22" || std::string(state, 2) == "23");
        PQclear(r);
        while (!message.empty() && (message.back() == '\n' || message.back() == ' ')) message.pop_back();
        throw DatabaseError("results server: " + message, PQstatus(conn_) != CONNECTION_OK, dataRefused);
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
    const int last = postgresTestHooks::schemaVersionLimit > 0 ? postgresTestHooks::schemaVersionLimit : schemaVersion;
    for (int v = version; v < last; ++v) c.exec(migrations[v]);
    if (version < last) {
        c.exec("DELETE FROM schema_version");
        c.query("INSERT INTO schema_version (version) VALUES ($1)", Params().integer(last));
    }
    t.commit();
}

// The session the results interface runs on: parameters go with their
// types (numbers as their shortest exact text, bytes as binary), columns
// come back by their types.
class PostgresSession : public SqlSession {
public:
    explicit PostgresSession(const std::string& conninfo) : c_(conninfo) {}
    Connection& connection() { return c_; }

    // The beginning of a transaction and the statements queued go with the
    // next statement that answers, or with the commit: an append is three
    // round trips to the server instead of one per statement.
    void beginChainWrite(const std::string& benchId) override {
        queue("BEGIN");
        // One chain per bench: its head is read and extended under the
        // bench's lock, so two F6 on one bench cannot both take the same place.
        queue("SELECT pg_advisory_xact_lock(hashtextextended($1, 0))", {benchId});
    }
    void beginRead() override {
        queue("BEGIN ISOLATION LEVEL REPEATABLE READ");
        // The series are read a few hundred ids at a time: by the indexes,
        // even where the server has no statistics yet of tables just filled
        // and would scan each whole table for every few hundred (10 000
        // series took 43 s so).
        queue("SET LOCAL enable_seqscan = off");
    }
    void commit() override {
        queue("COMMIT");
        send();
    }
    void rollback() noexcept override {
        const bool begun = begun_;
        pending_.clear();
        begun_ = false;
        if (!begun) return;  // nothing sent yet
        try {
            c_.exec("ROLLBACK");
        } catch (const DatabaseError&) {
            // a lost connection has rolled it back already
        }
    }
    void queue(const std::string& sql, const SqlRow& params = {}) override {
        Connection::Call& c = pending_.emplace_back();
        c.sql = sql;
        for (const SqlValue& v : params) std::visit([&](const auto& x) { add(c.params, x); }, v);
    }
    std::string byteOrder(const std::string& column) const override { return column + " COLLATE \"C\""; }
    // One array parameter rather than a list of hundreds: less for the server to parse and plan.
    std::pair<std::string, SqlRow> among(const std::string& column, const std::vector<std::int64_t>& ids) const override {
        std::string list = "{";
        for (std::int64_t id : ids) {
            if (list.size() > 1) list += ',';
            list += std::to_string(id);
        }
        return {column + " = ANY($1::bigint[])", {list + "}"}};
    }

    std::vector<SqlRow> query(const std::string& sql, const SqlRow& params) override {
        queue(sql, params);
        Result r = send();
        return rowsOf(r);
    }

    // In one pipeline with what is queued: each result read into rows while
    // the server answers the next.
    std::vector<std::vector<SqlRow>> queries(const std::vector<std::string>& sqls, const SqlRow& params) override {
        const std::size_t first = pending_.size();
        for (const std::string& sql : sqls) queue(sql, params);
        std::vector<Connection::Call> calls = takePending();
        std::vector<std::vector<SqlRow>> sets(sqls.size());
        c_.pipeline(calls, [&](std::size_t i, Result& r) {
            if (i >= first && i - first < sets.size()) sets[i - first] = rowsOf(r);
        });
        return sets;
    }

private:
    static std::vector<SqlRow> rowsOf(const Result& r) {
        const int columns = r.columns();
        std::vector<Oid> types;
        for (int column = 0; column < columns; ++column) types.push_back(r.type(column));
        std::vector<SqlRow> rows(static_cast<std::size_t>(r.rows()));
        for (int row = 0; row < r.rows(); ++row) {
            SqlRow& out = rows[static_cast<std::size_t>(row)];
            out.reserve(types.size());
            for (int column = 0; column < columns; ++column) out.push_back(r.value(row, column, types[column]));
        }
        return rows;
    }

    std::vector<Connection::Call> takePending() {
        std::vector<Connection::Call> calls = std::move(pending_);
        pending_.clear();
        // a BEGIN sent is a transaction to roll back, whatever came after it
        for (const Connection::Call& c : calls) begun_ = begun_ || c.sql.rfind("BEGIN", 0) == 0;
        return calls;
    }

    // What is queued, in one exchange (or alone, without a pipeline's work).
    Result send() {
        std::vector<Connection::Call> calls = takePending();
        const bool ends = !calls.empty() && calls.back().sql == "COMMIT";
        Result r = calls.size() == 1 ? c_.query(calls[0].sql.c_str(), calls[0].params) : c_.pipeline(calls);
        if (ends) begun_ = false;
        return r;
    }

    static void add(Params& p, const std::monostate&) { p.null(); }
    static void add(Params& p, const std::int64_t& v) { p.integer(v); }
    static void add(Params& p, const double& v) { p.real(v); }
    static void add(Params& p, const std::string& v) { p.text(v); }
    static void add(Params& p, const bool& v) { p.flag(v); }
    static void add(Params& p, const std::vector<std::uint8_t>& v) { p.bytes(v); }
    Connection c_;
    std::vector<Connection::Call> pending_;
    bool begun_ = false;
};

}  // namespace

std::unique_ptr<ResultsBackend> openPostgresResults(const std::string& conninfo, bool forWriting) {
    auto session = std::make_unique<PostgresSession>(conninfo);
    Connection& c = session->connection();
    bool empty = false;
    Result exists = c.query("SELECT to_regclass('schema_version') IS NOT NULL");
    const int version = exists.text(0, 0) == "t" ? readSchemaVersion(c) : 0;
    if (forWriting && version != schemaVersion) {
        // A bench connects with a role that may only insert and select: it
        // cannot make or change the schema, the owner does (results migrate).
        try {
            bringSchemaUp(c);
        } catch (const DatabaseError& e) {
            if (e.unreachable) throw;
            throw DatabaseError("results server: the schema is at version " + std::to_string(version) +
                                ", this program needs " + std::to_string(schemaVersion) +
                                ": run gasbench results migrate as the database's owner (" + e.what() + ")");
        }
    } else if (!forWriting) {
        empty = version == 0;
        if (!empty && version != schemaVersion)
            throw DatabaseError("results server: schema version " + std::to_string(version) + ", this program reads " +
                                std::to_string(schemaVersion));
    }
    return sqlResults(std::move(session), empty);
}

int migratePostgresResults(const std::string& conninfo) {
    Connection c(conninfo);
    bringSchemaUp(c);
    return schemaVersion;
}

}  // namespace results
