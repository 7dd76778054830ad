// What a database backend gives the one implementation of the results
// interface: transactions, and a statement run with its parameters bound,
// answering rows of plain values. The SQL is the same for both databases
// ($1, $2, ... for the parameters); the few words that differ are asked of
// the session.
#pragma once
#include <cstdint>
#include <string>
#include <utility>
#include <variant>
#include <vector>

namespace results {

// NULL, an integer, a real, a text, a truth value or bytes.
using SqlValue = std::variant<std::monostate, std::int64_t, double, std::string, bool, std::vector<std::uint8_t>>;
using SqlRow = std::vector<SqlValue>;

class SqlSession {
public:
    virtual ~SqlSession() = default;
    // A transaction that extends the chain of that bench: no other writer can
    // read or extend the same bench's head until it ends.
    virtual void beginChainWrite(const std::string& benchId) = 0;
    // A transaction that sees one consistent state of the database.
    virtual void beginRead() = 0;
    virtual void commit() = 0;
    virtual void rollback() noexcept = 0;
    // Runs one statement; throws DatabaseError.
    virtual std::vector<SqlRow> query(const std::string& sql, const SqlRow& params = {}) = 0;
    // A statement whose rows are not wanted: a server session may hold it
    // and send it with the next query or the commit, in one exchange; its
    // error is then thrown there. A local database runs it at once.
    virtual void queue(const std::string& sql, const SqlRow& params = {}) { query(sql, params); }
    // Several statements of the same parameters, their rows in order: a
    // server session sends them together.
    virtual std::vector<std::vector<SqlRow>> queries(const std::vector<std::string>& sqls, const SqlRow& params) {
        std::vector<std::vector<SqlRow>> sets;
        for (const std::string& sql : sqls) sets.push_back(query(sql, params));
        return sets;
    }
    // A text column in byte order, for ORDER BY.
    virtual std::string byteOrder(const std::string& column) const = 0;
    // The condition that an integer column is one of the ids, with its
    // parameters ($1 on): column IN ($1, $2, ...) unless the database has
    // a shorter way.
    virtual std::pair<std::string, SqlRow> among(const std::string& column, const std::vector<std::int64_t>& ids) const {
        std::pair<std::string, SqlRow> condition{column + " IN (", SqlRow(ids.begin(), ids.end())};
        for (std::size_t i = 1; i <= ids.size(); ++i) condition.first += (i > 1 ? ", $" : "$") + std::to_string(i);
        condition.first += ")";
        return condition;
    }
};

// A transaction of a session, rolled back unless committed.
class SqlTransaction {
public:
    SqlTransaction(SqlSession& s, const std::string& chainOfBench) : s_(s) { s_.beginChainWrite(chainOfBench); }
    explicit SqlTransaction(SqlSession& s) : s_(s) { s_.beginRead(); }
    ~SqlTransaction() {
        if (!done_) s_.rollback();
    }
    SqlTransaction(const SqlTransaction&) = delete;
    SqlTransaction& operator=(const SqlTransaction&) = delete;
    void commit() {
        s_.commit();
        done_ = true;
    }

private:
    SqlSession& s_;
    bool done_ = false;
};

}  // namespace results
