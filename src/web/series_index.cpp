/*
 * Keeps stored series with their verdicts in memory, so that filtered pages are served without the
 * database. refresh adds new series and wakes a background thread, which verifies the chains over
 * a connection of its own and publishes the outcome for chains(). mutex_ guards the shared state
 * and is released during database work.
 */
#include "web/series_index.h"

#include <algorithm>

namespace web {

std::string trimmed(const std::string& text) {
    const auto first = text.find_first_not_of(' ');
    if (first == std::string::npos) return "";
    // Only spaces are cut: for "  12 " first is 2 and the last non-space 3, so two characters
    // remain.
    return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

// One failed meter decides the series at once; PASS needs at least one pass, and meters with other
// verdicts don't prevent it.
std::string seriesVerdict(const results::StoredSeries& s) {
    bool passed = false;
    for (const results::TestResult& t : s.tests)
        for (const results::MeterResult& m : t.meters) {
            if (m.verdict == results::Verdict::fail) return "FAIL";
            passed = passed || m.verdict == results::Verdict::pass;
        }
    return passed ? "PASS" : "NO RESULT";
}

SeriesIndex::SeriesIndex(OpenDatabase open) : open_(std::move(open)) {
    // Started in the body, when the members that the thread uses are already initialised.
    checker_ = std::thread([this] { checkChains(); });
}

SeriesIndex::~SeriesIndex() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Set under the mutex so that the checker can't miss it between testing its condition and
        // going to sleep.
        stop_ = true;
    }
    wake_.notify_one();
    checker_.join();
}

void SeriesIndex::refresh(results::ResultsBackend& db) {
    // The ids alone tell whether a series came; only then is the list read.
    const std::vector<std::int64_t> ids = db.chainOrder();
    {
        std::lock_guard<std::mutex> lock(mutex_);
        bool anyNew = false;
        for (std::int64_t id : ids) anyNew = anyNew || !series_.count(id);
        if (!anyNew) return;
    }
    std::vector<results::SeriesSummary> listed = db.list(results::SeriesFilter{});
    std::vector<IndexedSeries> fresh;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        for (const results::SeriesSummary& s : listed)
            if (!series_.count(s.id)) fresh.push_back(IndexedSeries{s, ""});
    }
    if (fresh.empty()) return;
    for (IndexedSeries& f : fresh) {
        // A series that can't be loaded is still indexed, so later refreshes don't read it again.
        const std::optional<results::StoredSeries> s = db.load(f.summary.id);
        f.verdict = s ? seriesVerdict(*s) : "NO RESULT";
    }
    std::lock_guard<std::mutex> lock(mutex_);
    // emplace keeps an existing entry if another refresh added the same id while the lock was
    // released.
    for (IndexedSeries& f : fresh) series_.emplace(f.summary.id, std::move(f));
    newestFirst_.clear();
    // These are pointers into series_, so both change under one lock.
    for (const auto& [id, s] : series_) newestFirst_.push_back(&s);
    std::sort(newestFirst_.begin(), newestFirst_.end(), [](const IndexedSeries* a, const IndexedSeries* b) {
        if (a->summary.storedAtUtc != b->summary.storedAtUtc) return a->summary.storedAtUtc > b->summary.storedAtUtc;
        // The id settles equal times, which keeps the order stable from page to page.
        return a->summary.id > b->summary.id;
    });
    checkWanted_ = true;
    wake_.notify_one();
}

namespace {

bool matches(const IndexedSeries& s, const ListFilter& f) {
    if (!f.bench.empty() && s.summary.benchId != f.bench) return false;
    // Days compare as text, which is right for forms such as 2024-03-09; both bounds are
    // inclusive.
    const std::string day = s.summary.storedAtUtc.substr(0, 10);
    if (!f.from.empty() && day < f.from) return false;
    if (!f.to.empty() && day > f.to) return false;
    if (!f.verdict.empty() && s.verdict != f.verdict) return false;
    if (!f.serial.empty()) {
        const std::string wanted = trimmed(f.serial);
        bool any = false;
        for (const std::string& serial : s.summary.serialNumbers) any = any || trimmed(serial) == wanted;
        if (!any) return false;
    }
    return true;
}

}  // namespace

ListPage SeriesIndex::page(const ListFilter& filter, std::size_t first, std::size_t count) {
    std::lock_guard<std::mutex> lock(mutex_);
    ListPage p;
    p.total = newestFirst_.size();
    for (const IndexedSeries* s : newestFirst_) {
        if (!matches(*s, filter)) continue;
        // With first 50 and count 50 this takes matches 50 to 99, counted from zero; the loop runs
        // on to complete the total.
        if (p.matching >= first && p.rows.size() < count) p.rows.push_back(*s);
        ++p.matching;
        if (std::find(p.benches.begin(), p.benches.end(), s->summary.benchId) == p.benches.end())
            p.benches.push_back(s->summary.benchId);
    }
    // Series that the filter left out add their benches too, so the choice of benches doesn't
    // shrink with the filter.
    for (const IndexedSeries* s : newestFirst_)
        if (std::find(p.benches.begin(), p.benches.end(), s->summary.benchId) == p.benches.end())
            p.benches.push_back(s->summary.benchId);
    std::sort(p.benches.begin(), p.benches.end());
    return p;
}

std::vector<IndexedSeries> SeriesIndex::ofSerial(const std::string& serial) {
    ListFilter f;
    f.serial = serial;
    std::lock_guard<std::mutex> lock(mutex_);
    std::vector<IndexedSeries> out;
    // Walks backwards to give the oldest series first.
    for (auto i = newestFirst_.rbegin(); i != newestFirst_.rend(); ++i)
        if (matches(**i, f)) out.push_back(**i);
    return out;
}

ChainState SeriesIndex::chains() {
    std::lock_guard<std::mutex> lock(mutex_);
    return chains_;
}

void SeriesIndex::checkChains() {
    std::unique_lock<std::mutex> lock(mutex_);
    while (true) {
        wake_.wait(lock, [this] { return stop_ || checkWanted_; });
        if (stop_) return;
        // Cleared before the check, so a refresh during it leads to another round.
        checkWanted_ = false;
        // Pages and refreshes can go on while the chains are verified.
        lock.unlock();
        ChainState state;
        state.checked = true;
        try {
            std::unique_ptr<results::ResultsBackend> db = open_();
            state.check = results::verifyChains(*db);
            state.seriesChecked = state.check.series;
        } catch (const std::exception& e) {
            // A failure is published as text with checked set, and the thread lives on for the
            // next request.
            state.problem = e.what();
        }
        lock.lock();
        chains_ = std::move(state);
    }
}

}  // namespace web
