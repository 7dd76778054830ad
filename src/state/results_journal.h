// The results journal, RESULTS.JNL in the bench folder: the results the bench
// state holds and that are not stored yet, with their readings, the
// conditions they were corrected to and the calibration files they were
// measured under, written as each test ends. Whatever way the program ends
// (END OF PROGRAM, the third wrong key, a run-time error, a signal, the
// process killed, the power cut), the next start finds them there.
//
// The journal is written with the save of the settings files (a temporary
// file synced and renamed over the old one), so it is always a whole journal,
// the old or the new. It ends with the SHA-256 of all that comes before, so a
// journal damaged on the disk is found and never loaded in part.
#pragma once
#include "state/bench_state.h"

#include <string>

constexpr const char* resultsJournalFile = "RESULTS.JNL";

// Writes the journal from the bench state (every test, done or not, and the
// HIGH flags); with no test done, the journal is emptied. A journal that
// cannot be written is left in bench.journalProblem for the tests menu to
// tell; the results stay in memory.
void journalResults(BenchState& bench);

// No results to keep (stored at F6, deleted with F8, cleared by F4): the
// journal is removed. A removal that fails is left in bench.journalProblem.
void emptyResultsJournal(BenchState& bench);

enum class JournalFound {
    none,      // no journal: nothing was left unstored
    restored,  // its results are back in the bench state
    damaged,   // it could not be read whole; it was set aside, nothing loaded
};

struct JournalRestore {
    JournalFound found = JournalFound::none;
    std::string problem;   // damaged: what is wrong with it
    std::string setAside;  // damaged: the name it was kept under ("" when it could not be moved)
};

// At start-up, after the settings files: the results of the journal back
// into the bench state, or a damaged journal moved aside as RESULTS.Bnn.
JournalRestore restoreResultsJournal(BenchState& bench);

// The journal's bytes for these results, and the reading of such bytes into
// a bench state; false (with the reason) when they are not a whole journal.
// The bench state is touched only when the whole journal is read.
std::string resultsJournalText(const BenchState& bench);
bool readResultsJournal(const std::string& text, BenchState& bench, std::string& problem);
