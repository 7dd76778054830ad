/*
 * Stores series in a SQL database and reads them back through an SqlSession, with one wording of
 * the statements for both databases. The column lists come from the same walks over a record that
 * write and read its values, so names and values keep one order. append works in a chain
 * transaction: it reads the bench's head, links, hashes and signs the new series, inserts it to
 * get its id, then queues the child rows. loadMany goes the other way, fetching the rows for a
 * whole set of ids and hanging them on their series, tests and runs, parents first. Without a
 * schema the reading methods answer with nothing.
 */
#include "results/sql_results.h"

#include "results/bench_key.h"
#include "results/canonical_form.h"
#include "results/series_columns.h"

#include <algorithm>
#include <map>
#include <utility>

namespace results {

namespace {

// Walks a record with a collector that keeps the column names. The values of r do not matter; it
// is taken by value because the walks want a record they can refer to and change.
template <class Walk, class Record>
std::string namesOf(Walk walk, Record r) {
    ColumnNames names;
    walk(r, names);
    return names.list;
}

}  // namespace

// A new column belongs in the walk in series_columns.h, not here: the INSERT, the SELECT and the
// reading all follow the walk.
std::string seriesColumnNames() {
    return namesOf([](StoredSeries& s, ColumnNames& n) { seriesColumns(s, n); }, StoredSeries{});
}
std::string meterColumnNames() {
    return namesOf([](MeterIdentity& m, ColumnNames& n) { meterColumns(m, n); }, MeterIdentity{});
}
std::string testColumnNames() {
    return namesOf([](TestResult& t, ColumnNames& n) { testColumns(t, n); }, TestResult{});
}
std::string resultColumnNames() {
    return namesOf([](MeterResult& r, ColumnNames& n) { resultColumns(r, n); }, MeterResult{});
}

std::string runColumnNames() {
    return namesOf([](RunRecord& r, ColumnNames& n) { runColumns(r, n); }, RunRecord{});
}
std::string runMeterColumnNames() {
    return namesOf([](MeterRunRecord& m, ColumnNames& n) { runMeterColumns(m, n); }, MeterRunRecord{});
}
// The decision comes from the same MeterResult as the result columns, but goes into a table of its
// own, so it has its own list.
std::string decisionColumnNames() {
    return namesOf([](MeterResult& r, ColumnNames& n) { decisionColumns(r, n); }, MeterResult{});
}

// The parameters from number from on, for instance placeholders(3, 4) gives "$4, $5, $6"; n = 0
// gives an empty text.
std::string placeholders(std::size_t n, std::size_t from) {
    std::string text;
    for (std::size_t i = 0; i < n; ++i) {
        if (i > 0) text += ", ";
        text += "$" + std::to_string(from + i);
    }
    return text;
}

namespace {

// Strict, unlike textAt: a NULL or another type throws, since a wrong id would attach rows to the
// wrong parent.
std::int64_t integerAt(const SqlRow& row, std::size_t column) {
    const auto* i = std::get_if<std::int64_t>(&row.at(column));
    if (!i) throw DatabaseError("results database: an id that is not a number");
    return *i;
}

// A NULL, or a value that is not a text, reads as an empty text; callers cannot tell it from one
// stored empty.
std::string textAt(const SqlRow& row, std::size_t column) {
    const auto* t = std::get_if<std::string>(&row.at(column));
    return t ? *t : std::string();
}

// The rows of one table gathered, then written with one INSERT of many
// rows (or a few, each within the parameters a statement takes).
class RowsInsert {
public:
    // head: INSERT INTO table (its columns) VALUES (
    explicit RowsInsert(const std::string& head) : head_(head) {}

    // Each row must be as wide as the first one, from which write takes the width for all.
    void add(SqlRow row) { rows_.push_back(std::move(row)); }

