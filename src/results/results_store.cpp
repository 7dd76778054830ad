#include "results/results_store.h"

#include "results/program_version.h"

#include "platform/bench_folder.h"
#include "platform/platform.h"
#include "results/results_backend.h"
#include "results/series_from_bench.h"
#include "results/sqlite_backend.h"

#include <unistd.h>

#include <cstdio>

#include <climits>
#include <deque>
#include <memory>
#include <stdexcept>
#include <vector>

namespace results {

namespace {

ResultsSettings settings{hostName()};
StoredSettings storedWithSeries;
std::deque<StoredSeries> held;  // neither the database nor the outbox could take these

// What waits in the outbox, oldest first; an outbox that cannot be read
// holds nothing for now (its series stay in it for a later try).
std::vector<OutboxEntry> outboxSeries(std::string& problem) {
    try {
        return outboxEntries(settings.outbox);
    } catch (const std::runtime_error& e) {
        problem = e.what();
        return {};
    }
}

// One line in the bench folder's log of the results database.
void logLine(const std::string& text) {
    if (std::FILE* f = platform::openOutputStream(settings.log, true)) {
        // the time of the platform's clock (none in a command without the bench)
        const std::string when = platform::current().clock ? utcStamp() : std::string("-");
        std::fprintf(f, "%s %s\n", when.c_str(), text.c_str());
        std::fclose(f);
    }
}

std::string named(const StoredSeries& s) { return "series " + s.resultFile + " (uid " + s.uid + ")"; }

// A series the database refused, or one changed in the outbox, stays there
// with the reason (in the outbox and in the log) and holds nothing back.
void refuse(const OutboxEntry& e, const std::string& reason, std::vector<std::string>& refusals) {
    refusals.push_back(reason);
    if (e.refusal == reason) return;  // said already
    logLine(named(e.series) + " stays in the outbox: " + reason);
    try {
        refuseInOutbox(settings.outbox, e.uid, reason);
    } catch (const std::runtime_error&) {
        // the reason is in the log
    }
}

// Sends the outbox in the order it was filled, then the held series. A
// series leaves the outbox only after the database has committed it; sent
// again after a failure in between, the database knows its uid and does not
// store it twice. A series whose data the database refuses is passed over;
// a database that cannot take anything ends the sending (DatabaseError).
std::size_t sendWaiting(ResultsBackend& db, std::vector<OutboxEntry>& waiting, std::vector<std::string>& refusals,
                        std::vector<std::int64_t>& ids) {
    std::size_t sent = 0;
    for (OutboxEntry& e : waiting) {
        if (!e.damage.empty()) {
            refuse(e, e.damage, refusals);
            continue;
        }
        try {
            ids.push_back(db.append(e.series));
        } catch (const DatabaseError& error) {
            if (!error.refusesSeries) throw;
            refuse(e, error.what(), refusals);
            continue;
        }
        if (!e.refusal.empty()) logLine(named(e.series) + " sent from the outbox");
        try {
            removeFromOutbox(settings.outbox, e.uid);
        } catch (const std::runtime_error&) {
            // left in the outbox: the next send finds it stored already
        }
        ++sent;
    }
    for (std::size_t i = 0; i < held.size();) {
        try {
            ids.push_back(db.append(held[i]));
        } catch (const DatabaseError& error) {
            if (!error.refusesSeries) throw;
            refusals.push_back(error.what());
            logLine(named(held[i]) + " refused by the results database: " + error.what());
            ++i;
            continue;
        }
        held.erase(held.begin() + static_cast<std::ptrdiff_t>(i));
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
void setSettingsStoredWithSeries(const StoredSettings& stored) { storedWithSeries = stored; }

std::string hostName() {
    char name[HOST_NAME_MAX + 1] = {};
    if (::gethostname(name, sizeof name - 1) != 0 || name[0] == 0) return "bench";
    return name;
}

std::size_t forwardWaitingSeries(std::string* problem, std::vector<std::int64_t>* sentIds) {
    std::string outboxProblem;
    try {
        if (!held.empty()) moveHeldToOutbox();
    } catch (const std::runtime_error&) {
        // the outbox still cannot be written; the database may take them directly
    }
    std::vector<OutboxEntry> waiting = outboxSeries(outboxProblem);
    if (problem) *problem = outboxProblem;
    if (waiting.empty() && held.empty()) return 0;
    std::vector<std::string> refusals;
    std::vector<std::int64_t> ids;  // those sent before a failure count too
    try {
        auto db = openResultsDatabase(settings.database, true);
        sendWaiting(*db, waiting, refusals, ids);
        if (problem && !refusals.empty()) *problem = refusals.front();
    } catch (const std::runtime_error& e) {
        if (problem) *problem = e.what();
    }
    if (sentIds) *sentIds = ids;
    return ids.size();
}

StoreReport storeSeries(StoredSeries series) {
    StoreReport report;
    std::vector<OutboxEntry> waiting = outboxSeries(report.problem);
    std::string refusal;
    try {
        auto db = openResultsDatabase(settings.database, true);
        std::vector<std::string> refusals;
        report.forwarded = sendWaiting(*db, waiting, refusals, report.forwardedIds);
        try {
            report.id = db->append(series);
            return report;
        } catch (const DatabaseError& e) {
            if (!e.refusesSeries) throw;
            refusal = e.what();  // this series: the ones behind it are not held back by it
            report.refused = true;
            throw;
        }
    } catch (const DatabaseError& e) {
        report.problem = e.what();
        report.unreachable = e.unreachable;
    } catch (const std::runtime_error& e) {
        report.problem = e.what();
    }
    logLine(named(series) + (report.refused ? " refused by the results database, kept in the outbox: "
                                             : " not stored in the results database, kept in the outbox: ") +
            report.problem);
    try {
        moveHeldToOutbox();
        putInOutbox(settings.outbox, series, refusal);
        report.outcome = StoreOutcome::inOutbox;
    } catch (const std::runtime_error& e) {
        held.push_back(std::move(series));
        report.outcome = StoreOutcome::heldInMemory;
        report.problem += "; outbox: ";
        report.problem += e.what();
        logLine("the outbox could not be written either, the series is held by the program: " + std::string(e.what()));
    }
    return report;
}

std::size_t seriesHeldInMemory() { return held.size(); }

void noteInResultsLog(const std::string& text) { logLine(text); }

StoredSeries seriesAtF6(const BenchState& bench, const std::string& resultFileName) {
    StoredSeries series = seriesFromBench(bench, resultFileName, settings.benchId, utcStamp());
    series.programVersion = programVersion();
    series.settings = storedWithSeries;
    return series;
}

RecordedSeries recordStoredSeries(StoredSeries series) {
    RecordedSeries recorded{std::move(series), {}};
    recorded.report = storeSeries(recorded.series);
    if (recorded.report.outcome == StoreOutcome::stored) recorded.series.id = recorded.report.id;
    return recorded;
}

}  // namespace results
