/*
 * Keeps the bench's test results in a checksummed text file and brings them back at the next
 * start. One walk, journalItems, visits the items in a fixed order; given a JournalWriter it
 * appends lines, given a JournalReader it consumes the same lines, so both directions share one
 * layout. Loading checks the digest, then the heading, then the items, and fills a scratch
 * BenchState whose fields reach the real one only after the last item fits. Failures to write or
 * remove the file are left in the bench state, while failures to load come back in JournalRestore.
 */
#include "state/results_journal.h"

#include "platform/bench_folder.h"
#include "platform/runtime_error.h"
#include "platform/whole_file.h"
#include "state/settings_files.h"

#include <openssl/evp.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

namespace {

// Journal 1 held no runs and no leakage test, journal 2 not whether F6 had
// stored a test's runs; a journal of either left by an earlier program still
// comes back (journal 1 with each test's results and no runs; in both, no
// test's runs stored at F6).
constexpr int journalVersion = 3;
// Indexed by version, so entry 0 only fills the place. The headings are equally long, 26
// characters, and readResultsJournal relies on that when it skips the heading by the length of the
// newest.
constexpr const char* headings[] = {"", "GASBENCH RESULTS JOURNAL 1", "GASBENCH RESULTS JOURNAL 2",
                                    "GASBENCH RESULTS JOURNAL 3"};
constexpr const char* heading = headings[journalVersion];
constexpr int mostRuns = static_cast<int>(mostRunsOfATest);
constexpr const char* digestName = "sha256 ";
constexpr std::size_t digestLength = 64;  // hex digits

// Gives 64 lower-case hex digits, a byte 0xA3 becoming a3. If the digest cannot be computed the
// result is empty, which never equals the 64 characters readResultsJournal compares it with.
std::string sha256Hex(const std::string& text) {
    unsigned char md[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (EVP_Digest(text.data(), text.size(), md, &length, EVP_sha256(), nullptr) != 1) return std::string();
    static const char hex[] = "0123456789abcdef";
    std::string out;
    for (unsigned int i = 0; i < length; ++i) {
        out += hex[md[i] >> 4];
        out += hex[md[i] & 15];
    }
    return out;
}

std::string indexed(const char* name, int i) { return std::string(name) + "[" + std::to_string(i) + "]"; }
std::string indexed(const char* name, int i, int j) { return indexed(name, i) + "[" + std::to_string(j) + "]"; }

// Writes each item as one line: its name, a blank, its value. A real keeps
// every digit (17 significant), a text is its length, ':' and its bytes, the
// bytes of a file are two hex digits each.
struct JournalWriter {
    std::string out;
    // Seventeen significant digits bring the identical double back: 0.1 is written
    // 0.10000000000000001. The longest such text, with sign and exponent, fits well within 40
    // characters.
    void number(const std::string& name, const double& value) {
        char digits[40];
        std::snprintf(digits, sizeof digits, "%.17g", value);
        out += name + " " + digits + "\n";
    }
    void kind(const std::string& name, const TestKind& value) {
        out += name + " " + std::to_string(static_cast<int>(value)) + "\n";
    }
    void flag(const std::string& name, const bool& value) { out += name + (value ? " 1\n" : " 0\n"); }
    template <class Int>
    void integer(const std::string& name, const Int& value) {
        out += name + " " + std::to_string(value) + "\n";
    }
    void runs(const std::string& name, const std::vector<TestRun>& value) {
        out += name + " " + std::to_string(value.size()) + "\n";
    }
    // The length comes first because the text may itself hold a colon or a line end: A:B is
    // written 3:A:B. The unnamed limit matters only to the reader, but the walk passes it to both.
    void text(const std::string& name, const std::string& value, std::size_t /*most*/) {
        out += name + " " + std::to_string(value.size()) + ":" + value + "\n";
    }
    void bytes(const std::string& name, const std::vector<std::uint8_t>& value, std::size_t /*most*/) {
        static const char hex[] = "0123456789abcdef";
        out += name + " ";
        for (std::uint8_t b : value) out += {hex[b >> 4], hex[b & 15]};
        out += "\n";
    }
};

// The same walk reading the lines back; the first line that is not the
// item expected there makes the whole journal unreadable.
struct JournalReader {
    const std::string& in;
    std::size_t at = 0;
    std::string problem;

    bool fail(const std::string& why) {
        if (problem.empty()) problem = why;
        return false;
    }
    // The value of the next line, which must be the item of that name.
    bool value(const std::string& name, std::string& found) {
        // After a failure every later read does nothing, so the walk runs to its end without
        // checks of its own and the reason still names the first bad item.
        if (!problem.empty()) return false;
        const std::string start = name + " ";
        if (in.compare(at, start.size(), start) != 0) return fail("NO " + name);
        const std::size_t end = in.find('\n', at + start.size());
        if (end == std::string::npos) return fail("CUT SHORT AT " + name);
        found = in.substr(at + start.size(), end - at - start.size());
        at = end + 1;
        return true;
    }
    void number(const std::string& name, double& value) {
        std::string v;
        if (!this->value(name, v)) return;
        double parsed = 0;
        auto [end, error] = std::from_chars(v.data(), v.data() + v.size(), parsed);
        // The number must fill the line to its end: 1.5x stops before the x and is refused, and
        // the field keeps its former value.
        if (error != std::errc() || end != v.data() + v.size()) {
            fail("BAD NUMBER AT " + name);
            return;
        }
        value = parsed;
    }
    // A whole number 0..most, or the journal is unreadable.
    bool whole(const std::string& name, int& value, int most) {
        std::string v;
        if (!this->value(name, v)) return false;
        int parsed = 0;
        auto [end, error] = std::from_chars(v.data(), v.data() + v.size(), parsed);
        if (error != std::errc() || end != v.data() + v.size() || parsed < 0 || parsed > most)
            return fail("BAD VALUE AT " + name);
        value = parsed;
        return true;
    }
    // A whole number of the item's own type, or the journal is unreadable.
    template <class Int>
    void integer(const std::string& name, Int& value) {
        std::string v;
        if (!this->value(name, v)) return;
        // Parsing in the field's own type makes from_chars report a number too large for it
        // instead of wrapping it.
        Int parsed = 0;
        auto [end, error] = std::from_chars(v.data(), v.data() + v.size(), parsed);
        if (error != std::errc() || end != v.data() + v.size()) {
            fail("BAD VALUE AT " + name);
            return;
        }
        value = parsed;
    }
    void runs(const std::string& name, std::vector<TestRun>& value) {
        int n = 0;
        // The resize creates the runs that journalItems then loops over, so the count line has to
        // come before them. The bound mostRuns is checked first, which limits how much memory a
        // count can ask for.
        if (whole(name, n, mostRuns)) value.resize(static_cast<std::size_t>(n));
    }
    void kind(const std::string& name, TestKind& value) {
        int k = 0;
        if (whole(name, k, 2)) value = static_cast<TestKind>(k);
    }
    void flag(const std::string& name, bool& value) {
        int f = 0;
        if (whole(name, f, 1)) value = f != 0;
    }
    // Its length, ':', the characters (which may hold anything but the
    // end of the line after them).
    void text(const std::string& name, std::string& value, std::size_t most) {
        // Does not go through value, which ends an item at the first line end; a text may hold
        // line ends and is measured by its length instead.
        if (!problem.empty()) return;
        const std::string start = name + " ";
        if (in.compare(at, start.size(), start) != 0) {
            fail("NO " + name);
            return;
        }
        const std::size_t from = at + start.size();
        const std::size_t colon = in.find(':', from);
        std::size_t length = 0;
        // The length needs one to four digits, must not exceed most, and a line end must stand
        // just behind the text. For 2:AB that is the third character after the colon. The size
        // test precedes the look at that character, so nothing is read past the end.
        if (colon == std::string::npos || colon == from || colon - from > 4 ||
            std::from_chars(in.data() + from, in.data() + colon, length).ptr != in.data() + colon ||
            length > most || colon + 1 + length >= in.size() || in[colon + 1 + length] != '\n') {
            fail("BAD TEXT AT " + name);
            return;
        }
        value = in.substr(colon + 1, length);
        at = colon + 1 + length + 1;
    }
    void bytes(const std::string& name, std::vector<std::uint8_t>& value, std::size_t most) {
        std::string v;
        if (!this->value(name, v)) return;
        auto digit = [](char c) { return c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1; };
        if (v.size() % 2 != 0 || v.size() / 2 > most) {
            fail("BAD BYTES AT " + name);
            return;
        }
        std::vector<std::uint8_t> parsed;
        for (std::size_t i = 0; i < v.size(); i += 2) {
            const int high = digit(v[i]), low = digit(v[i + 1]);
            if (high < 0 || low < 0) {
                fail("BAD BYTES AT " + name);
                return;
            }
            parsed.push_back(static_cast<std::uint8_t>(high * 16 + low));
        }
        value = std::move(parsed);
    }
};

constexpr std::size_t mostFileBytes = 4096;  // far above TABLA.DAT's 198 and SPAN.DAT's 56
constexpr std::size_t mostStampLength = 64;

// The walk of the journal, item by item, in file order: for each test its
// results, readings and conditions with the calibration files it was
// measured under, then the HIGH flags.
template <class Run, class Walker>
void runItems(const std::string& at, Run& r, Walker& w) {
    // Works on a constant run when writing and a changeable one when reading. The order of these
    // calls is the file format: moving, adding or renaming an item makes existing journals
    // unreadable unless a new version accounts for it.
    w.kind(at + "kind", r.kind);
    w.text(at + "measuredAtUtc", r.measuredAtUtc, mostStampLength);
    w.number(at + "meanFlowRate", r.meanFlowRate);
    w.number(at + "bellTemperature", r.bellTemperature);
    w.number(at + "bellPressure", r.bellPressure);
    w.number(at + "inletTemperature", r.inletTemperature);
    w.number(at + "outletTemperature", r.outletTemperature);
    w.number(at + "atmosphericPressure", r.atmosphericPressure);
    w.number(at + "meterConstant", r.meterConstant);
    w.number(at + "realTestVolume", r.realTestVolume);
    w.integer(at + "testPulses", r.testPulses);
    w.integer(at + "bellCountAtStart", r.bellCountAtStart);
    w.integer(at + "bellCountAtEnd", r.bellCountAtEnd);
    w.integer(at + "runSeconds", r.runSeconds);
    w.number(at + "initialBellReading", r.initialBellReading);
    w.number(at + "finalBellReading", r.finalBellReading);
    for (int m = 1; m <= 3; ++m) {
        auto& o = r.meters[m];
        const std::string meter = at + "meter[" + std::to_string(m) + "].";
        w.flag(meter + "hasResult", o.hasResult);
        w.number(meter + "error", o.error);
        w.number(meter + "correctedVolume", o.correctedVolume);
        w.number(meter + "pressureLoss", o.pressureLoss);
        w.integer(meter + "firstChannelValue", o.firstChannelValue);
        w.integer(meter + "lastChannelValue", o.lastChannelValue);
        w.integer(meter + "pulses", o.pulses);
        w.number(meter + "initialReading", o.initialReading);
        w.number(meter + "finalReading", o.finalReading);
    }
}

// Writing uses the newest version; reading passes the version found in the heading. Items an older
// journal lacks are not visited, so they keep whatever the target state held before the walk.
template <class Bench, class Walker>
void journalItems(Bench& b, Walker& w, int version = journalVersion) {
    const bool withRuns = version >= 2;
    for (int t = 1; t <= 3; ++t) {
        w.kind(indexed("testKind", t), b.testKind[t]);
        w.number(indexed("meanFlowRate", t), b.meanFlowRate[t]);
        w.number(indexed("bellTemperatureMean", t), b.bellTemperatureMean[t]);
        for (int m = 1; m <= 3; ++m) {
            w.number(indexed("meterError", t, m), b.meterError[t][m]);
            w.number(indexed("initialReading", t, m), b.initialReading[t][m]);
            w.number(indexed("finalReading", t, m), b.finalReading[t][m]);
            w.number(indexed("correctedBellVolume", t, m), b.correctedBellVolume[t][m]);
            w.number(indexed("meterTemperature", t, m), b.meterTemperature[t][m]);
            w.number(indexed("meterPressureLoss", t, m), b.meterPressureLoss[t][m]);
        }
        auto& c = b.testConditions[t];
        w.number(indexed("bellPressure", t), c.bellPressure);
        w.number(indexed("inletTemperature", t), c.inletTemperature);
        w.number(indexed("outletTemperature", t), c.outletTemperature);
        w.number(indexed("atmosphericPressure", t), c.atmosphericPressure);
        for (int m = 1; m <= 3; ++m) w.number(indexed("meterAbsolutePressure", t, m), c.meterAbsolutePressure[m]);
        w.bytes(indexed("bellTableFile", t), c.bellTableFile, mostFileBytes);
        w.bytes(indexed("spansFile", t), c.spansFile, mostFileBytes);
        w.text(indexed("measuredAtUtc", t), c.measuredAtUtc, mostStampLength);
        w.flag(indexed("flowOffTestData", t), c.flowOffTestData);
        if (!withRuns) continue;
        w.runs(indexed("runs", t), b.testRuns[t]);
        // When reading, the size was set by the count just read. Names count from 1, so the fifth
        // run of test 2 is run[2][5] while its vector index is 4.
        for (std::size_t r = 0; r < b.testRuns[t].size(); ++r)
            runItems(indexed("run", t, static_cast<int>(r + 1)) + ".", b.testRuns[t][r], w);
        if (version >= 3) w.flag(indexed("runsStoredAtF6", t), b.runsStoredAtF6[t]);
    }
    for (int m = 1; m <= 3; ++m) w.flag(indexed("pressureLossHigh", m), b.pressureLossHigh[m]);
    if (!withRuns) return;
    w.text("leakageTestedAtUtc", b.lastLeakageTest.testedAtUtc, mostStampLength);
    w.integer("leakageSeconds", b.lastLeakageTest.seconds);
    w.number("leakageLitres", b.lastLeakageTest.litres);
}

// A test counts as done when its mean flow rate is not 0, the value clearResults puts there. A
// leakage test or a HIGH flag alone does not make a journal worth keeping.
bool anyResult(const BenchState& bench) {
    for (int t = 1; t <= 3; ++t)
        if (bench.meanFlowRate[t] != 0) return true;
    return false;
}

// error is 0 on success and otherwise the errno of the failed call. It has to be looked at before
// the text, which after a failed read holds only the part that came before.
std::string readWholeFile(const char* name, int& error) {
    error = 0;
    const int fd = platform::openForReading(name);
    if (fd < 0) {
        error = errno;
        return std::string();
    }
    std::string text;
    char buffer[4096];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            error = errno;
            break;
        }
        if (n == 0) break;
        text.append(buffer, static_cast<std::size_t>(n));
        if (text.size() > (1u << 20)) break;  // far beyond any journal: read as damaged
    }
    ::close(fd);
    return text;
}

