// After the measuring loop: the means of the samples, the errors of the
// meters, the results stored in the bench state and the test's result row
// on the tests menu screen.
#pragma once
#include "autotest/automatic_run_record.h"
#include "state/bench_state.h"

#include <string>

// Sample means over the live sensor values (when sample sets were taken) and
// meanFlow: the mean of the flow samples, or, when none was taken, the last
// flow rate the loop read.
void takeRunMeans(BenchState& bench, AutomaticTestRun& run);
// The error of each meter that finished with a positive corrected volume;
// every other meter has no result (meterHasResult false, error 99.9).
void workOutMeterErrors(AutomaticTestRun& run);
// The results of test run.testNumber into the bench state. A meter without a
// result keeps the error 99.9 and a corrected volume of 0.
void storeRunResults(BenchState& bench, const AutomaticTestRun& run);
// Blanks the result row of test t (line t + 11) as the fresh panel has it,
// white on blue with the magenta error columns.
void clearResultRow(int t);
// The row of test t when the run has no results at all: the test number and,
// over the error columns (21 characters), why.
void writeNoResultsRow(int t, const std::string& why);
// The result row on line t + 11. A meter without a result shows "  --- ".
void writeResultRow(const BenchState& bench, int t, const Array1<bool, 3>& meterHasResult);
