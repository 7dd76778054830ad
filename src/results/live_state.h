// The live state of each bench in the results database: one row per bench,
// the one table that is updated rather than appended. The running bench
// program notes what it is doing and its live values; a writer thread of its
// own puts them in the database every few seconds of bench time, so that the
// bench never waits for the database: a write is given up after 1 s, and a
// database that cannot take it changes nothing at the bench.
#pragma once
#include "results/plain_sql.h"
#include "state/counted_string.h"

#include <memory>
#include <string>
#include <vector>

namespace results {

enum class BenchActivity { mainMenu, testsMenu, filling, automaticTest, manualTest, leakageTest, calibration };
const char* activityText(BenchActivity a);  // "MAIN MENU", "TESTS MENU", "FILLING", "AUTOMATIC TEST", ...

struct BenchLiveState {
    std::string benchId;
    BenchActivity activity = BenchActivity::mainMenu;
    int test = 0;             // the automatic test under way, 1..3; 0 none
    double progress = 0;      // percent of that test's volume delivered
    double flowRate = 0;      // l/h
    double bellVolume = 0;    // litres in the bell
    Array1<double, 8> sensors{};  // the eight analog channels, as the tests menu shows them
};

struct LiveStateRow {
    BenchLiveState state;
    std::string activityText;
    std::string writtenAtUtc;
    double ageSeconds = 0;     // by the database's clock
};

// A bench whose last write is older than this is not running.
constexpr double notRunningAfterSeconds = 30;

// The SQL of one backend (sqlite_live_state.cpp, postgres_live_state.cpp).
struct LiveStateSql {
    const char* schema;  // made where first written; nullptr: only by results migrate
    const char* write;  // bench, activity, test, progress, flow, bell volume, sensors 1..8
    const char* all;    // bench, activity, test, progress, flow, bell, sensors 1..8, written at, age s
};
extern const LiveStateSql sqliteLiveStateSql, postgresLiveStateSql;

void writeLiveState(PlainSql& db, const BenchLiveState& s);
// Every bench that ever wrote, by name; a database without the table has none.
std::vector<LiveStateRow> readLiveStates(PlainSql& db);

// ---- the bench program's side ----
// Starts the writer thread for this bench's row in the database a results_db
// setting names; stops it (and forgets what waits) with an empty setting.
void startLiveStateWriter(const std::string& databaseSetting, const std::string& benchId);
void stopLiveStateWriter();
// What the bench is doing now; cheap, called from the operations' loops.
// Every few seconds of bench time the state goes to the writer.
void noteBenchActivity(BenchActivity activity, int test = 0, double progress = 0);
void noteLiveValues(double flowRate, double bellVolume, const Array1<double, 8>& sensors);
// Writes handed to the writer, and those done (for tests and the figures).
std::size_t liveStateWritesDone();

}  // namespace results