// Flushes the folder, where a rename or removal is recorded, so that it also outlasts a power cut.
void syncBenchFolder() { platform::FolderOf(resultsJournalFile).sync(); }

// RESULTS.B00 .. RESULTS.B99, the first free one; "" when none is free or the
// journal cannot be moved.
std::string setAsideDamagedJournal() {
    for (int n = 0; n <= 99; ++n) {
        char name[16];
        std::snprintf(name, sizeof name, "RESULTS.B%02d", n);
        // Only a quick skip over taken numbers; the exclusive move below decides, and on EEXIST
        // the next number is tried. Number 7 gives RESULTS.B07.
        if (platform::fileExists(name)) continue;
        // Moved only to a name nobody took meanwhile, never over a file.
        if (platform::placeFile(platform::benchFolder(), resultsJournalFile, name, platform::Placing::mustBeNew) != 0) {
            if (errno == EEXIST) continue;
            return std::string();
        }
        syncBenchFolder();
        return name;
    }
    return std::string();
}

}  // namespace

std::string resultsJournalText(const BenchState& bench) {
    JournalWriter w;
    w.out = std::string(heading) + "\n";
    journalItems(bench, w);
    // The digest covers the heading and the items but not its own line, as w.out itself is not
    // changed here.
    return w.out + digestName + sha256Hex(w.out) + "\n";
}

