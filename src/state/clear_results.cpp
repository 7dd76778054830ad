/*
 * Shows a yes/no box over the saved screen and, separately, resets the results of tests 1 to 3 in
 * memory before their journal is removed. The box only returns the answer; it clears nothing
 * itself.
 */
#include "state/clear_results.h"

#include "platform/console.h"
#include "platform/platform.h"
#include "screen/screen_kit.h"
#include "state/results_journal.h"

using namespace platform;

bool confirmDeleteResults(BenchState& bench) {
    saveScreen(bench.savedScreen1);
    drawBox(25, 10, 55, 15, yellow, cyan);
    textColor(white);
    writeAt(4, 2, " DO YOU REALLY WANT TO  ");
    writeAt(4, 4, " TO DELETE ALL RESULTS? ");
    textColor(red);
    writeAt(8, 6, "<Y>--YES  <N>--NO");
    textColor(white);
    setCursorVisible(false);
    const bool answer = answerYesOrNo();
    fullScreenWindow();
    restoreScreen(bench.savedScreen1);
    return answer;
}

void clearResults(BenchState& bench) {
    for (int t = 1; t <= 3; ++t) {
        // The journal code takes a mean flow rate of 0 as a test not done.
        bench.meanFlowRate[t] = 0;
        bench.bellTemperatureMean[t] = 0;
        bench.testKind[t] = TestKind::none;
        bench.testConditions[t] = TestConditions{};
        bench.testRuns[t].clear();
        bench.runsStoredAtF6[t] = false;
        for (int m = 1; m <= 3; ++m) {
            // Zero is a possible error, so an empty cell holds noResultError instead.
            bench.meterError[t][m] = noResultError;
            bench.initialReading[t][m] = 0;
            bench.finalReading[t][m] = 0;
            bench.correctedBellVolume[t][m] = 0;
            bench.meterTemperature[t][m] = 0;
            bench.meterPressureLoss[t][m] = 0;
        }
    }
    bench.resultsStoredAs.clear();
    bench.resultsRestored = false;
    emptyResultsJournal(bench);
}
