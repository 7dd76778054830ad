// The web view on 10 000 stored series: the series list (a page of 50, and
// filtered by a serial number), a series page, and the benches page's live
// state polled by 50 clients at once while a bench hands its state on.
#include "figures.h"
#include "platform/linux/real_clock.h"
#include "results/live_state.h"
#include "results/results_backend.h"
#include "results/series_from_bench.h"
#include "results/sqlite_backend.h"
#include "web/password_hash.h"
#include "web/user_store.h"
#include "web/web_server.h"
#include "results/series_samples.h"

#include <httplib.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <thread>
#include <vector>

namespace {

constexpr int storedSeries = 10000;

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

double percentile95(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, v.size() * 95 / 100)];
}

// Made once and kept beside the build: 10 000 appends take a while.
std::string databaseOfTenThousand() {
    const std::filesystem::path folder = std::filesystem::exists("/dev/shm") ? "/dev/shm" : std::filesystem::temp_directory_path();
    const std::string path = (folder / "gasbench-figures-web.db").string();
    {
        auto db = results::openSqliteResults(path, true);
        std::size_t have = db->list(results::SeriesFilter{}).size();
        for (std::size_t i = have; i < static_cast<std::size_t>(storedSeries); ++i) {
            const std::string bench = "BENCH-" + std::to_string(i % 4);
            char when[32];
            std::snprintf(when, sizeof when, "2026-%02zu-%02zuT%02zu:%02zu:00Z", 1 + i % 12, 1 + i % 28, i % 24, i % 60);
            results::StoredSeries s = sampleSeries(bench, std::to_string(12000000 + i), "SN" + std::to_string(i) + "-", when);
            db->append(s);
        }
    }
    auto users = results::openPlainSql(path, true, 2000);
    web::addUser(*users, web::WebUser{"figures", web::Role::viewer, web::hashPassword("figures"), ""});
    return path;
}

}  // namespace

