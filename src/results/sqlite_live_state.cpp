/*
 * Gives the SQLite statements behind a table of live bench states: one creates it, one writes a
 * bench's state and one reads them all back with their age in seconds.
 */
#include "results/live_state.h"

namespace results {

// A second write for the same bench_id updates its row instead of adding one. The fourteen
// parameters bind in column order; written_at takes none, as the database's clock sets it. The
// read cuts 08:19:12.345Z to 08:19:12Z for show, but takes the age from the full text, days times
// 86400.
const LiveStateSql sqliteLiveStateSql{
    R"sql(CREATE TABLE IF NOT EXISTS bench_live_state (
    bench_id     TEXT PRIMARY KEY,
    activity     TEXT NOT NULL,
    test         INTEGER NOT NULL,
    progress     REAL NOT NULL,
    flow_rate    REAL NOT NULL,
    bell_volume  REAL NOT NULL,
    sensor1 REAL NOT NULL, sensor2 REAL NOT NULL, sensor3 REAL NOT NULL, sensor4 REAL NOT NULL,
    sensor5 REAL NOT NULL, sensor6 REAL NOT NULL, sensor7 REAL NOT NULL, sensor8 REAL NOT NULL,
    written_at   TEXT NOT NULL
);)sql",
    "INSERT INTO bench_live_state (bench_id, activity, test, progress, flow_rate, bell_volume, sensor1, sensor2, "
    "sensor3, sensor4, sensor5, sensor6, sensor7, sensor8, written_at) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, "
    "?10, ?11, ?12, ?13, ?14, strftime('%Y-%m-%dT%H:%M:%fZ', 'now')) ON CONFLICT (bench_id) DO UPDATE SET "
    "activity = excluded.activity, test = excluded.test, progress = excluded.progress, "
    "flow_rate = excluded.flow_rate, bell_volume = excluded.bell_volume, sensor1 = excluded.sensor1, "
    "sensor2 = excluded.sensor2, sensor3 = excluded.sensor3, sensor4 = excluded.sensor4, "
    "sensor5 = excluded.sensor5, sensor6 = excluded.sensor6, sensor7 = excluded.sensor7, "
    "sensor8 = excluded.sensor8, written_at = excluded.written_at",
    "SELECT bench_id, activity, test, progress, flow_rate, bell_volume, sensor1, sensor2, sensor3, sensor4, "
    "sensor5, sensor6, sensor7, sensor8, substr(written_at, 1, 19) || 'Z', "
    "(julianday('now') - julianday(written_at)) * 86400.0 FROM bench_live_state ORDER BY bench_id",
};

}  // namespace results
