/*
 * Gives user_store.cpp its statements for SQLite, in the order of UsersSql's fields.
 */
#include "web/user_store.h"

namespace web {

// A taken name makes the insert return no row; addUser() tells the two cases apart by that.
const UsersSql sqliteUsersSql{
    R"sql(CREATE TABLE IF NOT EXISTS web_user (
    name          TEXT PRIMARY KEY,
    role          TEXT NOT NULL CHECK (role IN ('viewer', 'administrator')),
    password_hash TEXT NOT NULL,
    added_at_utc  TEXT NOT NULL
) STRICT;)sql",
    "INSERT INTO web_user (name, role, password_hash, added_at_utc) "
    "VALUES (?1, ?2, ?3, strftime('%Y-%m-%dT%H:%M:%SZ', 'now')) ON CONFLICT (name) DO NOTHING RETURNING name",
    "SELECT name, role, password_hash, added_at_utc FROM web_user WHERE name = ?1",
    "SELECT name, role, password_hash, added_at_utc FROM web_user ORDER BY name",
};

}  // namespace web
