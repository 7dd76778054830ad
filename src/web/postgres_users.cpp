/*
 * Supplies the PostgreSQL statements for web_user: an insert that returns no row when the name is
 * already taken, and two reads that give added_at as UTC text.
 */
#include "web/user_store.h"

namespace web {

const UsersSql postgresUsersSql{
    nullptr,  // made by results migrate (version 7 of the schema)
    "INSERT INTO web_user (name, role, password_hash) VALUES ($1, $2, $3) "
    "ON CONFLICT (name) DO NOTHING RETURNING name",
    "SELECT name, role, password_hash, to_char(added_at AT TIME ZONE 'UTC', 'YYYY-MM-DD\"T\"HH24:MI:SS\"Z\"') "
    "FROM web_user WHERE name = $1",
    "SELECT name, role, password_hash, to_char(added_at AT TIME ZONE 'UTC', 'YYYY-MM-DD\"T\"HH24:MI:SS\"Z\"') "
    "FROM web_user ORDER BY name",
};

}  // namespace web
