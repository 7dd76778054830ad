// The meters' errors of a test, whichever run measured it: the error
// formula, the results kept in the bench state, the HIGH flags, and the
// test's result row on the tests menu screen.
#pragma once
#include "state/bench_state.h"

#include <string>

// The error of a meter in percent: what it registered less the reference
// (the bell volume corrected to its conditions), in percent of the reference.
// A meter that registers too much has a positive error.
double meterErrorPercent(double registered, double reference);
// The results of test t into the bench state: for each meter its error and
// corrected bell volume (99.9 and 0 for a meter without a result), the mean
// flow rate, from the run means the bell temperature, the temperatures at
// the meters and the pressure losses, and how the test was taken with the
// conditions its volumes were corrected to.
void storeTestResults(BenchState& bench, int t, TestKind kind, const Array1<double, 3>& error,
                      const Array1<double, 3>& correctedVolume, const Array1<bool, 3>& hasResult, double meanFlow);
// The results of test t as the means of its runs in bench.testRuns[t]: each
// meter's error and corrected volume over the runs that gave it a result,
// the mean flow rate over all of them; the rest as storeTestResults (from
// the latest run's means). The meters with a result come back in
// meterHasResult.
void storeMeanOfRuns(BenchState& bench, int t, TestKind kind, Array1<bool, 3>& meterHasResult);
// Test 3: pressureLossHigh of each meter from its HIGH status bit, one
// status read per meter, meter 1 first; a read without answer counts as clear.
void readPressureLossHigh(BenchState& bench);

// Blanks the result row of test t (line t + 11) as the fresh panel has it,
// white on blue with the magenta error columns, and its line of runs.
void clearResultRow(int t);
// The row of test t when the run has no results at all: the test number and,
// over the error columns (21 characters), why.
void writeNoResultsRow(int t, const std::string& why);
// The result row on line t + 11. A meter without a result shows "  --- ";
// an error beyond 10 % blinks. A test of more than one run has a line of its
// own under the table, in the error columns (line t + 15): "TEST 2 MEAN OF 3
// RUNS".
void writeResultRow(const BenchState& bench, int t, const Array1<bool, 3>& meterHasResult);
// Each error of test t beyond 10 % written again, blinking, in the given
// colour (the results table's colour for an error outside its limits).
void markImplausibleErrors(const BenchState& bench, int t, int colour);
// After a sequence or a manual test: a box naming the tests and meters whose
// error lies beyond 10 %, asking to check the pulse output and cyclic volume.
void showImplausibleErrors(const BenchState& bench);
