#include "shell/series_at_f6.h"

#include "certificate/certificate_at_f6.h"
#include "certificate/certificate_content.h"
#include "platform/console.h"
#include "platform/platform.h"
#include "results/results_store.h"
#include "screen/notice_box.h"
#include "screen/screen_kit.h"

using namespace results;

namespace {

void showDatabaseWarning(const StoreReport& report) {
    using namespace platform;
    static const char* const unreachable[] = {"RESULTS SERVER NOT REACHED.", "THE SERIES WAITS IN THE OUTBOX",
                                             "AND IS SENT AT THE NEXT F6", "OR AT THE NEXT START."};
    static const char* const notWritten[] = {"RESULTS DATABASE NOT WRITTEN.", "THE SERIES WAITS IN THE OUTBOX",
                                            "AND IS SENT AT THE NEXT F6", "OR AT THE NEXT START."};
    static const char* const nowhere[] = {"RESULTS DATABASE NOT WRITTEN,", "NOR THE OUTBOX. THE SERIES IS",
                                         "HELD UNTIL THE NEXT F6: DO NOT", "END THE PROGRAM BEFORE."};
    static const char* const refused[] = {"RESULTS DATABASE REFUSED THE SERIES", "IT WAITS IN THE OUTBOX, THE OTHERS",
                                          "GO ON. gasbench results outbox", "AND RESULTS.LOG SAY WHY:"};
    const char* const* lines = report.outcome == StoreOutcome::heldInMemory ? nowhere
                               : report.refused                            ? refused
                               : report.unreachable                        ? unreachable
                                                                           : notWritten;
    static SavedScreen slot;  // its own: the box comes while storeResults holds savedScreen1
    saveScreen(slot);
    drawBox(20, 12, 60, 19, white, lightCyan);
    fullScreenWindow();
    textColor(red + blinkBit);
    writeAt(37, 11, "WARNING");
    sound(700);
    textColor(brown);
    textBackground(lightCyan);
    for (int i = 0; i < 4; ++i) writeAt(23, 14 + i, lines[i]);
    // what the database said, as far as the box is wide (whole in RESULTS.LOG)
    writeAt(23, 18, report.problem.substr(0, 36));
    delayMs(500);
    noSound();
    delayMs(5000);
    fullScreenWindow();
    restoreScreen(slot);
}

// The reason cut to the box's width.
std::string boxLine(const std::string& text) { return text.size() > 37 ? text.substr(0, 37) : text; }

// A series that waited in the outbox gets its certificate once it is stored;
// one that cannot be written is named in RESULTS.LOG (gasbench certificate
// makes it later), with no box: F6 or the start goes on.
void certifyForwarded(const std::vector<std::int64_t>& ids) {
    for (const certificate::CertificateNotWritten& n : certificate::writeCertificatesOfForwarded(ids))
        noteInResultsLog("certificate of a series sent from the outbox not written: " +
                         (n.path.empty() ? std::string() : n.path + ": ") + n.problem);
}

}  // namespace

void forwardWaitingSeriesAtStart() {
    std::vector<std::int64_t> sent;
    forwardWaitingSeries(nullptr, &sent);
    certifyForwarded(sent);
}

RecordedSeries recordSeriesAtF6(const BenchState& bench, const std::string& resultFileName) {
    StoredSeries series = seriesAtF6(bench, resultFileName);
    // the verdict its certificate prints, by the rule stored with it, is kept with it
    certificate::addPrintedVerdicts(series, certificate::certificateSettings());
    RecordedSeries recorded = recordStoredSeries(std::move(series));
    if (recorded.report.outcome != StoreOutcome::stored) showDatabaseWarning(recorded.report);
    certifyForwarded(recorded.report.forwardedIds);
    return recorded;
}

void writeCertificateWithBox(const StoredSeries& series, const StoredWhere& stored) {
    const auto notWritten = certificate::writeCertificateAtF6(series);
    if (!notWritten) return;
    showNotice("CERTIFICATE NOT WRITTEN", {boxLine(notWritten->path), boxLine(notWritten->problem),
                                          boxLine(stored.file), boxLine(stored.database),
                                          "F6 AGAIN OR gasbench certificate", "MAKES IT LATER."});
}
