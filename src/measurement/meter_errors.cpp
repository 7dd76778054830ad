/*
 * Turns the outcome of a test into stored results and shows them in the results table. Single
 * results and means of several runs pass through the same storing step, which fills the arrays of
 * the bench state, adds the test conditions and then writes the journal. The row writers read
 * those arrays back, so a test has to be stored before its row is drawn. A meter without a result
 * is carried as a flag beside its figures and shown as dashes.
 */
#include "measurement/meter_errors.h"

#include "hardware/remote_modules.h"
#include "measurement/meter_conditions.h"
#include "platform/console.h"
#include "screen/notice_box.h"
#include "state/error_limits.h"
#include "state/results_journal.h"

#include <optional>
#include <string>

using namespace platform;

// 102 registered against a reference of 100 gives 2, and nothing registered gives -100. The
// reference must not be 0: callers have to sort out a volume that came back as 0 first.
double meterErrorPercent(double registered, double reference) { return (registered - reference) / reference * 100; }

void storeTestResults(BenchState& bench, int t, TestKind kind, const Array1<double, 3>& error,
                      const Array1<double, 3>& correctedVolume, const Array1<bool, 3>& hasResult, double meanFlow) {
    for (int m = 1; m <= 3; ++m) {
        bench.meterError[t][m] = hasResult[m] ? error[m] : noResultError;
        bench.correctedBellVolume[t][m] = hasResult[m] ? correctedVolume[m] : 0.0;
    }
    // Stored ahead of keepTestConditions, which compares this mean with the set flow rate.
    bench.meanFlowRate[t] = meanFlow;
    bench.bellTemperatureMean[t] = bench.bellTemperature();
    for (int m = 1; m <= 3; ++m) {
        bench.meterTemperature[t][m] = temperatureAtMeter(bench, m);
        bench.meterPressureLoss[t][m] = bench.pressureLoss(m);
    }
    keepTestConditions(bench, t, kind);
    if (t == 3) readPressureLossHigh(bench);
    // Kept on the disk as the test ends: these results exist nowhere else
    // until F6 stores them.
    bench.resultsStoredAs.clear();
    // Last of all, so that the journal is written from the complete results, including the switch
    // states of test 3.
    journalResults(bench);
}

// Each meter is averaged only over the runs that gave it a result: errors of 1.0 and 2.0 in two of
// three runs make 1.5, not 1.0. meterHasResult is filled in for the caller, in the form
// writeResultRow takes.
void storeMeanOfRuns(BenchState& bench, int t, TestKind kind, Array1<bool, 3>& meterHasResult) {
    const std::vector<TestRun>& runs = bench.testRuns[t];
    Array1<double, 3> error{}, volume{};
    for (int m = 1; m <= 3; ++m) {
        double errorSum = 0, volumeSum = 0;
        int withResult = 0;
        for (const TestRun& run : runs) {
            if (!run.meters[m].hasResult) continue;
            errorSum += run.meters[m].error;
            volumeSum += run.meters[m].correctedVolume;
            ++withResult;
        }
        meterHasResult[m] = withResult > 0;
        error[m] = meterHasResult[m] ? errorSum / withResult : noResultError;
        volume[m] = meterHasResult[m] ? volumeSum / withResult : 0.0;
    }
    double flowSum = 0;
    for (const TestRun& run : runs) flowSum += run.meanFlowRate;
    // The flow rate is averaged over all runs, even those in which a meter has no result. Without
    // runs it is 0, which avoids dividing by zero.
    const double meanFlow = runs.empty() ? 0.0 : flowSum / static_cast<double>(runs.size());
    storeTestResults(bench, t, kind, error, volume, meterHasResult, meanFlow);
}

void readPressureLossHigh(BenchState& bench) {
    for (int m = 1; m <= 3; ++m) {
        // A switch the module does not report is not taken as tripped.
        const std::optional<BenchStatus> status = queryStatus(bench);
        bench.pressureLossHigh[m] = status && (*status & statusBit::meterHigh(m)) != 0;
    }
}

// Tests 1 to 3 stand on rows 12 to 14, with their run notes on rows 16 to 18. Columns 4 and 26 are
// left as they are. It ends with white on blue, which the row writers rely on when they write the
// test number next.
void clearResultRow(int t) {
    const int row = t + 11;
    fullScreenWindow();
    textColor(white);
    textBackground(blue);
    writeAt(2, row, "  ");
    textBackground(magenta);
    writeAt(5, row, std::string(21, ' '));
    textBackground(blue);
    writeAt(27, row, std::string(52, ' '));
    textBackground(magenta);
    writeAt(5, t + 15, std::string(21, ' '));
    textBackground(blue);
}

