#include "store/databasesession.h"

#include <sqlite3.h>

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
