#include "shell/printing_and_storage.h"

#include "platform/console.h"
#include "platform/platform.h"
#include "records/result_files.h"
#include "results/results_store.h"
#include "screen/notice_box.h"
#include "screen/screen_kit.h"
#include "shell/report_export.h"
#include "shell/series_at_f6.h"
#include "state/results_journal.h"

#include <optional>
#include <string>

using namespace platform;

namespace {

// The series of the results as they stand, once F6 has stored them, and
// where it went: what F6 offers to report and certify again.
struct StoredSet {
    results::StoredSeries series;
    StoredWhere where;
};
std::optional<StoredSet> storedSet;

bool anyTestDone(const BenchState& bench) {
    for (int t = 1; t <= 3; ++t)
        if (bench.meanFlowRate[t] != 0) return true;
    return false;
}

StoredWhere whereStored(const std::string& fileName, results::StoreOutcome outcome) {
    StoredWhere where{"STORED: " + fileName + ".DCE", ""};
    switch (outcome) {
    case results::StoreOutcome::stored:
        where.database = "AND IN THE RESULTS DATABASE.";
        break;
    case results::StoreOutcome::inOutbox:
        where.database = "THE SERIES WAITS IN THE OUTBOX.";
        break;
    case results::StoreOutcome::heldInMemory:
        where.database = "THE SERIES IS NOT IN THE DATABASE.";
        break;
    }
    return where;
}

// The certificate and the report of a stored set; each failure says what
// stays stored.
void reportAndCertify(BenchState& bench, const StoredSet& set) {
    writeCertificateWithBox(set.series, set.where);
    exportReport(bench, set.where.file + " " + set.where.database);
}

// F6 on results already stored, nothing measured since: nothing is stored
// again; true when the operator wants the certificate and the report again.
bool wantsReportAgain(BenchState& bench) {
    saveScreen(bench.savedScreen1);
    drawBox(20, 10, 60, 17, white, lightCyan);
    fullScreenWindow();
    textBackground(lightCyan);
    textColor(red);
    writeAt(22, 10, " ALREADY STORED ");
    textColor(yellow);
    writeAt(23, 12, "THESE RESULTS ARE STORED AS " + bench.resultsStoredAs);
    writeAt(23, 13, "NOTHING IS STORED AGAIN.");
    writeAt(23, 14, "REPORT AND CERTIFICATE AGAIN?");
    textColor(white);
    writeAt(23, 16, "Y/N ?");
    setCursorVisible(false);
    beep(700, 100);
    const bool answer = answerYesOrNo();
    fullScreenWindow();
    restoreScreen(bench.savedScreen1);
    return answer;
}

}  // namespace

void printAndStore(BenchState& bench) {
    if (!anyTestDone(bench)) {
        showNotice("NO RESULTS", {"NO TEST HAS A RESULT YET:", "NOTHING WAS STORED, NO REPORT MADE."});
        return;
    }
    if (!bench.resultsStoredAs.empty() && storedSet && storedSet->series.resultFile == bench.resultsStoredAs) {
        if (wantsReportAgain(bench)) reportAndCertify(bench, *storedSet);
        return;
    }
    const ResultFileOutcome stored = storeResults(bench);
    switch (stored.outcome) {
    case StoreOutcome::notStored:
        // Answered N: the report of the results as they stand, stored nowhere.
        exportReport(bench, "NOTHING WAS STORED (ANSWERED N).");
        return;
    case StoreOutcome::allNamesTaken:
        showNotice("NOTHING STORED", {"ALL 100 NAMES OF THE DATE ARE TAKEN:", "NOTHING WAS STORED, NO REPORT MADE.",
                                      "CHANGE THE DATE IN METERS DATA", "AND PRESS F6 AGAIN."});
        return;
    case StoreOutcome::failed:
        return;  // its box said that nothing was stored
    case StoreOutcome::stored:
        break;
    }
    // The series of a stored result file goes into the results database
    // too; a database that cannot take it never stops the F6 here.
    const results::RecordedSeries recorded = recordSeriesAtF6(bench, stored.fileName);
    const StoredSet set{recorded.series, whereStored(stored.fileName, recorded.report.outcome)};
    bench.resultsStoredAs = stored.fileName;
    // The runs of each test are in the series now: a manual run made after
    // this starts its test's runs again.
    for (int t = 1; t <= 3; ++t) bench.runsStoredAtF6[t] = true;
    storedSet = set;
    emptyResultsJournal(bench);
    reportAndCertify(bench, set);
}