void writeResultRow(const BenchState& bench, int t, const Array1<bool, 3>& meterHasResult) {
    const int row = t + 11;
    clearResultRow(t);
    writeAt(2, row, formatInt(t));
    textBackground(magenta);
    for (int m = 1; m <= 3; ++m)
        writeAt(5 + 7 * (m - 1), row, meterHasResult[m] ? fitToPlace(formatReal(bench.meterError[t][m], 6, 2), 7) : "  --- ");
    // Writes over the implausible figures just drawn, and leaves the magenta background set, so
    // blue has to be chosen again after it.
    markImplausibleErrors(bench, t, white);
    textBackground(blue);
    // Each figure keeps to the cells up to the next column of the row.
    // A mean flow rate off its test data (a flow line set wrong, a flow rate
    // typed for another line) keeps its result, marked in light red.
    const std::uint8_t attr = textState().textAttr;
    if (bench.testConditions[t].flowOffTestData) textColor(lightRed);
    writeAt(29, row, fitToPlace(formatReal(bench.meanFlowRate[t], 0, 1), 10));
    // Puts back white on blue, so that light red does not spread to the temperatures.
    textState().textAttr = attr;
    for (int m = 1; m <= 3; ++m) writeAt(39 + 6 * (m - 1), row, fitToPlace(formatReal(bench.meterTemperature[t][m], 5, 1), 6));
    const std::size_t runs = bench.testRuns[t].size();
    if (runs > 1) {
        // The row holds the means of the runs: how many, under the table in
        // the error columns, so that the row's figures keep their places.
        textBackground(magenta);
        // With a one-digit run count the text fills exactly the 21 cells that clearResultRow
        // blanks.
        writeAt(5, t + 15, "TEST " + std::to_string(t) + " MEAN OF " + std::to_string(runs) + " RUNS");
        textBackground(blue);
    }
    for (int m = 1; m <= 3; ++m) {
        const int column = 61 + 6 * (m - 1);
        // Test 3 shows the state of the high-loss switches instead of the stored losses. The
        // columns start at 61, 67 and 73, so the last six cells end at column 78, where the
        // cleared part of the row ends.
        if (t != 3) {
            writeAt(column, row, fitToPlace(formatReal(bench.meterPressureLoss[t][m], 4, 1), 6));
        } else if (bench.pressureLossHigh[m]) {
            textColor(red);
            writeAt(column, row, " HIGH ");
            textColor(white);
        } else {
            writeAt(column, row, "  OK  ");
        }
    }
}

void writeNoResultsRow(int t, const std::string& why) {
    const int row = t + 11;
    clearResultRow(t);
    writeAt(2, row, formatInt(t));
    textBackground(magenta);
    // Cut to the 21 cells of the three error columns, 5 to 25.
    writeAt(5, row, why.substr(0, 21));
}

// Works from the stored errors alone, so the marks can be redrawn in another colour without
// rewriting the row.
void markImplausibleErrors(const BenchState& bench, int t, int colour) {
    textBackground(magenta);
    textColor(colour + blinkBit);
    for (int m = 1; m <= 3; ++m)
        if (implausibleError(bench.meterError[t][m]))
            writeAt(5 + 7 * (m - 1), t + 11, fitToPlace(formatReal(bench.meterError[t][m], 6, 2), 7));
    textColor(white);
}

void showImplausibleErrors(const BenchState& bench) {
    std::string which;
    for (int t = 1; t <= 3; ++t) {
        // A mean flow rate of 0 is taken as a test without results, so its errors are not looked
        // at.
        if (bench.meanFlowRate[t] == 0) continue;
        for (int m = 1; m <= 3; ++m) {
            if (!implausibleError(bench.meterError[t][m])) continue;
            const std::string item = "T" + std::to_string(t) + " M" + std::to_string(m);
            which += which.empty() ? item : " " + item;
        }
    }
    if (which.empty()) return;
    // An item such as "T1 M2" takes 5 characters and a blank parts it from the next, so six items
    // (35 characters) fit whole in the 37.
    showNotice("CHECK THE METERS", {"ERROR BEYOND 10 % (MARKED !):", which.substr(0, 37),
                                    "CHECK THE METER'S PULSE OUTPUT", "AND CYCLIC VOLUME."});
}
