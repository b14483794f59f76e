#include "store/sqlstatement.h"

#include "model/uuidtext.h"
#include "store/storedtime.h"

#include <sqlite3.h>

#include <utility>

SqlStatement::SqlStatement(sqlite3* db, sqlite3_stmt* statement) : m_db(db), m_statement(statement) {}

SqlStatement::SqlStatement(SqlStatement&& other) noexcept
    : m_db(std::exchange(other.m_db, nullptr)),
      m_statement(std::exchange(other.m_statement, nullptr)),
      m_bindError(std::exchange(other.m_bindError, 0))
{
}

SqlStatement& SqlStatement::operator=(SqlStatement&& other) noexcept
{
    if (this != &other) {
        sqlite3_finalize(m_statement);
        m_db = std::exchange(other.m_db, nullptr);
        m_statement = std::exchange(other.m_statement, nullptr);
        m_bindError = std::exchange(other.m_bindError, 0);
    }
    return *this;
}

SqlStatement::~SqlStatement()
{
    sqlite3_finalize(m_statement);
}

void SqlStatement::noteBind(int resultCode)
{
    if (resultCode != SQLITE_OK && m_bindError == 0)
        m_bindError = resultCode;
}

SqlStatement& SqlStatement::bindText(int index, const QString& text)
{
    const QByteArray utf8 = text.toUtf8();
    noteBind(sqlite3_bind_text64(m_statement, index, utf8.constData(), sqlite3_uint64(utf8.size()),
                                 SQLITE_TRANSIENT, SQLITE_UTF8));
    return *this;
}

SqlStatement& SqlStatement::bindOptionalText(int index, const std::optional<QString>& text)
{
    return text ? bindText(index, *text) : bindNull(index);
}

SqlStatement& SqlStatement::bindId(int index, const QUuid& id)
{
    return bindText(index, uuidText(id));
}

SqlStatement& SqlStatement::bindOptionalId(int index, const std::optional<QUuid>& id)
{
    return id && !id->isNull() ? bindId(index, *id) : bindNull(index);
}

SqlStatement& SqlStatement::bindDouble(int index, double value)
{
    noteBind(sqlite3_bind_double(m_statement, index, value));
    return *this;
}

SqlStatement& SqlStatement::bindTime(int index, const QDateTime& time)
{
    return bindDouble(index, storedTime(time));
}

SqlStatement& SqlStatement::bindInt64(int index, qint64 value)
{
    noteBind(sqlite3_bind_int64(m_statement, index, value));
    return *this;
}

SqlStatement& SqlStatement::bindBool(int index, bool value)
{
    return bindInt64(index, value ? 1 : 0);
}

SqlStatement& SqlStatement::bindNull(int index)
{
    noteBind(sqlite3_bind_null(m_statement, index));
    return *this;
}

std::expected<bool, DatabaseError> SqlStatement::step()
{
    if (m_bindError != 0) {
        return std::unexpected(DatabaseError::queryFailed(
            QString::fromUtf8(sqlite3_errstr(m_bindError))));
    }
    const int result = sqlite3_step(m_statement);
    if (result == SQLITE_ROW)
        return true;
    if (result == SQLITE_DONE)
        return false;
    return std::unexpected(DatabaseError::queryFailed(QString::fromUtf8(sqlite3_errmsg(m_db))));
}

std::expected<void, DatabaseError> SqlStatement::run()
{
    for (;;) {
        auto stepped = step();
        if (!stepped)
            return std::unexpected(stepped.error());
        if (!*stepped)
            return {};
    }
}

void SqlStatement::reset()
{
    sqlite3_reset(m_statement);
    sqlite3_clear_bindings(m_statement);
    m_bindError = 0;
}

std::optional<QString> SqlStatement::columnText(int column) const
{
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(m_statement, column));
    if (text == nullptr)
        return std::nullopt;
    return QString::fromUtf8(text, sqlite3_column_bytes(m_statement, column));
}

double SqlStatement::columnDouble(int column) const
{
    return sqlite3_column_double(m_statement, column);
}

qint64 SqlStatement::columnInt64(int column) const
{
    return sqlite3_column_int64(m_statement, column);
}

bool SqlStatement::columnIsNull(int column) const
{
    return sqlite3_column_type(m_statement, column) == SQLITE_NULL;
}

std::optional<QUuid> SqlStatement::columnId(int column) const
{
    const auto text = columnText(column);
    return text ? parseStoredId(*text) : std::nullopt;
}

QDateTime SqlStatement::columnTime(int column) const
{
    return timeFromStored(columnDouble(column));
}

std::optional<QUuid> parseStoredId(const QString& text)
{
    if (text.size() != 36)
        return std::nullopt;
    const QUuid id = QUuid::fromString(text);
    if (id.isNull())
        return std::nullopt;
    return id;
}
