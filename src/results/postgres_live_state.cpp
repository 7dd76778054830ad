/*
 * Supplies the PostgreSQL wording of the live state statements: none to make the table, one upsert
 * and one query. The upsert keeps a single row per bench_id, overwriting it at each write.
 */
#include "results/live_state.h"

namespace results {

// Fourteen values are bound, bench_id as $1 to sensor8 as $14. written_at and the age in seconds
// both use the server's now(), so a bench's own clock plays no part.
const LiveStateSql postgresLiveStateSql{
    nullptr,  // made by results migrate (version 7 of the schema)
    "INSERT INTO bench_live_state (bench_id, activity, test, progress, flow_rate, bell_volume, sensor1, sensor2, "
    "sensor3, sensor4, sensor5, sensor6, sensor7, sensor8, written_at) VALUES ($1, $2, $3, $4, $5, $6, $7, $8, $9, "
    "$10, $11, $12, $13, $14, now()) ON CONFLICT (bench_id) DO UPDATE SET "
    "activity = excluded.activity, test = excluded.test, progress = excluded.progress, "
    "flow_rate = excluded.flow_rate, bell_volume = excluded.bell_volume, sensor1 = excluded.sensor1, "
    "sensor2 = excluded.sensor2, sensor3 = excluded.sensor3, sensor4 = excluded.sensor4, "
    "sensor5 = excluded.sensor5, sensor6 = excluded.sensor6, sensor7 = excluded.sensor7, "
    "sensor8 = excluded.sensor8, written_at = excluded.written_at",
    "SELECT bench_id, activity, test, progress, flow_rate, bell_volume, sensor1, sensor2, sensor3, sensor4, "
    "sensor5, sensor6, sensor7, sensor8, to_char(written_at AT TIME ZONE 'UTC', 'YYYY-MM-DD\"T\"HH24:MI:SS\"Z\"'), "
    "extract(epoch FROM now() - written_at) FROM bench_live_state ORDER BY bench_id",
};

}  // namespace results
