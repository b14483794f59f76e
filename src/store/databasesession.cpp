#include "store/databasesession.h"

#include <sqlite3.h>

#include <algorithm>

std::expected<void, DatabaseError> DatabaseSession::execute(const QString& sql)
{
    char* message = nullptr;
    const int result = sqlite3_exec(m_db, sql.toUtf8().constData(), nullptr, nullptr, &message);
    if (result == SQLITE_OK)
        return {};
    const QString text = message ? QString::fromUtf8(message) : QStringLiteral("Unknown error");
    sqlite3_free(message);
    return std::unexpected(DatabaseError::queryFailed(text));
}

std::expected<void, DatabaseError> DatabaseSession::executeWhileBusy(const QString& sql,
                                                                    std::chrono::milliseconds budget)
{
    const auto deadline = std::chrono::steady_clock::now() + budget;
    for (int pause = 1;; pause = std::min(pause * 2, 50)) {
        auto done = execute(sql);
        if (done || (sqlite3_errcode(m_db) & 0xff) != SQLITE_BUSY || std::chrono::steady_clock::now() >= deadline)
            return done;
        // The other connection is in the middle of setting the file up; it
        // holds the lock for milliseconds.
        sqlite3_sleep(pause);
    }
}

std::expected<SqlStatement, DatabaseError> DatabaseSession::prepare(const QString& sql)
{
    sqlite3_stmt* statement = nullptr;
    const int result = sqlite3_prepare_v2(m_db, sql.toUtf8().constData(), -1, &statement, nullptr);
    if (result != SQLITE_OK) {
        sqlite3_finalize(statement);
        return std::unexpected(DatabaseError::queryFailed(QString::fromUtf8(sqlite3_errmsg(m_db))));
    }
    return SqlStatement(m_db, statement);
}

std::expected<void, DatabaseError> DatabaseSession::run(const QString& sql)
{
    auto statement = prepare(sql);
    if (!statement)
        return std::unexpected(statement.error());
    return statement->run();
}

qint64 DatabaseSession::changes() const
{
    return sqlite3_changes64(m_db);
}

void DatabaseSession::rollback()
{
    // A failed rollback leaves nothing better to do; the first failure is
    // what the caller needs to hear about.
    (void)execute(QStringLiteral("ROLLBACK"));
}