    // To be called once: the values are moved out of the rows into the parameters.
    void write(SqlSession& db) {
        if (rows_.empty()) return;
        // With 7 columns a statement takes 999 / 7 = 142 rows, so 300 rows go as 142, 142 and 16.
        // The minimum of 1 keeps the loop advancing if a row were wider than the limit.
        const std::size_t width = rows_[0].size(), perStatement = std::max<std::size_t>(1, maxParameters / width);
        for (std::size_t at = 0; at < rows_.size(); at += perStatement) {
            const std::size_t n = std::min(perStatement, rows_.size() - at);
            std::string sql = head_;
            SqlRow params;
            params.reserve(n * width);
            for (std::size_t i = 0; i < n; ++i) {
                // The head has opened the first parenthesis and the last one is closed when the
                // statement is queued. Two rows of two columns give "$1, $2), ($3, $4" in between;
                // the numbering goes on from the parameters gathered so far.
                if (i > 0) sql += "), (";
                sql += placeholders(width, params.size() + 1);
                for (SqlValue& v : rows_[at + i]) params.push_back(std::move(v));
            }
            db.queue(sql + ")", params);
        }
    }

private:
    // SQLite's smallest limit of the parameters of one statement
    static constexpr std::size_t maxParameters = 999;
    // A reference, not a copy: the head must outlive this object. append passes the insert heads
    // that SqlResults keeps as members.
    const std::string& head_;
    std::vector<SqlRow> rows_;
};

class SqlResults : public ResultsBackend {
public:
    // Takes over the session. empty is fixed for the life of the object.
    SqlResults(std::unique_ptr<SqlSession> session, bool empty) : db_(std::move(session)), empty_(empty) {}

    std::int64_t append(StoredSeries& series) override {
        SqlTransaction t(*db_, series.benchId);
        // whether it is stored already, the bench's head and its key, together
        const SqlRow known = db_->query("SELECT (SELECT id FROM series WHERE uid = $1), "
                                        "(SELECT bench_sequence FROM series WHERE bench_id = $2 "
                                        "ORDER BY bench_sequence DESC LIMIT 1), "
                                        "(SELECT hash FROM series WHERE bench_id = $2 "
                                        "ORDER BY bench_sequence DESC LIMIT 1), "
                                        "(SELECT public_key FROM bench_key WHERE bench_id = $2 "
                                        "ORDER BY from_sequence DESC LIMIT 1)",
                                        {series.uid, series.benchId})
                                .at(0);
        // The outer SELECT has no FROM, so it answers one row, with NULL for whatever was not
        // found. A uid already stored makes append repeatable: the id it has is returned, nothing
        // is written and the transaction is rolled back on leaving.
        if (!std::holds_alternative<std::monostate>(known.at(0))) return integerAt(known, 0);
        series.benchSequence = 1;
        series.previousHash = firstPreviousHash;
        // With a head of sequence 41 the new series gets 42 and the hash of 41 as its previous
        // hash. Without a head it keeps sequence 1 and firstPreviousHash. The chain transaction
        // stops another writer from taking the same head in the meantime.
        if (!std::holds_alternative<std::monostate>(known.at(1))) {
            series.benchSequence = integerAt(known, 1) + 1;
            series.previousHash = textAt(known, 2);
        }
        // The place in the chain must be set before the hash is taken, and the hash before it is
        // signed.
        series.hash = chainHash(series);
        const BenchKey& key = benchKey();
        series.signature = signatureHex(key, series.hash);
        // A bench without a key reads as an empty text, so its first series records the key as
        // well. Later a row is added only when the key changes, valid from this sequence on.
        if (textAt(known, 3) != key.publicHex)
            db_->queue("INSERT INTO bench_key (bench_id, from_sequence, public_key) VALUES ($1, $2, $3)",
                       {series.benchId, series.benchSequence, key.publicHex});
        // Series measured under the same table share one row of calibration_file, as the hash is
        // its key.
        for (const CalibrationFile* f : {&series.bellTable, &series.spans})
            db_->queue("INSERT INTO calibration_file (sha256, name, contents) VALUES ($1, $2, $3) "
                       "ON CONFLICT (sha256) DO NOTHING",
                       {f->sha256, f->name, f->contents});
        SqlRow row;
        // values writes into row by reference and adds at its end, so whatever is in row
        // beforehand becomes the leading columns.
        ColumnValues values{row};
        seriesColumns(series, values);
        // This one cannot be queued: the id it returns is needed by each child row below.
        series.id = integerAt(db_->query(insertSeries_ + placeholders(row.size()) + ") RETURNING id", row).at(0), 0);
        // The rows of each table go in together, a few statements in all
        // rather than one per row: on a server each statement is a round trip.
        RowsInsert meters(insertMeter_), tests(insertTest_), results(insertResult_), decisions(insertDecision_),
            runs(insertRun_), runMeters(insertRunMeter_), settings(insertSetting_);
        for (int m = 1; m <= 3; ++m) {
            // Assigning starts the row afresh with its key columns, and the walk adds the others
            // behind them. The keys must stand in the order given in the insert heads; add takes a
            // copy, so row can be used again.
            row = {series.id, std::int64_t{m}};
            meterColumns(series.meters[m], values);
            meters.add(row);
        }
        for (const TestResult& r : series.tests) {
            row = {series.id};
            testColumns(r, values);
            tests.add(row);
            for (int m = 1; m <= 3; ++m) {
                row = {series.id, std::int64_t{r.test}, std::int64_t{m}};
                resultColumns(r.meters[m], values);
                results.add(row);
                // Forms before 5 have no decisions, and an empty one gets no row.
                if (series.formVersion < 5 || r.meters[m].decision.empty()) continue;  // none stated
                row = {series.id, std::int64_t{r.test}, std::int64_t{m}};
                decisionColumns(r.meters[m], values);
                decisions.add(row);
            }
            for (const RunRecord& run : r.runs) {
                row = {series.id, std::int64_t{r.test}};
                runColumns(run, values);
                runs.add(row);
                for (int m = 1; m <= 3; ++m) {
                    // The key of a meter's run is series, test, run and meter, so run numbers must
                    // not repeat within a test.
                    row = {series.id, std::int64_t{r.test}, std::int64_t{run.run}, std::int64_t{m}};
                    runMeterColumns(run.meters[m], values);
                    runMeters.add(row);
                }
            }
        }
        for (const auto& [name, value] : series.settings) settings.add({series.id, name, value});
        // parents before their children, for the foreign keys
        for (RowsInsert* rows : {&meters, &tests, &results, &decisions, &runs, &runMeters, &settings})
            rows->write(*db_);  // queued: sent with the commit
        // An error of a queued statement may come up only here. The transaction then counts as not
        // done, and is rolled back.
        t.commit();
        return series.id;
    }

