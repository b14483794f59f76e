#pragma once

#include "store/databaseerror.h"
#include "store/databasesession.h"

#include <QString>

#include <expected>
#include <mutex>
#include <optional>

struct sqlite3;

// Owns one SQLite connection: opens the file on first use (write-ahead log,
// foreign keys on), creates the tables and brings an older file's columns and
// indexes up to date. Every store works through session(), which holds the
// manager's one lock for the whole store operation; the connection stays open
// until the manager goes (the shared one lives as long as the process).
class DatabaseManager {
public:
    // The database at the default path.
    DatabaseManager();
    // The database at `customPath` instead (tests, tools).
    explicit DatabaseManager(const QString& customPath);
    ~DatabaseManager();
    DatabaseManager(const DatabaseManager&) = delete;
    DatabaseManager& operator=(const DatabaseManager&) = delete;

    // The application's one instance, made on first use, never destroyed.
    static DatabaseManager& shared();

    // "ferrowisps.db" in the application data folder; under the test flag
    // "ferrowisps_test.db" in the process's own test folder.
    static QString defaultPath();
    QString path() const;

    // Opens and prepares the database once. Later calls return at once after a
    // success; after a failure the next call tries again from the start. A
    // failure is FolderFailed, OpenFailed or the QueryFailed of the statement
    // that failed (for example SQLite's "file is not a database").
    [[nodiscard]] std::expected<void, DatabaseError> setup();
    bool isSetup() const;

    // Sets the database up if needed and takes the connection for one whole
    // store operation. The lock is recursive, so an operation may call helpers
    // that take a session of their own on the same thread.
    [[nodiscard]] std::expected<DatabaseSession, DatabaseError> session();

private:
    std::expected<void, DatabaseError> setupLocked();
    void closeConnection();

    mutable std::recursive_mutex m_mutex;
    sqlite3* m_db = nullptr;
    bool m_isSetup = false;
    std::optional<QString> m_customPath;
};