void webFigures(std::vector<Figure>& figures) {
    const std::string database = databaseOfTenThousand();
    platform::RealClock clock;
    web::WebSettings settings;
    settings.listen = "127.0.0.1:0";
    web::WebView view(settings, database, {}, [&clock] { return clock.nowUs(); });
    std::string problem;
    if (!view.bind(problem)) throw std::runtime_error(problem);
    std::thread server([&view] { view.serve(); });

    httplib::Client c("127.0.0.1", view.port());
    auto in = c.Post("/login", httplib::Params{{"name", "figures"}, {"password", "figures"}});
    if (!in || in->status != 303) throw std::runtime_error("no login to the web view");
    const std::string cookie = in->get_header_value("Set-Cookie").substr(0, in->get_header_value("Set-Cookie").find(';'));
    const httplib::Headers session{{"Cookie", cookie}};
    // The server's index of the series is made once, at the first list
    // after its start: every series loaded once.
    const std::int64_t first = clock.nowUs();
    c.Get("/series", session);
    figures.push_back({"web: first series list after the start (index of 10000 series made)",
                       static_cast<double>(clock.nowUs() - first) / 1e6, 5, "s", "budget"});

    auto timed = [&](const std::string& path, int times) {
        std::vector<double> ms;
        for (int i = 0; i < times; ++i) {
            const std::int64_t t0 = clock.nowUs();
            auto r = c.Get(path, session);
            if (!r || r->status != 200) throw std::runtime_error("GET " + path + " failed");
            ms.push_back(static_cast<double>(clock.nowUs() - t0) / 1000);
        }
        return median(ms);
    };
    figures.push_back({"web: series list of 10000 series, a page of 50 (median)", timed("/series?page=3", 21), 100,
                       "ms", "budget"});
    figures.push_back({"web: series list filtered by a serial number (median)", timed("/series?serial=SN5000-1", 21),
                       100, "ms", "budget"});
    figures.push_back({"web: a series page (median)", timed("/series/5000", 21), 50, "ms", "budget"});

    // The bench's passes of 10 ms (note the state, wait for the next pass),
    // each pass's length from one start to the next.
    Array1<double, 8> sensors{};
    platform::Platform p;
    p.clock = &clock;
    platform::install(p);
    auto benchPasses = [&](std::int64_t forUs, std::vector<double>& noteUs) {
        std::vector<double> passMs;
        const std::int64_t end = clock.nowUs() + forUs;
        std::int64_t passStart = clock.nowUs(), next = passStart;
        while (clock.nowUs() < end) {
            const std::int64_t t0 = clock.nowUs();
            results::noteBenchActivity(results::BenchActivity::automaticTest, 1, 50);
            results::noteLiveValues(6000, 250, sensors);
            noteUs.push_back(static_cast<double>(clock.nowUs() - t0));
            next += 10'000;
            clock.waitUntil(next, false);
            const std::int64_t now = clock.nowUs();
            passMs.push_back(static_cast<double>(now - passStart) / 1000);
            passStart = now;
        }
        std::sort(passMs.begin(), passMs.end());
        return passMs[passMs.size() * 99 / 100];
    };
    results::startLiveStateWriter(database, "BENCH-FIGURES");
    std::vector<double> noteAloneUs;
    const double passAloneMs = benchPasses(3'000'000, noteAloneUs);

    // 50 clients on the live state while the bench notes its state at each
    // pass: paceUs 0 asks again as soon as answered (the server's figure),
    // else each asks once every paceUs, as the benches page does.
    struct Pollers {
        std::atomic<bool> polling{true};
        std::vector<std::vector<double>> answers = std::vector<std::vector<double>>(50);
        std::vector<std::thread> clients;
        void stop() {
            polling = false;
            for (std::thread& t : clients) t.join();
        }
    };
    auto startPollers = [&](Pollers& to, std::int64_t paceUs) {
        for (int k = 0; k < 50; ++k)
            to.clients.emplace_back([&, k, paceUs] {
                httplib::Client client("127.0.0.1", view.port());
                std::int64_t next = clock.nowUs() + paceUs * k / 50;  // spread over the pace
                while (to.polling) {
                    if (paceUs > 0) {
                        clock.waitUntil(next, false);
                        next += paceUs;
                    }
                    const std::int64_t t0 = clock.nowUs();
                    auto r = client.Get("/benches/state.json", session);
                    if (r && r->status == 200) to.answers[k].push_back(static_cast<double>(clock.nowUs() - t0) / 1000);
                }
            });
    };
    std::vector<double> notePagedUs;
    double passPagedMs = 0;
    {
        Pollers pages;
        startPollers(pages, 1'000'000);
        passPagedMs = benchPasses(5'000'000, notePagedUs);
        pages.stop();
    }
    Pollers hammer;
    startPollers(hammer, 0);
    std::vector<double> noteUs;
    const std::size_t writesBefore = results::liveStateWritesDone();
    const double passPolledMs = benchPasses(5'000'000, noteUs);
    const std::size_t writes = results::liveStateWritesDone() - writesBefore;
    hammer.stop();
    std::vector<std::vector<double>>& answers = hammer.answers;
    results::stopLiveStateWriter();
    platform::install(platform::Platform{});
    std::vector<double> all;
    for (const auto& a : answers) all.insert(all.end(), a.begin(), a.end());
    figures.push_back({"web: live state to 50 clients polling at once (95th percentile)", percentile95(all), 100, "ms",
                       "budget"});
    std::sort(noteUs.begin(), noteUs.end());
    figures.push_back({"web: the bench's note of its live state meanwhile (99th percentile)",
                       noteUs[noteUs.size() * 99 / 100], 1000, "us", "budget"});
    // Not slowed: the bench's passes keep their length with 50 benches pages
    // open as without them, and its state still reaches the database while
    // the clients ask as fast as they are answered (a write every 2 s: at
    // least 2 in the 5 s). Here the clients and the server share the bench
    // program's process and machine, which a laboratory's would not.
    figures.push_back({"web: the bench's 10 ms pass with 50 live pages open (99th percentile)", passPagedMs,
                       passAloneMs, "ms", "the same pass without them", 1.2});
    figures.push_back({"web: the same with 50 clients asking as fast as answered (99th pct.)", passPolledMs,
                       passAloneMs, "ms", "the same pass without them", 1.5});
    figures.push_back({"web: the bench's live-state writes missing meanwhile (of 2)",
                       static_cast<double>(writes >= 2 ? 0 : 2 - writes), 1, "writes", "budget", 0.0});
    view.stop();
    server.join();
}