bool readResultsJournal(const std::string& text, BenchState& bench, std::string& problem) {
    // 7 characters of name with its blank, 64 digits and a line end: the last 72 bytes. A shorter
    // text is refused before anything is cut from it.
    const std::size_t digestLine = digestLength + std::strlen(digestName) + 1;
    if (text.size() < digestLine || text.back() != '\n') {
        problem = text.empty() ? "THE FILE IS EMPTY" : "THE FILE IS CUT SHORT";
        return false;
    }
    const std::string body = text.substr(0, text.size() - digestLine);
    const std::string last = text.substr(text.size() - digestLine);
    if (last.compare(0, std::strlen(digestName), digestName) != 0) {
        problem = "THE FILE IS CUT SHORT";
        return false;
    }
    if (last.compare(std::strlen(digestName), digestLength, sha256Hex(body)) != 0) {
        problem = "ITS CHECKSUM DOES NOT MATCH";
        return false;
    }
    int version = 0;
    for (int v = 1; v <= journalVersion; ++v)
        if (body.compare(0, std::strlen(headings[v]) + 1, std::string(headings[v]) + "\n") == 0) version = v;
    if (version == 0) {
        problem = "IT IS NOT A RESULTS JOURNAL";
        return false;
    }
    // Read into a copy: the bench state takes the results only when every
    // item was read.
    auto read = std::make_unique<BenchState>();
    // A version 1 journal has no leakage lines, and the copy at the end is made for every version;
    // without this the bench's own leakage test would be replaced by an empty one.
    read->lastLeakageTest = bench.lastLeakageTest;
    JournalReader r{body, std::strlen(heading) + 1, {}};
    journalItems(*read, r, version);
    if (r.problem.empty() && r.at != body.size()) r.problem = "MORE THAN A JOURNAL HOLDS";
    if (!r.problem.empty()) {
        problem = r.problem;
        return false;
    }
    // Field by field, because the scratch state holds only defaults outside the journal's items
    // and assigning it whole would wipe the rest of the bench state. An item added to journalItems
    // needs its line here as well.
    bench.testKind = read->testKind;
    bench.meanFlowRate = read->meanFlowRate;
    bench.bellTemperatureMean = read->bellTemperatureMean;
    bench.meterError = read->meterError;
    bench.initialReading = read->initialReading;
    bench.finalReading = read->finalReading;
    bench.correctedBellVolume = read->correctedBellVolume;
    bench.meterTemperature = read->meterTemperature;
    bench.meterPressureLoss = read->meterPressureLoss;
    bench.testConditions = read->testConditions;
    bench.pressureLossHigh = read->pressureLossHigh;
    bench.testRuns = read->testRuns;
    bench.runsStoredAtF6 = read->runsStoredAtF6;
    bench.lastLeakageTest = read->lastLeakageTest;
    return true;
}

