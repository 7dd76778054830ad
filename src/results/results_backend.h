// The one interface in front of the two databases that can keep the stored
// series: SQLite in the bench folder, PostgreSQL for a laboratory.
#pragma once
#include "results/certificate_issue.h"
#include "results/stored_series.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace results {

// A database that cannot be reached, opened, read or written. unreachable:
// the server did not answer at all (as opposed to refusing the work).
// refusesSeries: the database took the work but refused the series' own
// data (a value it cannot hold, a constraint); another series may go in.
struct DatabaseError : std::runtime_error {
    DatabaseError(const std::string& what, bool serverUnreachable = false, bool refusedData = false)
        : std::runtime_error(what), unreachable(serverUnreachable), refusesSeries(refusedData) {}
    bool unreachable;
    bool refusesSeries;
};

// A SQLite results file that is not there (when reading, none is made).
struct NoDatabase : DatabaseError {
    using DatabaseError::DatabaseError;
};

struct SeriesSummary {
    std::int64_t id = 0;
    std::string benchId;
    std::int64_t benchSequence = 0;
    std::string storedAtUtc, resultFile, testDate, operatorName;
    Array1<std::string, 3> serialNumbers;
    bool simulated = false;  // measured on the simulated bench
};

struct SeriesFilter {
    std::string serialNumber;  // empty: any; else a meter of the series has it (blanks around ignored)
    std::string sinceDate;     // empty: any; else "YYYY-MM-DD": stored on that UTC day or later
};

// The public half of a bench's key, in force from that series number of the
// bench on (a bench whose key file was made anew has a second one).
struct BenchPublicKey {
    std::string benchId;
    std::int64_t fromSequence = 0;
    std::string publicHex;
};

class ResultsBackend {
public:
    virtual ~ResultsBackend() = default;
    // Appends the series at the end of its bench's chain, all of it in one
    // transaction: gives it its id, bench sequence, previous hash, hash and
    // the signature of the hash by the bench's key (benchKey()), and stores
    // that key's public half with the bench when the bench has not that one.
    // A series whose uid the database already holds is not stored again; the
    // stored one's id comes back. Throws DatabaseError, leaving nothing behind.
    virtual std::int64_t append(StoredSeries& series) = 0;
    virtual std::vector<SeriesSummary> list(const SeriesFilter& filter) = 0;
    virtual std::optional<StoredSeries> load(std::int64_t id) = 0;
    // The series of those ids, in that order (one not there is left out), in
    // a few queries for the whole set.
    virtual std::vector<StoredSeries> loadMany(const std::vector<std::int64_t>& ids) = 0;
    // Every id in chain order: by bench, then by bench sequence.
    virtual std::vector<std::int64_t> chainOrder() = 0;
    // By bench, then by the number they are in force from.
    virtual std::vector<BenchPublicKey> benchKeys() = 0;
    // The certificates made of that series, and those made under that
    // number, in the order they were made.
    virtual std::vector<CertificateIssue> certificateIssues(std::int64_t seriesId) = 0;
    virtual std::vector<CertificateIssue> certificateIssuesNumbered(const std::string& number) = 0;
    // The certificates of one making, all in one transaction; gives each its
    // id. Throws DatabaseError (refusesSeries when a certificate they replace
    // was replaced already), leaving nothing behind.
    virtual void recordCertificateIssues(std::vector<CertificateIssue>& issues) = 0;
};

// The database a results_db setting names: a PostgreSQL connection string
// ("postgresql://..." or "postgres://...") or the path of a SQLite file.
// forWriting false: a missing SQLite file is not made (DatabaseError).
std::unique_ptr<ResultsBackend> openResultsDatabase(const std::string& setting, bool forWriting);
bool namesPostgres(const std::string& setting);
// gasbench results migrate: the schema made or brought to this program's
// version (on PostgreSQL by the database's owner). Throws DatabaseError.
void migrateResultsDatabase(const std::string& setting);

// The series of that id in the database a results_db setting names, read
// only; empty when it holds none. Throws DatabaseError (NoDatabase when a
// SQLite file is not there). This is what a certificate is made from.
std::optional<StoredSeries> loadSeries(std::int64_t id, const std::string& databaseSetting);

}  // namespace results