    std::vector<SeriesSummary> list(const SeriesFilter& filter) override {
        std::vector<SeriesSummary> out;
        if (empty_) return out;
        // An empty serial number or date switches its condition off. The LEFT JOINs keep a series
        // that lacks a meter row; its serial number then reads as empty.
        std::vector<SqlRow> rows = db_->query(
            "SELECT s.id, s.bench_id, s.bench_sequence, s.stored_at_utc, s.result_file, s.test_date, s.operator, "
            "m1.serial_number, m2.serial_number, m3.serial_number, s.simulated "
            // joined, one meter each (the key is the series and the meter), rather than asked per series
            "FROM series s "
            "LEFT JOIN series_meter m1 ON m1.series_id = s.id AND m1.meter = 1 "
            "LEFT JOIN series_meter m2 ON m2.series_id = s.id AND m2.meter = 2 "
            "LEFT JOIN series_meter m3 ON m3.series_id = s.id AND m3.meter = 3 "
            // the serial number by the index on its trimmed text, not a scan of every series
            "WHERE ($1 = '' OR s.id IN (SELECT series_id FROM series_meter WHERE trim(serial_number) = trim($1))) "
            "AND ($2 = '' OR s.stored_at_utc >= $2) "
            "ORDER BY " + db_->byteOrder("s.stored_at_utc") + ", s.id",
            {filter.serialNumber, filter.sinceDate});
        for (SqlRow& r : rows) {
            SeriesSummary s;
            s.id = integerAt(r, 0);
            s.benchId = textAt(r, 1);
            s.benchSequence = integerAt(r, 2);
            s.storedAtUtc = textAt(r, 3);
            s.resultFile = textAt(r, 4);
            s.testDate = textAt(r, 5);
            s.operatorName = textAt(r, 6);
            // The serial numbers of meters 1 to 3 are in columns 7 to 9, hence 6 + m. The
            // simulated flag follows in column 10.
            for (int m = 1; m <= 3; ++m) s.serialNumbers[m] = textAt(r, 6 + m);
            std::optional<bool> simulated;
            ColumnReader{r, 10}.optionalFlag("simulated", simulated);
            // A series that does not state the flag is listed as not simulated.
            s.simulated = simulated.value_or(false);
            out.push_back(s);
        }
        return out;
    }

