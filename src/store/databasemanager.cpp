#include "store/databasemanager.h"

#include "platform/appdatadirectory.h"
#include "store/databaseschema.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>

#include <sqlite3.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

Q_LOGGING_CATEGORY(lcDatabase, "com.ferrowisps.app.database")

namespace {

// How long a statement waits for another process holding the write lock (a
// second instance of the application, a backup tool) before it fails.
constexpr int busyTimeoutMilliseconds = 5000;

// The file is made owner-only before SQLite opens it: SQLite gives the -wal
// and -shm files the same permissions as the database file.
std::expected<void, DatabaseError> createPrivateFile(const QString& path)
{
    const QByteArray native = QFile::encodeName(path);
    const int fd = ::open(native.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd >= 0) {
        ::close(fd);
        return {};
    }
    if (errno == EEXIST)
        return {};
    return std::unexpected(DatabaseError::openFailed(
        QStringLiteral("%1: %2").arg(path, QString::fromLocal8Bit(std::strerror(errno)))));
}

// An empty file (just made) or one that starts with SQLite's header.
bool isDatabaseFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QByteArray header = file.read(16);
    return header.isEmpty() || header == QByteArray("SQLite format 3", 16);
}

} // namespace

DatabaseManager::DatabaseManager() = default;

DatabaseManager::DatabaseManager(const QString& customPath) : m_customPath(customPath) {}

DatabaseManager::~DatabaseManager()
{
    closeConnection();
}

DatabaseManager& DatabaseManager::shared()
{
    // Deliberately never destroyed: the connection stays open until the
    // process ends, and no store can outlive it during static destruction.
    static DatabaseManager* const instance = new DatabaseManager();
    return *instance;
}

QString DatabaseManager::defaultPath()
{
    if (isRunningTests())
        return testDataDirectory() + QStringLiteral("/ferrowisps_test.db");
    return appDataFolder() + QStringLiteral("/ferrowisps.db");
}

QString DatabaseManager::path() const
{
    return m_customPath ? *m_customPath : defaultPath();
}

bool DatabaseManager::isSetup() const
{
    std::lock_guard lock(m_mutex);
    return m_isSetup;
}

std::expected<void, DatabaseError> DatabaseManager::setup()
{
    std::lock_guard lock(m_mutex);
    return setupLocked();
}

std::expected<DatabaseSession, DatabaseError> DatabaseManager::session()
{
    std::unique_lock lock(m_mutex);
    if (auto ready = setupLocked(); !ready)
        return std::unexpected(ready.error());
    return DatabaseSession(std::move(lock), m_db);
}

std::expected<void, DatabaseError> DatabaseManager::setupLocked()
{
    if (m_isSetup)
        return {};

    const QString file = path();
    const QString folder = QFileInfo(file).absolutePath();
    if (const QString failure = makePrivateFolder(folder); !failure.isEmpty())
        return std::unexpected(DatabaseError::folderFailed(failure));
    // The data folder is tightened by whoever opens the store first, not
    // only by the application's start-up: a tool or test that opens it
    // directly must not leave it readable to others.
    if (!m_customPath)
        tightenPrivateTree(folder);
    if (auto created = createPrivateFile(file); !created)
        return created;
    // A file of an older version, a restored backup or a wide umask may be
    // readable by others; SQLite gives new -wal and -shm files the database
    // file's mode, so the database file must be private before it is opened.
    // A file that is not a database is refused below and left as it was.
    if (isDatabaseFile(file)) {
        for (const QString& suffix : {QString(), QStringLiteral("-wal"), QStringLiteral("-shm")}) {
            if (tightenOwnEntry(file + suffix))
                qCWarning(lcDatabase).noquote() << "Made" << file + suffix << "private to this user (0600)";
        }
    }

    sqlite3* db = nullptr;
    const int opened = sqlite3_open_v2(QFile::encodeName(file).constData(), &db,
                                       SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    if (opened != SQLITE_OK) {
        const QString message = db ? QString::fromUtf8(sqlite3_errmsg(db))
                                   : QString::fromUtf8(sqlite3_errstr(opened));
        sqlite3_close_v2(db);
        return std::unexpected(DatabaseError::openFailed(message));
    }
    // Before the first statement: a second process setting up the same file
    // waits for the first instead of failing with "database is locked".
    sqlite3_busy_timeout(db, busyTimeoutMilliseconds);
    // A page cache large enough for the whole library of an ordinary user, so
    // loading every flow reads the file once instead of re-reading pages that
    // SQLite's small default cache has dropped.
    sqlite3_exec(db, "PRAGMA cache_size=-32768", nullptr, nullptr, nullptr);
    m_db = db;

    DatabaseSession session(std::unique_lock<std::recursive_mutex>(m_mutex), m_db);
    auto prepared = configureConnection(session);
    if (prepared) {
        // Tables and migration as one write transaction that reads the columns
        // inside it: of two processes opening a new file at once, the second
        // waits for the first and then finds the work done.
        prepared = session.inTransaction([&]() -> std::expected<void, DatabaseError> {
            if (auto created = createSchema(session); !created)
                return created;
            return migrateSchema(session);
        });
    }
    if (!prepared) {
        // A failed attempt leaves no connection behind: the next attempt
        // opens the file afresh instead of leaking this handle.
        closeConnection();
        return prepared;
    }
    m_isSetup = true;
    return {};
}

void DatabaseManager::closeConnection()
{
    if (m_db != nullptr) {
        sqlite3_close_v2(m_db);
        m_db = nullptr;
    }
    m_isSetup = false;
}