void journalResults(BenchState& bench) {
    if (!anyResult(bench)) return emptyResultsJournal(bench);
    const std::string text = resultsJournalText(bench);
    try {
        writeRecordFile(resultsJournalFile, std::vector<std::uint8_t>(text.begin(), text.end()));
    } catch (const platform::RunTimeError& error) {
        // The run-time error ends here, so the caller carries on after a failed write, and the
        // reason is kept as text.
        bench.journalProblem = JournalProblem::notWritten;
        bench.journalProblemReason = platform::systemReason(error.code);
    }
}

void emptyResultsJournal(BenchState& bench) {
    if (::unlinkat(platform::benchFolder(), resultsJournalFile, 0) != 0) {
        // A journal that is not there is already the wanted result, and only an actual removal
        // needs the folder flushed.
        if (errno != ENOENT) {
            bench.journalProblem = JournalProblem::notEmptied;
            bench.journalProblemReason = platform::systemReason(errno);
        }
        return;
    }
    syncBenchFolder();
}

JournalRestore restoreResultsJournal(BenchState& bench) {
    JournalRestore restore;
    int error = 0;
    const std::string text = readWholeFile(resultsJournalFile, error);
    if (error == ENOENT) return restore;
    if (error != 0) {
        restore.found = JournalFound::damaged;
        restore.problem = platform::systemReason(error);
    } else if (readResultsJournal(text, bench, restore.problem)) {
        // A whole journal without a done test counts as none, though its items, such as the
        // leakage test, have been loaded all the same.
        restore.found = anyResult(bench) ? JournalFound::restored : JournalFound::none;
        bench.resultsRestored = restore.found == JournalFound::restored;
        return restore;
    } else {
        restore.found = JournalFound::damaged;
    }
    // Reached both when the file could not be read and when its content was refused. Moving it
    // frees the name, so the next journalResults does not overwrite it.
    restore.setAside = setAsideDamagedJournal();
    return restore;
}
