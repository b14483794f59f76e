#include "store/sqlstatement.h"

#include "model/percentdecoding.h"
#include "store/storedtime.h"

#include <QLoggingCategory>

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

SqlStatement& SqlStatement::bindUtf8(int index, const QByteArray& utf8)
{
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
    return bindUtf8(index, id.toByteArray(QUuid::WithoutBraces).toUpper());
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

QByteArrayView SqlStatement::columnBytes(int column) const
{
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(m_statement, column));
    if (text == nullptr)
        return {};
    return QByteArrayView(text, sqlite3_column_bytes(m_statement, column));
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
    return parseStoredId(columnBytes(column));
}

QDateTime SqlStatement::columnTime(int column) const
{
    return timeFromStored(columnDouble(column));
}

namespace {
Q_LOGGING_CATEGORY(lcDatabase, "com.ferrowisps.app.database")
}

void logUnreadableRow(const char* table, const SqlStatement& row, int idColumn)
{
    qCWarning(lcDatabase).noquote() << "Left out a" << table << "row that cannot be read: id"
                                    << row.columnText(idColumn).value_or(QStringLiteral("<null>"));
}

std::optional<QUuid> parseStoredId(const QString& text)
{
    if (text.size() != 36)
        return std::nullopt;
    return parseStoredId(QByteArrayView(text.toLatin1()));
}

std::optional<QUuid> parseStoredId(QByteArrayView utf8)
{
    // Read by hand: loading a library parses several ids per node, and this
    // spares the conversion to UTF-16 that QUuid's parser needs.
    if (utf8.size() != 36 || utf8[8] != '-' || utf8[13] != '-' || utf8[18] != '-' || utf8[23] != '-')
        return std::nullopt;
    uchar bytes[16];
    int next = 0;
    for (qsizetype i = 0; i < 36;) {
        if (i == 8 || i == 13 || i == 18 || i == 23) {
            ++i;
            continue;
        }
        const int high = hexDigitValue(uchar(utf8[i]));
        const int low = hexDigitValue(uchar(utf8[i + 1]));
        if (high < 0 || low < 0)
            return std::nullopt;
        bytes[next++] = uchar(high << 4 | low);
        i += 2;
    }
    const QUuid id = QUuid::fromRfc4122(QByteArrayView(reinterpret_cast<const char*>(bytes), 16));
    if (id.isNull())
        return std::nullopt;
    return id;
}