    // An id that is not stored gives nullopt, not an error.
    std::optional<StoredSeries> load(std::int64_t id) override {
        std::vector<StoredSeries> one = loadMany({id});
        if (one.empty()) return std::nullopt;
        return std::move(one[0]);
    }

    // Four queries for the whole set (and one per calibration file not read
    // yet), in one consistent view, instead of four per series.
    std::vector<StoredSeries> loadMany(const std::vector<std::int64_t>& ids) override {
        std::vector<StoredSeries> out;
        if (empty_ || ids.empty()) return out;
        SqlTransaction t(*db_);
        // The condition numbers its parameters from $1, so the one built for the column id in the
        // first query can share these params with those built for series_id.
        const auto [among, params] = db_->among("series_id", ids);
        // From the id to the position in out. A position stays right while out grows; a pointer to
        // an element would not.
        std::map<std::int64_t, std::size_t> at;
        try {
            // every table's rows of these series, asked together
            std::vector<std::vector<SqlRow>> sets = db_->queries(
                {
                "SELECT id, " + seriesColumnNames() + " FROM series WHERE " + db_->among("id", ids).first,
                "SELECT series_id, meter, " + meterColumnNames() + " FROM series_meter WHERE " + among,
                "SELECT series_id, " + testColumnNames() + " FROM series_test WHERE " + among +
                    " ORDER BY series_id, test",
                "SELECT series_id, test, meter, " + resultColumnNames() + " FROM test_result WHERE " + among,
                "SELECT series_id, test, " + runColumnNames() + " FROM test_run WHERE " + among +
                    " ORDER BY series_id, test, run",
                "SELECT series_id, test, run, meter, " + runMeterColumnNames() + " FROM run_meter WHERE " + among,
                "SELECT series_id, test, meter, " + decisionColumnNames() + " FROM result_decision WHERE " + among,
                "SELECT series_id, name, value FROM series_setting WHERE " + among},
                params);
            // The series come first, since the rows of the other sets find their parent through
            // at. In each set the ColumnReader starts behind the key columns, here at 1 after the
            // id.
            for (SqlRow& r : sets[0]) {
                StoredSeries& s = out.emplace_back();
                s.id = integerAt(r, 0);
                ColumnReader head{r, 1};
                seriesColumns(s, head);
                at[s.id] = out.size() - 1;
            }
            for (SqlRow& r : sets[1]) {
                const std::int64_t m = integerAt(r, 1);
                auto s = at.find(integerAt(r, 0));
                // meters is indexed by this number, so one outside 1 to 3 must be dropped before
                // it is used. Rows without a known series are skipped as well.
                if (m < 1 || m > 3 || s == at.end()) continue;
                ColumnReader meter{r, 2};
                meterColumns(out[s->second].meters[static_cast<std::size_t>(m)], meter);
            }
            // The tests must be in place before the results, runs and decisions, which look for
            // them by number. The query's ORDER BY gives their order in the series.
            for (SqlRow& r : sets[2]) {
                auto s = at.find(integerAt(r, 0));
                if (s == at.end()) continue;
                ColumnReader test{r, 1};
                testColumns(out[s->second].tests.emplace_back(), test);
            }
            for (SqlRow& r : sets[3]) {
                auto s = at.find(integerAt(r, 0));
                const std::int64_t test = integerAt(r, 1), m = integerAt(r, 2);
                if (s == at.end() || m < 1 || m > 3) continue;
                // Matched by the test number, not the position, because a series may hold only
                // some of the tests. A result whose test is missing is dropped.
                for (TestResult& tr : out[s->second].tests) {
                    if (tr.test != test) continue;
                    ColumnReader result{r, 3};
                    resultColumns(tr.meters[static_cast<std::size_t>(m)], result);
                }
            }
            // Appended in the order of the query, by run number; the meters of the runs below need
            // them there.
            for (SqlRow& r : sets[4]) {
                auto s = at.find(integerAt(r, 0));
                if (s == at.end()) continue;
                TestResult* test = testOf(out[s->second], integerAt(r, 1));
                if (!test) continue;
                ColumnReader run{r, 2};
                runColumns(test->runs.emplace_back(), run);
            }
            for (SqlRow& r : sets[5]) {
                auto s = at.find(integerAt(r, 0));
                const std::int64_t m = integerAt(r, 3);
                if (s == at.end() || m < 1 || m > 3) continue;
                TestResult* test = testOf(out[s->second], integerAt(r, 1));
                if (!test) continue;
                // Found by the stored run number; a row whose run was not loaded is left out.
                for (RunRecord& run : test->runs) {
                    if (run.run != integerAt(r, 2)) continue;
                    ColumnReader meter{r, 4};
                    runMeterColumns(run.meters[static_cast<std::size_t>(m)], meter);
                }
            }
            // Fills in the same MeterResult as the results above. A result without a row here
            // keeps its default decision.
            for (SqlRow& r : sets[6]) {
                auto s = at.find(integerAt(r, 0));
                const std::int64_t test = integerAt(r, 1), m = integerAt(r, 2);
                if (s == at.end() || m < 1 || m > 3) continue;
                for (TestResult& tr : out[s->second].tests) {
                    if (tr.test != test) continue;
                    ColumnReader decision{r, 3};
                    decisionColumns(tr.meters[static_cast<std::size_t>(m)], decision);
                }
            }
            for (SqlRow& r : sets[7]) {
                auto s = at.find(integerAt(r, 0));
                if (s == at.end()) continue;
                out[s->second].settings[textAt(r, 1)] = textAt(r, 2);
            }
        } catch (const std::runtime_error& e) {
            throw DatabaseError(std::string("results database: ") + e.what());
        }
        // The series row carried only the hashes of the two files. They are exchanged for the
        // whole files before the commit, within the same view of the database.
        for (StoredSeries& s : out) {
            s.bellTable = calibration(s.bellTable.sha256);
            s.spans = calibration(s.spans.sha256);
        }
        t.commit();
        // in the order asked
        std::vector<StoredSeries> ordered;
        ordered.reserve(out.size());
        // The rows of the series come in no set order: for ids 7, 3 the database may give 3 first,
        // and 7 is still returned first. Ids not found are left out, so the answer can be shorter
        // than ids. Give each id once, as its series is moved out.
        for (std::int64_t id : ids)
            if (auto s = at.find(id); s != at.end()) ordered.push_back(std::move(out[s->second]));
        return ordered;
    }

