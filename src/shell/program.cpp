#include "shell/program.h"

#include "certificate/certificate_at_f6.h"
#include "hardware/counter_board.h"
#include "hardware/fill_bell.h"
#include "hardware/remote_modules.h"
#include "hardware/serial_driver.h"
#include "platform/console.h"
#include "platform/platform.h"
#include "platform/runtime_error.h"
#include "platform/text_number.h"
#include "results/bench_key.h"
#include "results/live_state.h"
#include "results/results_store.h"
#include "shell/main_menu.h"
#include "shell/program_end.h"
#include "shell/series_at_f6.h"
#include "shell/unstored_results.h"
#include "state/settings_files.h"

#include <exception>
#include <new>
#include <string>

using namespace platform;

int runBenchProgram(BenchState& bench, const Installation& installation) {
    results::ResultsSettings resultsSettings;
    resultsSettings.benchId = installation.benchId.empty() ? results::hostName() : installation.benchId;
    resultsSettings.database = installation.resultsDb;
    results::setResultsSettings(resultsSettings);
    try {
        results::benchKey();  // the bench's signing key is made at its first start
    } catch (const std::runtime_error&) {
        // F6 says so: a series that cannot be signed waits
    }
    certificate::setCertificateSettings(installation.certificate);
    bench.flowMarginPercent = installation.flowMarginPercent;
    bench.repetitions = installation.repetitions;

    textBackground(blue);
    clrScr();

    openPort(bench.modulePort, 0x3F8, 9600, noParity, false, 4);
    bench.modulePortOpen = true;
    armOutputsOffAtCrash();
    delayMs(500);

    loadMetersData(bench.metersData);
    loadCalibrationTable(bench.positionText, bench.pulsesText);
    loadTestData(bench.testData);

    initCounterBoard();
    resetCounterBoard();

    results::noteBenchActivity(results::BenchActivity::filling);
    fillBell(bench);
    bench.endRequested = false;
    readPressureLossZeros(bench);

    loadSpans(bench.spanText);
    for (std::size_t i = 1; i <= 8; ++i) bench.spanFactor[i] = textToReal(bench.spanText[i].str());
    // Series that waited in the outbox go to the results database now, and
    // get their certificates; if it still cannot take them they wait on, and
    // the operator was told at F6.
    forwardWaitingSeriesAtStart();
    // Results measured before the program last ended and not stored then
    // come back from the results journal.
    restoreUnstoredResults(bench);

    AccessKey accessKey = installation.accessKey;
    accessKey.countFile = "ACCESS.CNT";  // wrong keys count across runs
    runMainMenu(bench, accessKey);
    return 0;
}

void switchValvesOff(BenchState& bench) {
    if (!bench.modulePortOpen) return;
    try {
        closeAllValves(bench);
    } catch (...) {
        // A second signal or error while switching off: nothing more can be done.
    }
}

int programEndCode(BenchState& bench, std::string& message) {
    message.clear();
    try {
        throw;
    } catch (const ProgramEnd& end) {
        return end.exitCode;
    } catch (const RunTimeError& error) {
        switchValvesOff(bench);
        message = error.message();
        return error.code;
    } catch (const SignalExit& signal) {
        switchValvesOff(bench);
        return 128 + signal.signal;
    } catch (const std::bad_alloc&) {
        // Out of memory ends the program like the original run-time's heap
        // overflow error.
        switchValvesOff(bench);
        message = "Runtime error 203: out of memory";
        return 203;
    } catch (const std::exception& error) {
        switchValvesOff(bench);
        message = std::string("gasbench: ") + error.what();
        return 1;
    }
}
