// The results database on both backends: one append (median of 200, each
// its own transaction), and verify and csv of 10 000 series, each against
// its limit. PostgreSQL is a server of the figure's own (as in the tests:
// Unix socket, fsync off), SQLite a file in a temporary folder (WAL,
// synchronous FULL as the bench uses it).
#include "figures.h"

#include "platform/linux/real_clock.h"
#include "results/canonical_form.h"
#include "results/postgres_server.h"
#include "results/results_backend.h"
#include "results/results_commands.h"
#include "results/series_samples.h"
#include "support/bench_folder.h"

#include <algorithm>
#include <cstdio>
#include <memory>
#include <stdexcept>
#include <vector>

namespace {

constexpr int appends = 200, manySeries = 10000;

void backendFigures(std::vector<Figure>& figures, const std::string& name, const std::string& setting) {
    platform::RealClock stopwatch;
    auto db = results::openResultsDatabase(setting, true);
    const results::StoredSeries sample = sampleSeries("BENCH-F", "12059800");
    std::vector<double> times;
    for (int n = 0; n < manySeries; ++n) {
        results::StoredSeries s = sample;
        s.uid = results::newSeriesUid();
        s.benchId = n % 2 ? "BENCH-F" : "BENCH-G";
        const std::int64_t t0 = stopwatch.nowUs();
        db->append(s);
        if (n < appends) times.push_back(static_cast<double>(stopwatch.nowUs() - t0) / 1000.0);
    }
    std::nth_element(times.begin(), times.begin() + appends / 2, times.end());
    figures.push_back({name + ": one series appended (median of " + std::to_string(appends) + ")",
                       times[appends / 2], 10.0, "ms", "limit: 10 ms"});
    for (const char* verb : {"verify", "csv"}) {
        std::FILE* sink = std::fopen("/dev/null", "w");
        const std::int64_t t0 = stopwatch.nowUs();
        const int code = results::runResultsCommand({verb}, setting, "OUTBOX.DB", sink, sink);
        const double seconds = static_cast<double>(stopwatch.nowUs() - t0) / 1e6;
        std::fclose(sink);
        if (code != 0) throw std::runtime_error(name + " results " + verb + " ended with " + std::to_string(code));
        figures.push_back({name + ": results " + verb + " of " + std::to_string(manySeries) + " series", seconds, 2.0,
                           "s", "limit: 2 s"});
    }
}

}  // namespace

void resultsFigures(std::vector<Figure>& figures) {
    BenchFolder folder;
    backendFigures(figures, "SQLite", "RESULTS.DB");
    PostgresServer server;
    if (!server.start()) throw std::runtime_error("no PostgreSQL server for the figures (" + server.bin + ")");
    backendFigures(figures, "PostgreSQL", server.conninfo);
}
