#include "results/results_store.h"

#include "platform/platform.h"
#include "results/results_backend.h"
#include "results/series_from_bench.h"
#include "results/sqlite_backend.h"

#include <unistd.h>

#include <climits>
#include <deque>
#include <memory>
#include <stdexcept>
#include <vector>

namespace results {

namespace {

ResultsSettings settings{hostName()};
std::deque<StoredSeries> held;  // neither the database nor the outbox could take these

// What waits in the outbox, oldest first; an outbox that cannot be read
// holds nothing for now (its series stay in it for a later try).
std::vector<StoredSeries> outboxSeries(std::string& problem) {
    try {
        return seriesInOutbox(settings.outbox);
    } catch (const std::runtime_error& e) {
        problem = e.what();
        return {};
    }
}

// Sends the outbox, then the held series. A series leaves the outbox only
// after the database has committed it; sent again after a failure in
// between, the database knows its uid and does not store it twice.
std::size_t sendWaiting(ResultsBackend& db, std::vector<StoredSeries>& waiting) {
    std::size_t sent = 0;
    for (StoredSeries& s : waiting) {
        db.append(s);
        try {
            removeFromOutbox(settings.outbox, s.uid);
        } catch (const std::runtime_error&) {
            // left in the outbox: the next send finds it stored already
        }
        ++sent;
    }
    while (!held.empty()) {
        db.append(held.front());
        held.pop_front();
        ++sent;
    }
    return sent;
}

// The held series go to the outbox when it can be written again.
void moveHeldToOutbox() {
    while (!held.empty()) {
        putInOutbox(settings.outbox, held.front());
        held.pop_front();
    }
}

}  // namespace

void setResultsSettings(const ResultsSettings& s) { settings = s; }
const ResultsSettings& resultsSettings() { return settings; }

std::string hostName() {
    char name[HOST_NAME_MAX + 1] = {};
    if (::gethostname(name, sizeof name - 1) != 0 || name[0] == 0) return "bench";
    return name;
}

std::size_t forwardWaitingSeries(std::string* problem) {
    std::string outboxProblem;
    try {
        if (!held.empty()) moveHeldToOutbox();
    } catch (const std::runtime_error&) {
        // the outbox still cannot be written; the database may take them directly
    }
    std::vector<StoredSeries> waiting = outboxSeries(outboxProblem);
    if (problem) *problem = outboxProblem;
    if (waiting.empty() && held.empty()) return 0;
    try {
        auto db = openResultsDatabase(settings.database, true);
        return sendWaiting(*db, waiting);
    } catch (const std::runtime_error& e) {
        if (problem) *problem = e.what();
        return 0;
    }
}

StoreReport storeSeries(StoredSeries series) {
    StoreReport report;
    std::vector<StoredSeries> waiting = outboxSeries(report.problem);
    try {
        auto db = openResultsDatabase(settings.database, true);
        report.forwarded = sendWaiting(*db, waiting);
        report.id = db->append(series);
        return report;
    } catch (const DatabaseError& e) {
        report.problem = e.what();
        report.unreachable = e.unreachable;
    } catch (const std::runtime_error& e) {
        report.problem = e.what();
    }
    try {
        moveHeldToOutbox();
        putInOutbox(settings.outbox, series);
        report.outcome = StoreOutcome::inOutbox;
    } catch (const std::runtime_error& e) {
        held.push_back(std::move(series));
        report.outcome = StoreOutcome::heldInMemory;
        report.problem += "; outbox: ";
        report.problem += e.what();
    }
    return report;
}

std::size_t seriesHeldInMemory() { return held.size(); }

RecordedSeries recordStoredSeries(const BenchState& bench, const std::string& resultFileName) {
    RecordedSeries recorded{seriesFromBench(bench, resultFileName, settings.benchId, utcStamp()), {}};
    recorded.report = storeSeries(recorded.series);
    if (recorded.report.outcome == StoreOutcome::stored) recorded.series.id = recorded.report.id;
    return recorded;
}

}  // namespace results