    // Bench by bench, each in rising sequence, so that a reader meets a series after the one its
    // previous hash refers to.
    std::vector<std::int64_t> chainOrder() override {
        std::vector<std::int64_t> ids;
        if (empty_) return ids;
        for (SqlRow& r : db_->query("SELECT id FROM series ORDER BY " + db_->byteOrder("bench_id") +
                                          ", bench_sequence, id"))
            ids.push_back(integerAt(r, 0));
        return ids;
    }

    // For one bench the keys come in rising from_sequence: each holds from there until the next
    // one begins.
    std::vector<BenchPublicKey> benchKeys() override {
        std::vector<BenchPublicKey> out;
        if (empty_) return out;
        for (SqlRow& r : db_->query("SELECT bench_id, from_sequence, public_key FROM bench_key ORDER BY " +
                                          db_->byteOrder("bench_id") + ", from_sequence"))
            out.push_back({textAt(r, 0), integerAt(r, 1), textAt(r, 2)});
        return out;
    }

    std::vector<CertificateIssue> certificateIssues(std::int64_t seriesId) override {
        if (empty_) return {};
        return issuesOf(db_->query(issueSelect + "WHERE series_id = $1 ORDER BY id", {seriesId}));
    }

    // Several issues may come back, in the order of their ids.
    std::vector<CertificateIssue> certificateIssuesNumbered(const std::string& number) override {
        if (empty_) return {};
        return issuesOf(db_->query(issueSelect + "WHERE number = $1 ORDER BY id", {number}));
    }

