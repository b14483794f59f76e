#pragma once

#include "store/databaseerror.h"
#include "store/sqlstatement.h"

#include <QString>

#include <chrono>
#include <expected>
#include <mutex>
#include <type_traits>
#include <utility>

struct sqlite3;

// Exclusive use of the shared connection for one whole store operation. While
// a session lives no other thread's statements run on the connection, so a
// save's transaction or a query's row loop is never interleaved with another
// caller's. DatabaseManager::session() hands them out, already set up.
class DatabaseSession {
public:
    DatabaseSession(DatabaseSession&&) noexcept = default;
    DatabaseSession& operator=(DatabaseSession&&) noexcept = default;

    // Runs SQL text that holds no values (one or more statements).
    [[nodiscard]] std::expected<void, DatabaseError> execute(const QString& sql);
    // execute(), tried again while the database answers that it is busy, for
    // up to `budget`: for statements SQLite refuses at once, without waiting
    // through the connection's busy handler (changing the journal mode).
    [[nodiscard]] std::expected<void, DatabaseError> executeWhileBusy(const QString& sql,
                                                                      std::chrono::milliseconds budget);
    // Compiles one statement; its values are bound on the result.
    [[nodiscard]] std::expected<SqlStatement, DatabaseError> prepare(const QString& sql);
    // Prepares, binds nothing and runs one statement to its end.
    [[nodiscard]] std::expected<void, DatabaseError> run(const QString& sql);

    // One query: prepares `sql`, binds `values` to ?1, ?2, … in order and
    // hands every row to `read` (a callable taking const SqlStatement&). A
    // failure to prepare, bind or step is the query's error, never a quiet end
    // of the rows.
    template <typename Read, typename... Values>
    [[nodiscard]] std::expected<void, DatabaseError> forEachRow(const QString& sql, Read&& read,
                                                                const Values&... values);
    // Prepares `sql`, binds `values` and runs it to its end.
    template <typename... Values>
    [[nodiscard]] std::expected<void, DatabaseError> runWith(const QString& sql, const Values&... values);

    // Runs `body` (returning std::expected<T, DatabaseError>) inside
    // "BEGIN IMMEDIATE TRANSACTION" … "COMMIT". When BEGIN fails its error is
    // returned without a rollback; when the body or COMMIT fails, the
    // transaction is rolled back (a failing rollback is ignored) and the first
    // error is returned, so the database never keeps half of the work.
    template <typename Body>
    std::invoke_result_t<Body&> inTransaction(Body&& body);

    // Rows changed by the last INSERT, UPDATE or DELETE.
    qint64 changes() const;

private:
    friend class DatabaseManager;
    DatabaseSession(std::unique_lock<std::recursive_mutex> lock, sqlite3* db)
        : m_lock(std::move(lock)), m_db(db)
    {
    }
    void rollback();

    std::unique_lock<std::recursive_mutex> m_lock;
    sqlite3* m_db = nullptr;
};

template <typename Read, typename... Values>
std::expected<void, DatabaseError> DatabaseSession::forEachRow(const QString& sql, Read&& read,
                                                               const Values&... values)
{
    auto statement = prepare(sql);
    if (!statement)
        return std::unexpected(statement.error());
    statement->bindAll(values...);
    for (;;) {
        auto hasRow = statement->step();
        if (!hasRow)
            return std::unexpected(hasRow.error());
        if (!*hasRow)
            return {};
        read(std::as_const(*statement));
    }
}

template <typename... Values>
std::expected<void, DatabaseError> DatabaseSession::runWith(const QString& sql, const Values&... values)
{
    auto statement = prepare(sql);
    if (!statement)
        return std::unexpected(statement.error());
    statement->bindAll(values...);
    return statement->run();
}

template <typename Body>
std::invoke_result_t<Body&> DatabaseSession::inTransaction(Body&& body)
{
    using Result = std::invoke_result_t<Body&>;
    if (auto begun = execute(QStringLiteral("BEGIN IMMEDIATE TRANSACTION")); !begun)
        return Result(std::unexpect, begun.error());
    Result result = [&]() -> Result {
        try {
            return body();
        } catch (...) {
            rollback();
            throw;
        }
    }();
    if (!result) {
        rollback();
        return result;
    }
    if (auto committed = execute(QStringLiteral("COMMIT")); !committed) {
        rollback();
        return Result(std::unexpect, committed.error());
    }
    return result;
}
