#pragma once

#include "store/databaseerror.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QDateTime>
#include <QString>
#include <QUuid>

#include <expected>
#include <optional>

struct sqlite3;
struct sqlite3_stmt;

// One compiled statement on the shared connection, finalized when it goes.
// Values always travel as bound parameters (?1, ?2, … numbered from 1), never
// inside the SQL text, so no stored text can change what a statement does.
// A statement belongs to the DatabaseSession that prepared it and must not
// outlive it.
class SqlStatement {
public:
    SqlStatement(SqlStatement&& other) noexcept;
    SqlStatement& operator=(SqlStatement&& other) noexcept;
    SqlStatement(const SqlStatement&) = delete;
    SqlStatement& operator=(const SqlStatement&) = delete;
    ~SqlStatement();

    // A failing bind (an index the statement lacks, no memory) is kept and
    // reported by the next step(), so callers can chain binds.
    SqlStatement& bindText(int index, const QString& text);
    SqlStatement& bindOptionalText(int index, const std::optional<QString>& text);
    // Text already in UTF-8.
    SqlStatement& bindUtf8(int index, const QByteArray& utf8);
    // An id as its upper-case canonical text.
    SqlStatement& bindId(int index, const QUuid& id);
    // NULL when absent; a null QUuid counts as absent too.
    SqlStatement& bindOptionalId(int index, const std::optional<QUuid>& id);
    SqlStatement& bindDouble(int index, double value);
    // Seconds since 1970 as a REAL.
    SqlStatement& bindTime(int index, const QDateTime& time);
    SqlStatement& bindInt64(int index, qint64 value);
    // 1 or 0.
    SqlStatement& bindBool(int index, bool value);
    SqlStatement& bindNull(int index);

    // The same, chosen by the value's type: text, optional text, an id, an
    // optional id, a time, a whole number, a double or a bool.
    SqlStatement& bind(int index, const QString& text) { return bindText(index, text); }
    SqlStatement& bind(int index, const std::optional<QString>& text) { return bindOptionalText(index, text); }
    SqlStatement& bind(int index, const QUuid& id) { return bindId(index, id); }
    SqlStatement& bind(int index, const std::optional<QUuid>& id) { return bindOptionalId(index, id); }
    SqlStatement& bind(int index, const QDateTime& time) { return bindTime(index, time); }
    SqlStatement& bind(int index, qint64 value) { return bindInt64(index, value); }
    SqlStatement& bind(int index, int value) { return bindInt64(index, value); }
    SqlStatement& bind(int index, double value) { return bindDouble(index, value); }
    SqlStatement& bind(int index, bool value) { return bindBool(index, value); }
    // Binds the values to ?1, ?2, … in order.
    template <typename... Values>
    SqlStatement& bindAll(const Values&... values)
    {
        int index = 0;
        (bind(++index, values), ...);
        (void)index;
        return *this;
    }

    // Advances the statement: true when a row is ready, false when it is done.
    // Any other outcome is a queryFailed with SQLite's message; a caller never
    // mistakes a failure halfway through for the end of the rows.
    [[nodiscard]] std::expected<bool, DatabaseError> step();
    // Steps a statement that returns no rows through to its end.
    [[nodiscard]] std::expected<void, DatabaseError> run();
    // Makes the statement ready to run again with new values.
    void reset();

    // Column readers, index from 0. Text is read as UTF-8; invalid bytes
    // become replacement characters. SQL NULL reads as none, or 0.
    std::optional<QString> columnText(int column) const;
    // The column's UTF-8 bytes as SQLite holds them, valid until the next
    // step, reset or column call on this statement; a null view for NULL.
    QByteArrayView columnBytes(int column) const;
    double columnDouble(int column) const;
    qint64 columnInt64(int column) const;
    bool columnIsNull(int column) const;
    // Canonical id text in either letter case; none for NULL or other text.
    std::optional<QUuid> columnId(int column) const;
    QDateTime columnTime(int column) const;

private:
    friend class DatabaseSession;
    SqlStatement(sqlite3* db, sqlite3_stmt* statement);
    void noteBind(int resultCode);

    sqlite3* m_db = nullptr;
    sqlite3_stmt* m_statement = nullptr;
    int m_bindError = 0;   // first failing bind's result code, 0 when none
};

// Logs a row of `table` that cannot be read (a missing or malformed id or
// name) with the text of its id column; the reader then leaves the row out.
void logUnreadableRow(const char* table, const SqlStatement& row, int idColumn);

// Parses canonical id text (36 characters, either letter case); anything else,
// braces and the nil id included, is not an id.
std::optional<QUuid> parseStoredId(const QString& text);
std::optional<QUuid> parseStoredId(QByteArrayView utf8);
