// The web view's users and their roles, kept in the results database beside
// the series: a viewer sees the pages; an administrator also sees who may.
#pragma once
#include "results/plain_sql.h"

#include <optional>
#include <string>
#include <vector>

namespace web {

enum class Role { viewer, administrator };
const char* roleText(Role role);
bool roleFromText(const std::string& text, Role& role);
// 1 to 64 bytes, no control character.
bool isUserName(const std::string& name);

struct WebUser {
    std::string name;
    Role role = Role::viewer;
    std::string passwordHash;  // see password_hash.h
    std::string addedAtUtc;
};

// The SQL of one backend (sqlite_users.cpp, postgres_users.cpp).
struct UsersSql {
    const char* schema;  // made where first added; nullptr: only by results migrate
    const char* insert;  // name, role, password hash; a name taken inserts nothing
    const char* find;    // name -> name, role, password hash, added at
    const char* all;     // -> name, role, password hash, added at, by name
};
extern const UsersSql sqliteUsersSql, postgresUsersSql;

// false: the name is taken. Makes the table where it is missing and the
// backend may (SQLite); on PostgreSQL results migrate has made it.
bool addUser(results::PlainSql& db, const WebUser& user);
// A database without the table holds no user.
std::optional<WebUser> findUser(results::PlainSql& db, const std::string& name);
std::vector<WebUser> allUsers(results::PlainSql& db);

}  // namespace web
