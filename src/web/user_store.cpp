/*
 * Reads and adds the web view's users over one plain SQL connection, choosing the statements by
 * the backend. The reads and the insert first deal with a table that may be missing: the reads
 * then answer with nothing, while addUser() makes it or throws. Rows become users through
 * userOf(), which refuses incomplete ones.
 */
#include "web/user_store.h"

namespace web {

namespace {

const UsersSql& sqlOf(results::PlainSql& db) { return db.isPostgres() ? postgresUsersSql : sqliteUsersSql; }

std::optional<WebUser> userOf(const results::PlainRow& row) {
    WebUser u;
    // A NULL here or an unknown role drops the row, so that nobody becomes a viewer by default.
    if (row.size() < 4 || !row[0] || !row[1] || !row[2] || !roleFromText(*row[1], u.role)) return std::nullopt;
    u.name = *row[0];
    u.passwordHash = *row[2];
    u.addedAtUtc = row[3].value_or("");
    return u;
}

bool hasTable(results::PlainSql& db) {
    const char* sql = db.isPostgres() ? "SELECT to_regclass('web_user') IS NOT NULL"
                                      : "SELECT count(*) FROM sqlite_schema WHERE name = 'web_user'";
    const auto rows = db.query(sql);
    // SQLite's count gives "1", PostgreSQL's boolean "t".
    return !rows.empty() && rows[0][0] && (*rows[0][0] == "1" || *rows[0][0] == "t");
}

}  // namespace

const char* roleText(Role role) { return role == Role::administrator ? "administrator" : "viewer"; }

bool roleFromText(const std::string& text, Role& role) {
    if (text == "viewer") role = Role::viewer;
    else if (text == "administrator") role = Role::administrator;
    else return false;
    return true;
}

bool isUserName(const std::string& name) {
    if (name.empty() || name.size() > 64) return false;
    // Unsigned, because a UTF-8 byte such as 0xc3 would be negative as a signed char and pass for
    // a control character.
    for (unsigned char c : name)
        if (c < 0x20 || c == 0x7f) return false;
    return true;
}

bool addUser(results::PlainSql& db, const WebUser& user) {
    // Run at each adding; IF NOT EXISTS leaves a table already there as it is.
    if (const char* schema = sqlOf(db).schema) db.script(schema);
    else if (!hasTable(db))
        throw results::DatabaseError("the results database has no table web_user: run gasbench results migrate as "
                                     "the database's owner");
    // The insert returns the name only when it added a row.
    return !db.query(sqlOf(db).insert, {user.name, roleText(user.role), user.passwordHash}).empty();
}

std::optional<WebUser> findUser(results::PlainSql& db, const std::string& name) {
    if (!hasTable(db)) return std::nullopt;
    const auto rows = db.query(sqlOf(db).find, {name});
    if (rows.empty()) return std::nullopt;
    return userOf(rows[0]);
}

std::vector<WebUser> allUsers(results::PlainSql& db) {
    std::vector<WebUser> out;
    if (!hasTable(db)) return out;
    for (const auto& row : db.query(sqlOf(db).all))
        if (auto u = userOf(row)) out.push_back(*u);
    return out;
}

}  // namespace web