    void recordCertificateIssues(std::vector<CertificateIssue>& issues) override {
        SqlTransaction t(*db_);
        // Each is a query of its own rather than a queued statement, because the id the database
        // gives is written back into the caller's issue.
        for (CertificateIssue& i : issues)
            i.id = integerAt(db_->query("INSERT INTO certificate_issue (number, series_id, meter, issued_at_utc, "
                                        "replaces, reason, rule) VALUES ($1, $2, $3, $4, $5, $6, $7) RETURNING id",
                                        {i.number, i.seriesId, std::int64_t{i.meter}, i.issuedAtUtc, i.replaces,
                                         i.reason, i.rule})
                                 .at(0),
                             0);
        t.commit();
    }

private:
    // The pointer is valid only while no test is added to s.tests; nullptr if the series has no
    // such test.
    static TestResult* testOf(StoredSeries& s, std::int64_t test) {
        for (TestResult& t : s.tests)
            if (t.test == test) return &t;
        return nullptr;
    }

    // issuesOf reads these columns by position, so the two must be changed together. The space at
    // the end lets the callers add their WHERE.
    inline static const std::string issueSelect =
        "SELECT id, number, series_id, meter, issued_at_utc, replaces, reason, rule FROM certificate_issue ";

    static std::vector<CertificateIssue> issuesOf(const std::vector<SqlRow>& rows) {
        std::vector<CertificateIssue> out;
        for (const SqlRow& r : rows)
            out.push_back({integerAt(r, 0), textAt(r, 1), integerAt(r, 2), static_cast<int>(integerAt(r, 3)),
                           textAt(r, 4), textAt(r, 5), textAt(r, 6), textAt(r, 7)});
        return out;
    }

    // A calibration file's contents never change under its SHA-256: read once.
    CalibrationFile calibration(const std::string& sha256) {
        // Most series share a few tables, so the cache spares a query and the transfer of the
        // contents for each file met before.
        if (auto known = calibrations_.find(sha256); known != calibrations_.end()) return known->second;
        CalibrationFile f;
        f.sha256 = sha256;
        std::vector<SqlRow> rows = db_->query("SELECT name, contents FROM calibration_file WHERE sha256 = $1", {sha256});
        // When no row is found, the caller gets a file with its hash but with empty name and
        // contents.
        if (rows.size() == 1) {
            f.name = textAt(rows[0], 0);
            if (const auto* b = std::get_if<std::vector<std::uint8_t>>(&rows[0].at(1))) f.contents = *b;
            calibrations_[sha256] = f;  // a missing one is asked again next time
        }
        return f;
    }

    std::unique_ptr<SqlSession> db_;
    bool empty_;
    // Ends inside the open parenthesis of VALUES, which the placeholders and a closing one
    // complete.
    static std::string insertHead(const std::string& table, const std::string& columns) {
        return "INSERT INTO " + table + " (" + columns + ") VALUES (";
    }
    // Built once per object, as the columns do not change. The key columns written out here must
    // match the values that append puts at the front of each row.
    const std::string insertSeries_ = insertHead("series", seriesColumnNames()),
                      insertMeter_ = insertHead("series_meter", "series_id, meter, " + meterColumnNames()),
                      insertTest_ = insertHead("series_test", "series_id, " + testColumnNames()),
                      insertResult_ = insertHead("test_result", "series_id, test, meter, " + resultColumnNames()),
                      insertDecision_ = insertHead("result_decision", "series_id, test, meter, " + decisionColumnNames()),
                      insertRun_ = insertHead("test_run", "series_id, test, " + runColumnNames()),
                      insertRunMeter_ = insertHead("run_meter", "series_id, test, run, meter, " + runMeterColumnNames()),
                      insertSetting_ = insertHead("series_setting", "series_id, name, value");
    // Filled by loadMany without a lock, so two loads must not run at once on one object.
    // forEachPageOfSeries keeps to that by waiting for one page before it starts reading the next.
    std::map<std::string, CalibrationFile> calibrations_;
};

}  // namespace

// The class stays private to this source; callers hold it through the ResultsBackend interface,
// and it owns the session from here on.
std::unique_ptr<ResultsBackend> sqlResults(std::unique_ptr<SqlSession> session, bool empty) {
    return std::make_unique<SqlResults>(std::move(session), empty);
}

}  // namespace results
