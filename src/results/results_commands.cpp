/*
 * Runs the gasbench results commands: it checks the command line, opens the database the setting
 * names, prints what was asked and turns the outcome into an exit code. The arguments are checked
 * in full before a database is opened, so a wrong line costs no connection. migrate and outbox are
 * dealt with first, as they do not use the read-only backend that the other commands share.
 * Reports go through Output, whose line() makes stored text printable, while messages about
 * failures go to the error stream. Exceptions from the backend end in one set of handlers, which
 * choose the code.
 */
#include "results/results_commands.h"

#include "platform/printable.h"

#include "platform/console.h"
#include "results/bench_key.h"
#include "results/bench_text.h"
#include "results/canonical_form.h"
#include "results/chain_check.h"
#include "results/csv_writer.h"
#include "results/results_backend.h"
#include "results/series_csv.h"
#include "results/series_pages.h"
#include "results/sqlite_backend.h"

#include <sys/stat.h>

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace results {

namespace {

// Scripts can tell the outcomes apart by these numbers. The usage text below spells them out
// again, so a change here has to be made there too.
constexpr int exitOk = 0;
constexpr int exitUsage = 64;       // a wrong command line
constexpr int exitMismatch = 65;    // verify: a series does not match its chain
constexpr int exitNotFound = 66;    // no such series, or no results database yet
constexpr int exitUnreachable = 69; // the results server did not answer
constexpr int exitDatabase = 74;    // the database could not be read
constexpr int exitWaiting = 75;     // verify: series wait in the outbox (or were refused there)

const char* const usage =
    "Usage: gasbench results list [--serial S] [--since YYYY-MM-DD]\n"
    "       gasbench results show ID\n"
    "       gasbench results csv [--serial S] [--since YYYY-MM-DD]\n"
    "       gasbench results verify [--anchor FILE]\n"
    "       gasbench results outbox\n"
    "       gasbench results keys\n"
    "       gasbench results anchor\n"
    "       gasbench results migrate      (as the database's owner)\n"
    "Reads the results database named by results_db in GASBENCH.CFG (default RESULTS.DB).\n"
    "Exit codes: 0 done, 64 wrong command line, 65 a series does not match its chain or anchor,\n"
    "66 no such series or no database, 69 results server not reached, 74 database not readable,\n"
    "75 series wait in the outbox or were refused there (verify).\n";

// The two streams belong to the caller and are not closed here. line() adds the line end after
// printable() has run, so that the line end is not itself treated as a control byte of the text.
struct Output {
    std::FILE* out;
    std::FILE* err;
    // Stored text may hold anything: its control bytes are shown, not obeyed.
    void line(const std::string& text) const { std::fputs((platform::printable(text) + "\n").c_str(), out); }
};

// Checks the shape before the numbers: ten characters, dashes at positions 4 and 7, digits
// elsewhere. The length test comes first because the indexing after it relies on it. The day may
// be 1 to 31 whatever the month.
bool isDate(const std::string& d) {
    if (d.size() != 10 || d[4] != '-' || d[7] != '-') return false;
    for (std::size_t i : {0u, 1u, 2u, 3u, 5u, 6u, 8u, 9u})
        if (d[i] < '0' || d[i] > '9') return false;
    // For "2024-07-15" this gives 0 * 10 + 7 = 7 as the month and 1 * 10 + 5 = 15 as the day.
    const int month = (d[5] - '0') * 10 + (d[6] - '0');
    const int day = (d[8] - '0') * 10 + (d[9] - '0');
    return month >= 1 && month <= 12 && day >= 1 && day <= 31;
}

// --serial S and --since DATE; false with a message when the line is wrong.
bool readFilter(const std::vector<std::string>& args, SeriesFilter& filter, std::string& problem) {
    // Starts at 1 because args[0] is the command word itself. An option given twice keeps its last
    // value.
    for (std::size_t i = 1; i < args.size(); ++i) {
        const std::string& a = args[i];
        // Tested before either option is read, so that the ++i below cannot run past the end of
        // args.
        if ((a == "--serial" || a == "--since") && i + 1 >= args.size()) {
            problem = a + " needs a value";
            return false;
        }
        if (a == "--serial") {
            filter.serialNumber = args[++i];
        } else if (a == "--since") {
            filter.sinceDate = args[++i];
            if (!isDate(filter.sinceDate)) {
                problem = "--since takes a date YYYY-MM-DD";
                return false;
            }
        } else {
            problem = "unknown argument " + a;
            return false;
        }
    }
    return true;
}

// For figures rounded to be read. Where the stored value must be recoverable, showRuns uses
// exactNumber instead.
std::string number(double v, int decimals) { return platform::formatReal(v, 0, decimals); }

// A text as a UTF-8 terminal shows it (a series of an earlier program kept
// the bench's code page).
std::string shown(const std::string& text) { return isUtf8(text) ? text : utf8FromBench(text); }

void listSeries(ResultsBackend& db, const SeriesFilter& filter, const Output& o) {
    o.line("    ID  STORED (UTC)          BENCH            NO.  FILE      TEST DATE  OPERATOR         SERIAL NUMBERS");
    for (const SeriesSummary& s : db.list(filter)) {
        char head[160];
        // snprintf cuts the fixed columns at 159 bytes if the stored texts are very long. The
        // serial numbers are appended to the string afterwards, outside the buffer, so they are
        // printed whole.
        std::snprintf(head, sizeof head, "%6lld  %-20s  %-15s %4lld  %-8s  %-9s  %-15s  ", static_cast<long long>(s.id),
                      s.storedAtUtc.c_str(), shown(s.benchId).c_str(), static_cast<long long>(s.benchSequence),
                      shown(s.resultFile).c_str(), shown(s.testDate).c_str(), shown(s.operatorName).c_str());
        o.line(head + shown(s.serialNumbers[1]) + " / " + shown(s.serialNumbers[2]) + " / " + shown(s.serialNumbers[3]) +
               (s.simulated ? "  SIMULATED BENCH" : ""));
    }
}

// Each run of a test with what it observed, its figures as stored (the
// shortest text that reads back as the same number), so that an error can
// be worked out again from what is printed.
void showRuns(const TestResult& t, const Output& o) {
    // The layout follows the kind of test: a manual one shows the readings in litres that were
    // taken, any other kind shows pulse counts and the litres per pulse behind them. Both the
    // heading and the rows below branch on t.kind and have to stay in step.
    for (const RunRecord& r : t.runs) {
        o.line("  Run " + std::to_string(r.run) + " of " + std::to_string(t.runs.size()) + ", measured (UTC) " +
               r.measuredAtUtc + ": " + std::to_string(r.runSeconds) + " s, mean flow rate " +
               exactNumber(r.meanFlowRate) + " l/h");
        o.line("    means: bell " + exactNumber(r.bellTemperature) + " C " + exactNumber(r.bellPressure) +
               " mbar, inlet " + exactNumber(r.inletTemperature) + " C, outlet " + exactNumber(r.outletTemperature) +
               " C, atmospheric " + exactNumber(r.atmosphericPressure) + " mbar");
        char row[200];
        if (t.kind == "manual") {
            o.line("    bell reading " + exactNumber(r.initialBellReading) + " l .. " + exactNumber(r.finalBellReading) +
                   " l");
            o.line("    METER  ERROR %  INITIAL l     FINAL l       CORR.VOL l    P.LOSS mbar");
        } else {
            o.line("    " + exactNumber(r.meterConstant) + " l per pulse, " + std::to_string(r.testPulses) +
                   " test pulses for " + exactNumber(r.realTestVolume) + " l, bell counter " +
                   std::to_string(r.bellCountAtStart) + " .. " + std::to_string(r.bellCountAtEnd));
            o.line("    METER  ERROR %  FIRST COUNT  LAST COUNT  PULSES  CORR.VOL l    P.LOSS mbar");
        }
        // Meters are numbered from 1 in the records as well as on paper, so m is both the index
        // and the number printed.
        for (int m = 1; m <= 3; ++m) {
            const MeterRunRecord& mr = r.meters[m];
            // A meter without an error gets a filler of six characters, the same width that
            // formatReal is given, so the columns after it stay in line.
            const std::string error = mr.error ? platform::formatReal(*mr.error, 6, 2) : std::string("  --- ");
            if (t.kind == "manual")
                std::snprintf(row, sizeof row, "    %5d   %s  %-12s  %-12s  %-12s  %s", m, error.c_str(),
                              exactNumber(mr.initialReading).c_str(), exactNumber(mr.finalReading).c_str(),
                              exactNumber(mr.correctedVolume).c_str(), exactNumber(mr.pressureLoss).c_str());
            else
                std::snprintf(row, sizeof row, "    %5d   %s  %11lld  %10lld  %6lld  %-12s  %s", m, error.c_str(),
                              static_cast<long long>(mr.firstChannelValue), static_cast<long long>(mr.lastChannelValue),
                              static_cast<long long>(mr.pulses), exactNumber(mr.correctedVolume).c_str(),
                              exactNumber(mr.pressureLoss).c_str());
            o.line(row);
        }
    }
}

// Prints everything stored with one series, from its identity and meters through each test and its
// runs to the hashes that tie it into the chain. Figures of a test are rounded here; showRuns adds
// the exact ones under each test.
void showSeries(const StoredSeries& s, const Output& o) {
    o.line("Series " + std::to_string(s.id) + ", number " + std::to_string(s.benchSequence) + " of bench " +
           shown(s.benchId));
    // Comes near the top so that results of a simulated bench cannot be taken for a calibration
    // further down.
    if (s.simulated) o.line("Bench...........: SIMULATED BENCH \u2014 NOT A CALIBRATION");
    o.line("Stored (UTC)....: " + s.storedAtUtc);
    o.line("Result file.....: " + shown(s.resultFile) + ".DCE");
    o.line("Operator........: " + shown(s.operatorName));
    o.line("Test date.......: " + shown(s.testDate));
    o.line("Remarks.........: " + shown(s.remarks));
    for (int m = 1; m <= 3; ++m) {
        const MeterIdentity& i = s.meters[m];
        o.line("Meter " + std::to_string(m) + ".........: type " + shown(i.type) + " | model " + shown(i.model) +
               " | manufacturer " + shown(i.manufacturer) + " | serial number " + shown(i.serialNumber) + " | customer " +
               shown(i.customer) + " | cyclic volume (l) " + shown(i.cyclicVolume) + " | max. pressure (bar) " + shown(i.maxPressure));
    }
    o.line("Limits..........: tests 1-2 minimum " + shown(s.minErrorText) + " %, maximum " + shown(s.maxErrorText) +
           " %; test 3 tolerance +-" + shown(s.toleranceText) + " %");
    o.line("Test data.......: cyclic volume " + shown(s.cyclicVolumeText) + " l, " + shown(s.marksText) + " pulses per cycle");
    // A series of a form below 4 prints no leakage line at all, which keeps "not recorded" apart
    // from "none since the program started". From form 4 on, an empty testedAtUtc stands for the
    // latter.
    if (s.formVersion >= 4)
        o.line(s.leakage.testedAtUtc.empty()
                   ? std::string("Leakage test....: none since the program started")
                   : "Leakage test....: " + exactNumber(s.leakage.litres) + " l lost in " +
                         std::to_string(s.leakage.seconds) + " s, ended (UTC) " + s.leakage.testedAtUtc);
    // A series can be stored without tests; the loop below then prints nothing, so this says it in
    // words.
    if (s.tests.empty()) o.line("No test done.");
    for (const TestResult& t : s.tests) {
        o.line("Test " + std::to_string(t.test) + " (" + t.kind + "): mean flow rate " + number(t.meanFlowRate, 1) +
               " l/h (set " + shown(t.flowRateText) + " l/h, volume " + shown(t.testVolumeText) + " l)");
        o.line("  bell " + number(t.bellTemperature, 2) + " C " + number(t.bellPressure, 2) + " mbar, inlet " +
               number(t.inletTemperature, 2) + " C, outlet " + number(t.outletTemperature, 2) +
               " C, atmospheric " + number(t.atmosphericPressure, 2) + " mbar");
        // The time is left out when the series holds none, rather than printed as a blank.
        if (!t.measuredAtUtc.empty()) o.line("  measured (UTC) " + t.measuredAtUtc);
        if (t.flowOffTestData)
            o.line("  mean flow rate more than the installation's margin from the test data's (set " +
                   t.flowRateText + " l/h)");
        // Beside the simple verdict of the screen, the one the certificate
        // prints, by the rule stored with the series (none before form 5).
        std::string rule;
        // Takes the first rule that is not empty among the meters, since a meter may have none. If
        // no meter has one, the heading falls back to plain CERTIFICATE.
        for (const MeterResult& r : t.meters)
            if (rule.empty()) rule = r.decisionRule;
        char header[160];
        // The doubled percent signs print as single ones. The rule goes in as an argument and not
        // as part of the format, so a percent sign in stored text does no harm.
        std::snprintf(header, sizeof header, "  METER  ERROR %%  LIMITS %%          VERDICT    %-21s  P.LOSS mbar  HIGH  TEMP C  ABS.P mbar",
                      rule.empty() ? "CERTIFICATE" : ("CERTIFICATE (" + rule + ")").c_str());
        o.line(header);
        for (int m = 1; m <= 3; ++m) {
            const MeterResult& r = t.meters[m];
            char row[200];
            const std::string error = r.error ? platform::formatReal(*r.error, 6, 2) : std::string("  --- ");
            const std::string limits = number(r.lowestError, 2) + " .. " + number(r.highestError, 2);
            // high has three states: no value shows a dash, true shows HIGH and false shows OK.
            // The test for no value must come first, because *r.high may be read only when there
            // is one.
            const char* high = !r.high ? "  -  " : *r.high ? "HIGH " : " OK  ";
            std::snprintf(row, sizeof row, "  %5d   %s  %-16s  %-9s  %-21s  %11s  %s %7s  %10s", m, error.c_str(),
                          limits.c_str(), verdictText(r.verdict), r.decision.empty() ? "-" : r.decision.c_str(),
                          number(r.pressureLoss, 2).c_str(), high, number(r.temperature, 2).c_str(),
                          number(r.absolutePressure, 2).c_str());
            o.line(row);
        }
        showRuns(t, o);
    }
    o.line("Calibration.....: TABLA.DAT sha256 " + s.bellTable.sha256);
    o.line("                  SPAN.DAT sha256 " + s.spans.sha256);
    o.line("Chain...........: previous " + s.previousHash);
    o.line("                  hash " + s.hash);
}

// Collects the ids alone first, then fetches the full series a page at a time, so that a large
// database is not held in memory at once. Header and rows go out with fputs as they were built,
// without passing through printable().
void writeCsv(ResultsBackend& db, const SeriesFilter& filter, const Output& o) {
    std::fputs(seriesCsvHeader().c_str(), o.out);
    std::vector<std::int64_t> ids;
    for (const SeriesSummary& s : db.list(filter)) ids.push_back(s.id);
    // the next few hundred series are read while these are written
    forEachPageOfSeries(db, ids, [&](std::vector<StoredSeries>& page, std::size_t) {
        for (const StoredSeries& s : page) std::fputs(seriesCsvRows(s).c_str(), o.out);
    });
}

// Names an entry by its uid and queue time, since a series still in the outbox has not been given
// its database id or its place in the chain.
std::string entryName(const OutboxEntry& e) {
    return "series " + e.series.resultFile + " of bench " + e.series.benchId + " (uid " + e.uid + ", queued " +
           e.queuedAtUtc + ")";
}

// What waits in the outbox, one line each; how many.
std::size_t reportOutbox(const std::string& outbox, const Output& o, bool toErr) {
    // Counts each entry listed, whether it waits, is damaged or was refused. verify relies on that
    // count for its exit code.
    std::size_t n = 0;
    try {
        for (const OutboxEntry& e : outboxEntries(outbox)) {
            ++n;
            // Damage is looked at before refusal, so an entry with both is reported as damaged.
            // Only one with neither is said to wait.
            const std::string line = !e.damage.empty()   ? entryName(e) + " is refused: " + e.damage
                                     : !e.refusal.empty() ? entryName(e) + " was refused by the database: " + e.refusal
                                                          : entryName(e) + " waits (sent at the next F6 or start-up)";
            // verify asks for the error stream, which keeps its own report on the output free of
            // these lines; there the program's name is put in front. The outbox command prints
            // them as its result.
            std::fprintf(toErr ? o.err : o.out, "%soutbox: %s\n", toErr ? "gasbench: " : "", line.c_str());
        }
    } catch (const std::runtime_error& e) {
        std::fprintf(o.err, "gasbench: the outbox %s cannot be read: %s\n", outbox.c_str(), e.what());
        // The extra one makes the count nonzero even if no entry was read, so an unreadable outbox
        // is never taken for an empty one: verify then cannot return 0.
        return n + 1;
    }
    return n;
}

// Checks the chains, and with an anchor file also that they reach the heads noted in it. The
// anchor is read and parsed before the chains are walked, so a bad file ends the command early: 66
// if it cannot be opened, 64 if its text is not accepted.
int verify(ResultsBackend& db, const std::string& outbox, const std::string& anchorFile, const Output& o) {
    std::vector<Anchor> anchors;
    if (!anchorFile.empty()) {
        std::FILE* f = std::fopen(anchorFile.c_str(), "rb");
        if (!f) {
            std::fprintf(o.err, "gasbench results verify: the anchor %s cannot be read\n", anchorFile.c_str());
            return exitNotFound;
        }
        std::string text;
        char buffer[4096];
        while (std::size_t n = std::fread(buffer, 1, sizeof buffer, f)) text.append(buffer, n);
        std::fclose(f);
        try {
            anchors = readAnchors(text);
        } catch (const std::runtime_error& e) {
            std::fprintf(o.err, "gasbench results verify: %s: %s\n", anchorFile.c_str(), e.what());
            return exitUsage;
        }
    }
    const ChainCheck check = verifyChains(db, anchors);
    for (const ChainProblem& p : check.problems) {
        // An id of 0 means the problem has no series to point at, so only the bench and the number
        // in its chain are given.
        if (p.id == 0)
            o.line("bench " + p.benchId + ", number " + std::to_string(p.benchSequence) + ": " + p.what);
        else
            o.line("series " + std::to_string(p.id) + " (bench " + p.benchId + ", number " +
                   std::to_string(p.benchSequence) + ", result file " + p.resultFile + ", stored " + p.storedAtUtc +
                   ") does not match: " + p.what);
    }
    for (const BenchHead& b : check.benches)
        o.line("bench " + b.benchId + ": " + std::to_string(b.series) + " series, last hash " + b.hash +
               " (number " + std::to_string(b.number) + ")");
    // Runs before the verdict is returned, so the outbox is reported even when a chain is broken.
    const std::size_t waiting = reportOutbox(outbox, o, true);
    // A break outranks waiting series: with 2 breaks and 3 entries in the outbox the code is 65,
    // not 75.
    if (!check.problems.empty()) {
        o.line(std::to_string(check.problems.size()) + " break(s) found");
        return exitMismatch;
    }
    o.line(std::to_string(check.series) + " series on " + std::to_string(check.benches.size()) +
           " bench(es): every chain intact" + (anchors.empty() ? "" : " and reaching its anchor"));
    // The chains may be intact while the outbox still holds series the database has not got. That
    // is why the message above can say "intact" and the code still be 75.
    return waiting > 0 ? exitWaiting : exitOk;
}

// Prints the head of each bench even when a chain has breaks, but then returns 65 and warns. The
// warning goes to the error stream, so output sent to a file holds just the heading and the head
// lines.
int printAnchor(ResultsBackend& db, const Output& o) {
    const ChainCheck check = verifyChains(db);
    o.line("# gasbench results anchor: each bench's head (number, hash, key); keep it away from the database");
    for (const BenchHead& b : check.benches) o.line(anchorLine(b));
    if (check.problems.empty()) return exitOk;
    std::fprintf(o.err, "gasbench results anchor: %zu break(s) in the chains: run gasbench results verify\n",
                 check.problems.size());
    return exitMismatch;
}

void printKeys(ResultsBackend& db, const Output& o) {
    // The keys the database knows come first, one line for each; a bench that changed its key
    // appears more than once, with the number each key is in force from.
    for (const BenchPublicKey& k : db.benchKeys())
        o.line("bench " + k.benchId + " from number " + std::to_string(k.fromSequence) + ": ed25519 " + k.publicHex);
    struct stat st {};
    // The folder's own key is asked for only when its file exists, so a folder without one simply
    // gets no such line. If the key cannot be read, that is reported, but the keys already printed
    // stand and the command still ends with 0.
    if (::stat(benchKeyFile().c_str(), &st) == 0) {
        try {
            o.line("this bench folder's key (" + benchKeyFile() + "): ed25519 " + benchKey().publicHex);
        } catch (const std::runtime_error& e) {
            std::fprintf(o.err, "gasbench results keys: %s\n", e.what());
        }
    }
}

}  // namespace

// args starts at the command word. The return value is meant as the exit code of the process. Only
// failures derived from std::runtime_error are turned into codes here; others pass to the caller.
int runResultsCommand(const std::vector<std::string>& args, const std::string& databaseSetting,
                      const std::string& outbox, std::FILE* out, std::FILE* err) {
    const Output o{out, err};
    if (args.empty() || args[0] == "--help" || args[0] == "-h") {
        // The same text serves two cases: asked for, it goes to the output with code 0; shown
        // because no command was given, it goes to the error stream with code 64.
        std::fputs(usage, args.empty() ? err : out);
        return args.empty() ? exitUsage : exitOk;
    }
    const std::string& verb = args[0];
    SeriesFilter filter;
    std::string problem;
    std::int64_t id = 0;
    std::string anchorFile;
    if (verb == "list" || verb == "csv") {
        if (!readFilter(args, filter, problem)) {
            std::fprintf(err, "gasbench results %s: %s\n%s", verb.c_str(), problem.c_str(), usage);
            return exitUsage;
        }
    } else if (verb == "show") {
        // With the wrong number of arguments the text stays empty, so args[1] is not touched when
        // it is absent, and the test below rejects the line.
        const std::string text = args.size() == 2 ? args[1] : std::string();
        auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), id);
        // The whole text has to be one positive number. "12x" gives 12 but stops before the end
        // and is refused; a number too large for 64 bits sets ec; 0 and negative ones fail the
        // last test.
        if (args.size() != 2 || ec != std::errc() || end != text.data() + text.size() || id <= 0) {
            std::fprintf(err, "gasbench results show: takes the ID of one series\n%s", usage);
            return exitUsage;
        }
    } else if (verb == "verify") {
        if (args.size() == 3 && args[1] == "--anchor") {
            anchorFile = args[2];
        } else if (args.size() != 1) {
            std::fprintf(err, "gasbench results verify: takes only --anchor FILE\n%s", usage);
            return exitUsage;
        }
    } else if ((verb != "outbox" && verb != "keys" && verb != "anchor" && verb != "migrate") || args.size() != 1) {
        std::fprintf(err, "gasbench results: unknown command %s\n%s", verb.c_str(), usage);
        return exitUsage;
    }
    // Kept apart from the commands below because it changes the schema, while they open the
    // database for reading only.
    if (verb == "migrate") {
        try {
            migrateResultsDatabase(databaseSetting);
        } catch (const DatabaseError& e) {
            std::fprintf(err, "gasbench results migrate: %s\n", e.what());
            return e.unreachable ? exitUnreachable : exitDatabase;
        }
        o.line("the results database's schema is at this program's version");
        return exitOk;
    }
    // Answered before any database is opened, so what is waiting can be listed while the server is
    // out of reach.
    if (verb == "outbox") {
        if (reportOutbox(outbox, o, false) == 0) o.line("the outbox " + outbox + " holds no series");
        return exitOk;
    }
    try {
        // Opened without the right to write: a missing SQLite file is then reported as NoDatabase
        // and not created by a mere look.
        std::unique_ptr<ResultsBackend> db = openResultsDatabase(databaseSetting, false);
        if (verb == "list") listSeries(*db, filter, o);
        else if (verb == "csv") writeCsv(*db, filter, o);
        else if (verb == "verify") return verify(*db, outbox, anchorFile, o);
        else if (verb == "anchor") return printAnchor(*db, o);
        else if (verb == "keys") printKeys(*db, o);
        else {
            std::optional<StoredSeries> s = db->load(id);
            // An id that is not there is an ordinary answer and not an exception, so it gets its
            // own message and code 66 here.
            if (!s) {
                std::fprintf(err, "gasbench results show: no series %lld\n", static_cast<long long>(id));
                return exitNotFound;
            }
            showSeries(*s, o);
            // every certificate made of it, in the order made
            for (const CertificateIssue& i : db->certificateIssues(s->id))
                o.line("Certificate.....: " + i.number + " of meter " + std::to_string(i.meter) + ", made " +
                       i.issuedAtUtc + " (" + i.rule + " rule)" +
                       (i.replaces.empty() ? std::string() : ", replaces " + i.replaces + ": " + i.reason));
        }
        return exitOk;
    } catch (const NoDatabase& e) {
        std::fprintf(err, "gasbench results: %s\n", e.what());
        return exitNotFound;
    } catch (const DatabaseError& e) {
        std::fprintf(err, "gasbench results: %s\n", e.what());
        return e.unreachable ? exitUnreachable : exitDatabase;
    } catch (const std::runtime_error& e) {
        // Catches the remaining runtime errors, such as one raised while a series is being read or
        // formatted, and gives them the code for an unreadable database.
        std::fprintf(err, "gasbench results: %s\n", e.what());
        return exitDatabase;
    }
}

}  // namespace results
