/*
 * Walks the stored series in chain order, page by page: a few threads first check each series of a
 * page on its own, then one pass in order compares its number and previous hash with the series
 * before it. That pass also notes the hash met at each bench and number, and the anchors are
 * looked up there once the last page is done. Problems found are gathered as text and do not stop
 * the walk, while an exception during a check passes to the caller. seriesProblems runs the same
 * walk and picks out what concerns one series.
 */
#include "results/chain_check.h"

#include "results/bench_key.h"
#include "results/canonical_form.h"
#include "results/series_pages.h"
#include "results/stored_values.h"

#include <algorithm>
#include <charconv>
#include <exception>
#include <map>
#include <sstream>
#include <thread>

namespace results {

namespace {

// Empty text means no problem. An empty name counts as a file not found and is tested first, so
// that a missing file is not reported as one with altered contents.
std::string calibrationProblem(const CalibrationFile& f, const char* name) {
    if (f.name.empty()) return std::string(name) + " with SHA-256 " + f.sha256 + " is missing";
    if (sha256Hex(f.contents) != f.sha256) return std::string("the stored contents of ") + name + " do not give their SHA-256";
    return {};
}

// The key of the bench in force at that number: the last one stored from it or before.
std::string keyInForce(const std::vector<BenchPublicKey>& keys, const std::string& bench, std::int64_t number) {
    // The last match in the list wins, whatever its fromSequence, so the result rests on the order
    // of keys. With keys from 1 and from 50 in that order, number 49 gives the first and 50 the
    // second; a number before them all gives empty text.
    std::string key;
    for (const BenchPublicKey& k : keys)
        if (k.benchId == bench && k.fromSequence <= number) key = k.publicHex;
    return key;
}

// What is wrong with one series on its own.
std::vector<std::string> ownProblems(const StoredSeries& s, const std::vector<BenchPublicKey>& keys) {
    std::vector<std::string> what;
    if (chainHash(s) != s.hash) what.push_back("its stored content does not give its hash (changed after it was stored)");
    const std::string key = keyInForce(keys, s.benchId, s.benchSequence);
    // The signature is checked against the stored hash, not a newly computed one: content changed
    // under an untouched hash and signature shows as the hash problem alone.
    if (s.signature.empty()) what.push_back("it is not signed");
    else if (key.empty()) what.push_back("its bench has no key stored for it");
    else if (!signatureMatches(key, s.hash, s.signature))
        what.push_back("its signature is not its bench's (rewritten without the bench's key)");
    for (std::string c : {calibrationProblem(s.bellTable, "TABLA.DAT"), calibrationProblem(s.spans, "SPAN.DAT")})
        if (!c.empty()) what.push_back(c);
    // Signed or not, what no bench measures is never certified or drawn.
    for (const std::string& f : figuresNoBenchGives(s)) what.push_back(f);
    return what;
}

// Each series' own check (its hash, its signature, its calibration, its
// figures) depends on nothing but itself: a page of them is shared among a
// few threads, the signatures being most of the time of a verify.
std::vector<std::vector<std::string>> ownProblemsOfPage(const std::vector<StoredSeries>& page,
                                                        const std::vector<BenchPublicKey>& keys) {
    // Sized before the threads start, as is failed: each thread writes to elements of its own, so
    // no lock is needed.
    std::vector<std::vector<std::string>> own(page.size());
    // hardware_concurrency may return 0, hence the lower bound of 1. The page size caps the count
    // too, so an empty page has no worker.
    const std::size_t workers =
        std::min<std::size_t>(std::max(1u, std::min(4u, std::thread::hardware_concurrency())), page.size());
    std::vector<std::exception_ptr> failed(workers);
    auto work = [&](std::size_t first) {
        try {
            // Steps by the number of workers: with 4 of them, worker 1 takes 1, 5, 9 and so on,
            // and no series is checked twice.
            for (std::size_t i = first; i < page.size(); i += workers) own[i] = ownProblems(page[i], keys);
        } catch (...) {
            failed[first] = std::current_exception();  // given to the caller below, not lost in a thread
        }
    };
    std::vector<std::thread> helpers;
    // The calling thread does share 0 itself. The helpers use this function's locals, so they are
    // joined before a failure is rethrown.
    for (std::size_t w = 1; w < workers; ++w) helpers.emplace_back(work, w);
    if (workers > 0) work(0);
    for (std::thread& t : helpers) t.join();
    for (const std::exception_ptr& e : failed)
        if (e) std::rethrow_exception(e);
    return own;
}

ChainProblem problemOf(const StoredSeries& s, const std::string& what) {
    return {s.id, s.benchId, s.benchSequence, s.resultFile, s.storedAtUtc, what};
}

}  // namespace

std::string anchorLine(const BenchHead& head) {
    return "bench " + head.benchId + " " + std::to_string(head.number) + " " + head.hash + " " + head.publicKey;
}

std::vector<Anchor> readAnchors(const std::string& text) {
    std::vector<Anchor> anchors;
    std::istringstream in(text);
    std::string line;
    // Counts blank and comment lines too, so that the error names the line as an editor shows it.
    int n = 0;
    while (std::getline(in, line)) {
        ++n;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.empty() || line[0] == '#') continue;
        std::istringstream words(line);
        std::string word, number;
        Anchor a;
        words >> word >> a.benchId >> number >> a.hash >> a.publicKey;
        // The number must fill its whole word: "17x" stops early and is refused, as is a missing
        // one. The key may be absent, since anchorLine writes none for a bench without a key; it
        // then reads back as empty.
        auto [end, ec] = std::from_chars(number.data(), number.data() + number.size(), a.number);
        if (word != "bench" || ec != std::errc() || end != number.data() + number.size() || a.number < 1 ||
            a.hash.size() != 64)
            throw std::runtime_error("line " + std::to_string(n) + " is not an anchor (bench ID NUMBER HASH KEY)");
        anchors.push_back(a);
    }
    return anchors;
}

