/*
 * Tells the operator about results that were measured but not stored when the program last ended,
 * and about trouble with the journal that keeps them. At start-up the journal is read into the
 * bench and a box says what came of it. The tests menu draws the restored rows at its next entry,
 * and asks after each function key whether a journal problem is waiting. Both pass through flags
 * in BenchState that are cleared when taken up, so each is told once.
 */
#include "shell/unstored_results.h"

#include "measurement/meter_errors.h"
#include "screen/notice_box.h"
#include "measurement/tests_panel.h"
#include "state/results_journal.h"

#include <string>

namespace {

constexpr long startBoxShownMs = 60000;  // the operator may not be at the screen when the program starts
constexpr std::size_t boxWidth = 37;

std::string cut(const std::string& text) { return text.substr(0, boxWidth); }

// A mean flow rate of 0 marks a test without a result. Tests 1 and 3 done give "TESTS 1 3", test 2
// alone "TEST 2".
std::string testsDone(const BenchState& bench) {
    std::string tests;
    int count = 0;
    for (int t = 1; t <= 3; ++t)
        if (bench.meanFlowRate[t] != 0) {
            tests += " " + std::to_string(t);
            ++count;
        }
    return (count == 1 ? "TEST" : "TESTS") + tests;
}

}  // namespace

void restoreUnstoredResults(BenchState& bench) {
    const JournalRestore restore = restoreResultsJournal(bench);
    switch (restore.found) {
    case JournalFound::none:
        return;
    case JournalFound::restored:
        showNotice("RESULTS NOT STORED",
                   {testsDone(bench) + " WERE MEASURED", "EARLIER AND ARE NOT STORED YET.",
                    "THEY ARE BACK IN THE RESULTS TABLE:", "F6 STORES THEM, F8 DELETES THEM."},
                   startBoxShownMs);
        return;
    case JournalFound::damaged:
        showNotice("RESULTS JOURNAL DAMAGED",
                   {std::string(resultsJournalFile) + " CANNOT BE READ:", cut(restore.problem),
                    "NONE OF ITS RESULTS WAS LOADED.",
                    restore.setAside.empty() ? std::string("IT IS LEFT WHERE IT IS.")
                                             : "IT IS KEPT AS " + restore.setAside + "."},
                   startBoxShownMs);
        return;
    }
}

void showRestoredResults(BenchState& bench) {
    if (!bench.resultsRestored) return;
    bench.resultsRestored = false;
    for (int t = 1; t <= 3; ++t) {
        if (bench.meanFlowRate[t] == 0) continue;
        Array1<bool, 3> hasResult{};
        // A meter without a result is known by noResultError, since an error of 0 is a real
        // reading.
        for (int m = 1; m <= 3; ++m) hasResult[m] = bench.meterError[t][m] != noResultError;
        writeResultRow(bench, t, hasResult);
    }
    showResultsTable(bench);
}

void tellJournalProblem(BenchState& bench) {
    const JournalProblem problem = bench.journalProblem;
    if (problem == JournalProblem::none) return;
    // Cleared before the box: left set, it would bring the same box back after every function key.
    bench.journalProblem = JournalProblem::none;
    // Name and reason share one line, so a long reason loses its end.
    const std::string file = cut(std::string(resultsJournalFile) + ": " + bench.journalProblemReason);
    if (problem == JournalProblem::notWritten)
        showNotice("RESULTS JOURNAL NOT WRITTEN", {file, "THE LAST RESULTS ARE ONLY IN MEMORY:",
                                                   "STORE THEM WITH F6 BEFORE THE", "PROGRAM ENDS."});
    else
        showNotice("RESULTS JOURNAL NOT EMPTIED", {file, "IT STILL HOLDS RESULTS THAT ARE",
                                                   "STORED OR DELETED: REMOVE IT", "BEFORE THE NEXT START."});
}
