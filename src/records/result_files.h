// The result files of the test series (F6, PRINTING & STORAGE): one file per
// stored set of results in the result folder, named after the test date of
// the meters data with a two-digit counter, three lines of one meter each.
#pragma once
#include "state/bench_state.h"

#include <string>

enum class StoreOutcome {
    stored,     // the file is on the disk
    notStored,      // the operator answered N
    allNamesTaken,  // every name of the date (counters 00 to 99) is taken: nothing was asked or stored
    failed,         // the file could not be written: the operator was told, nothing is left behind
};

struct ResultFileOutcome {
    StoreOutcome outcome = StoreOutcome::notStored;
    std::string fileName;  // base name, "12059800"; empty when none was chosen
    std::string path;      // in the result folder, "TESTS/12059800.DCE"
};

ResultFileOutcome storeResults(BenchState& bench);

// The naming rule: the first name of a date, and the name that follows an
// existing one (counter in characters 7 and 8) with that counter.
std::string firstResultFileName(const std::string& testDate);
std::string nextResultFileName(const std::string& name, int& counter);
std::string resultFilePath(const std::string& name);
