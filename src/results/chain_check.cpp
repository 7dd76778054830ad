#include "results/chain_check.h"

#include "results/canonical_form.h"

namespace results {

namespace {

std::string calibrationProblem(const CalibrationFile& f, const char* name) {
    if (f.name.empty()) return std::string(name) + " with SHA-256 " + f.sha256 + " is missing";
    if (sha256Hex(f.contents) != f.sha256) return std::string("the stored contents of ") + name + " do not give their SHA-256";
    return {};
}

}  // namespace

ChainCheck verifyChains(ResultsBackend& db) {
    ChainCheck check;
    std::string bench;
    bool broken = false;
    std::int64_t lastSequence = 0;
    std::string lastHash;
    bool first = true;
    for (std::int64_t id : db.chainOrder()) {
        std::optional<StoredSeries> s = db.load(id);
        if (!s) continue;  // not there any more between the two reads
        ++check.series;
        if (first || s->benchId != bench) {
            first = false;
            bench = s->benchId;
            broken = false;
            lastSequence = 0;
            lastHash = firstPreviousHash;
            check.benches.push_back({bench, 0, {}});
        }
        BenchHead& head = check.benches.back();
        head.series += 1;
        head.hash = s->hash;
        if (broken) continue;
        std::string what;
        if (s->benchSequence != lastSequence + 1)
            what = lastSequence == 0 ? "the chain of its bench does not start with it (number " +
                                           std::to_string(s->benchSequence) + ")"
                                     : "number " + std::to_string(s->benchSequence) + " follows number " +
                                           std::to_string(lastSequence) + ": a series is missing";
        else if (s->previousHash != lastHash)
            what = "its previous hash is not the hash of the series before it";
        else if (chainHash(*s) != s->hash)
            what = "its stored content does not give its hash (changed after it was stored)";
        else if (std::string c = calibrationProblem(s->bellTable, "TABLA.DAT"); !c.empty())
            what = c;
        else if (std::string c2 = calibrationProblem(s->spans, "SPAN.DAT"); !c2.empty())
            what = c2;
        if (!what.empty()) {
            check.problems.push_back({s->id, s->benchId, s->benchSequence, s->resultFile, s->storedAtUtc, what});
            broken = true;
        }
        lastSequence = s->benchSequence;
        lastHash = s->hash;
    }
    return check;
}

}  // namespace results