ChainCheck verifyChains(ResultsBackend& db, const std::vector<Anchor>& anchors) {
    ChainCheck check;
    const std::vector<BenchPublicKey> keys = db.benchKeys();
    std::map<std::string, std::map<std::int64_t, std::string>> hashes;  // by bench, by number
    // Kept outside the page callback, so that a chain running over a page boundary is still
    // compared with its last series.
    std::string bench;
    std::int64_t lastSequence = 0;
    std::string lastHash;
    bool first = true;
    const std::vector<std::int64_t> order = db.chainOrder();
    // the next few hundred series are read while these are checked
    forEachPageOfSeries(db, order, [&](std::vector<StoredSeries>& page, std::size_t from) {
        const std::vector<std::vector<std::string>> own = ownProblemsOfPage(page, keys);  // each one's own
        std::size_t inPage = 0;
        // The page can hold fewer series than its slice of order, so two indexes run. With ids 5,
        // 6, 7 asked for and 5, 7 read, 6 is passed over while inPage waits at 7.
        for (std::size_t at = from; at < std::min(order.size(), from + seriesPerPage); ++at) {
            if (inPage >= page.size() || page[inPage].id != order[at]) continue;  // gone between the reads
            const StoredSeries* s = &page[inPage++];
            ++check.series;
            if (first || s->benchId != bench) {
                first = false;
                bench = s->benchId;
                // With 0 here and firstPreviousHash below, the first series of a bench passes the
                // same tests as later ones: number 1, and the fixed previous hash.
                lastSequence = 0;
                lastHash = firstPreviousHash;
                check.benches.push_back({bench, 0, 0, {}, {}});
            }
            BenchHead& head = check.benches.back();
            head.series += 1;
            head.number = s->benchSequence;
            head.hash = s->hash;
            head.publicKey = keyInForce(keys, bench, s->benchSequence);
            hashes[bench][s->benchSequence] = s->hash;
            // The previous hash is compared only when the number follows directly; after a gap or
            // a repeat it would add a second message for the same break.
            if (s->benchSequence == lastSequence)
                check.problems.push_back(problemOf(*s, "number " + std::to_string(lastSequence) + " is stored twice"));
            else if (s->benchSequence != lastSequence + 1)
                check.problems.push_back(problemOf(
                    *s, lastSequence == 0 ? "the chain of its bench does not start with it (number " +
                                                std::to_string(s->benchSequence) + "): series 1 to " +
                                                std::to_string(s->benchSequence - 1) + " are missing"
                                          : "number " + std::to_string(s->benchSequence) + " follows number " +
                                                std::to_string(lastSequence) + ": a series is missing"));
            else if (s->previousHash != lastHash)
                check.problems.push_back(problemOf(*s, "its previous hash is not the hash of the series before it"));
            // inPage has already moved on, hence the 1 taken off.
            for (const std::string& what : own[inPage - 1]) check.problems.push_back(problemOf(*s, what));
            // Goes on from the series found, not the one expected, so that a gap is reported once:
            // 1, 2, 4, 5 gives one problem, at 4.
            lastSequence = s->benchSequence;
            lastHash = s->hash;
        }
    });
    for (const Anchor& a : anchors) {
        ChainProblem p{0, a.benchId, a.number, {}, {}, {}};
        auto chain = hashes.find(a.benchId);
        // For an unknown bench the iterator stays unset; the first branch below takes that case
        // before it is used.
        auto at = chain == hashes.end() ? std::map<std::int64_t, std::string>::const_iterator()
                                        : chain->second.find(a.number);
        if (chain == hashes.end())
            p.what = "the anchor's bench has no series any more (anchored at number " + std::to_string(a.number) + ")";
        else if (at == chain->second.end())
            p.what = "the chain no longer reaches the anchor at number " + std::to_string(a.number) +
                     " (its last number is " + std::to_string(chain->second.rbegin()->first) + ")";
        else if (at->second != a.hash)
            p.what = "number " + std::to_string(a.number) + " does not have the anchor's hash";
        else if (keyInForce(keys, a.benchId, a.number) != a.publicKey)
            p.what = "the bench's key at number " + std::to_string(a.number) + " is not the anchor's";
        if (!p.what.empty()) check.problems.push_back(p);
    }
    return check;
}

std::vector<std::string> seriesProblems(ResultsBackend& db, const StoredSeries& series) {
    std::vector<std::string> what = ownProblems(series, db.benchKeys());
    // Walks the chains of all benches on every call, so the cost grows with the whole database.
    const ChainCheck check = verifyChains(db);
    // A link problem of the series itself is recognised by the words "previous hash", so the
    // message in verifyChains must keep them.
    for (const ChainProblem& p : check.problems)
        if (p.benchId == series.benchId && p.benchSequence <= series.benchSequence && p.id != series.id)
            what.push_back("number " + std::to_string(p.benchSequence) + " before it on its bench: " + p.what);
        else if (p.id == series.id && p.what.find("previous hash") != std::string::npos)
            what.push_back(p.what);
    return what;
}

}  // namespace results
