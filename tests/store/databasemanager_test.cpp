#include "store/databasemanager.h"

#include "platform/appdatadirectory.h"
#include "store/executionstore.h"
#include "support/temporarydatabase.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>
#include <QTemporaryDir>
#include <QUuid>

#include <gtest/gtest.h>

#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <memory>

#include <thread>

namespace {

struct ColumnInfo {
    QString name;
    QString type;
    bool notNull;
    std::optional<QString> defaultValue;
    bool primaryKey;
    bool operator==(const ColumnInfo&) const = default;
};

std::ostream& operator<<(std::ostream& out, const ColumnInfo& c)
{
    return out << c.name.toStdString() << ' ' << c.type.toStdString() << (c.notNull ? " NOT NULL" : "")
               << (c.defaultValue ? " DEFAULT " + c.defaultValue->toStdString() : "")
               << (c.primaryKey ? " PK" : "");
}

std::vector<ColumnInfo> tableInfo(DatabaseSession& session, const QString& table)
{
    auto statement = session.prepare(QStringLiteral("PRAGMA table_info(%1)").arg(table));
    EXPECT_TRUE(statement.has_value());
    std::vector<ColumnInfo> columns;
    while (statement && statement->step().value_or(false)) {
        columns.push_back({statement->columnText(1).value_or(QString()),
                           statement->columnText(2).value_or(QString()),
                           statement->columnInt64(3) != 0, statement->columnText(4),
                           statement->columnInt64(5) != 0});
    }
    return columns;
}

QStringList textColumn(DatabaseSession& session, const QString& sql, int column = 0)
{
    auto statement = session.prepare(sql);
    EXPECT_TRUE(statement.has_value()) << sql.toStdString();
    QStringList values;
    while (statement && statement->step().value_or(false))
        values << statement->columnText(column).value_or(QStringLiteral("<null>"));
    return values;
}

mode_t permissionsOf(const QString& path)
{
    struct stat info {};
    EXPECT_EQ(::stat(QFile::encodeName(path).constData(), &info), 0) << path.toStdString();
    return info.st_mode & 0777;
}

// Runs SQL on a file with a connection of its own, the way an older version
// of the application (or a hand-made fixture) would have written it.
void writeWithRawConnection(const QString& path, const char* sql)
{
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(QFile::encodeName(path).constData(), &db), SQLITE_OK);
    char* message = nullptr;
    EXPECT_EQ(sqlite3_exec(db, sql, nullptr, nullptr, &message), SQLITE_OK) << (message ? message : "");
    sqlite3_free(message);
    sqlite3_close(db);
}

using Stepped = std::expected<bool, DatabaseError>;
const std::optional<QString> none;
std::optional<QString> def(const char* text) { return QString::fromUtf8(text); }

TEST(DatabaseManagerTest, NewFileGetsTablesColumnsAndIndexes)
{
    TemporaryDatabase database;
    ASSERT_TRUE(database.manager().setup().has_value());
    EXPECT_TRUE(database.manager().isSetup());
    auto session = database.session();

    const std::vector<ColumnInfo> workflows = {
        {"id", "TEXT", false, none, true},
        {"name", "TEXT", true, none, false},
        {"created_at", "REAL", true, none, false},
        {"updated_at", "REAL", true, none, false},
        {"is_enabled", "INTEGER", true, def("0"), false},
        {"is_favorite", "INTEGER", true, def("0"), false},
        {"folder_id", "TEXT", false, none, false},
        {"allow_agent_runs", "INTEGER", true, def("0"), false},
        {"result_node_id", "TEXT", false, none, false},
        {"is_locked", "INTEGER", true, def("0"), false},
        {"revision", "INTEGER", true, def("0"), false},
        {"saved_by", "TEXT", false, none, false},
        {"saved_edits", "INTEGER", true, def("0"), false},
    };
    const std::vector<ColumnInfo> nodes = {
        {"id", "TEXT", false, none, true},
        {"workflow_id", "TEXT", true, none, false},
        {"type_id", "TEXT", true, none, false},
        {"position_x", "REAL", true, none, false},
        {"position_y", "REAL", true, none, false},
        {"config_json", "TEXT", false, none, false},
        {"custom_name", "TEXT", false, none, false},
        {"is_disabled", "INTEGER", true, def("0"), false},
    };
    const std::vector<ColumnInfo> connections = {
        {"id", "TEXT", false, none, true},
        {"workflow_id", "TEXT", true, none, false},
        {"source_node_id", "TEXT", true, none, false},
        {"source_port_id", "TEXT", true, none, false},
        {"target_node_id", "TEXT", true, none, false},
        {"target_port_id", "TEXT", true, none, false},
    };
    const std::vector<ColumnInfo> executions = {
        {"id", "TEXT", false, none, true},
        {"workflow_id", "TEXT", true, none, false},
        {"start_time", "REAL", true, none, false},
        {"end_time", "REAL", false, none, false},
        {"status", "TEXT", true, none, false},
        {"results_json", "TEXT", false, none, false},
    };
    const std::vector<ColumnInfo> folders = {
        {"id", "TEXT", false, none, true},
        {"name", "TEXT", true, none, false},
        {"color_hex", "TEXT", true, def("'#4B9DFF'"), false},
        {"sort_order", "INTEGER", true, def("0"), false},
        {"created_at", "REAL", true, none, false},
        {"updated_at", "REAL", true, none, false},
    };
    EXPECT_EQ(tableInfo(session, "workflows"), workflows);
    EXPECT_EQ(tableInfo(session, "nodes"), nodes);
    EXPECT_EQ(tableInfo(session, "connections"), connections);
    EXPECT_EQ(tableInfo(session, "executions"), executions);
    EXPECT_EQ(tableInfo(session, "flow_folders"), folders);

    EXPECT_EQ(textColumn(session, "SELECT name FROM sqlite_master WHERE type = 'table' ORDER BY rowid"),
              QStringList({"workflows", "nodes", "connections", "executions", "flow_folders", "deleted_workflows"}));
    QStringList indexes = textColumn(session, "PRAGMA index_list(executions)", 1);
    indexes.sort();
    EXPECT_EQ(indexes, QStringList({"idx_executions_time", "idx_executions_workflow_time",
                                    "sqlite_autoindex_executions_1"}));
    EXPECT_EQ(textColumn(session, "PRAGMA index_xinfo(idx_executions_workflow_time)", 2).mid(0, 2),
              QStringList({"workflow_id", "start_time"}));
    EXPECT_EQ(textColumn(session, "SELECT \"desc\" FROM pragma_index_xinfo('idx_executions_time')"),
              QStringList({"1", "0"}));  // start_time DESC, then the rowid
    // A flow's parts are found through their flow's id, not by a scan.
    for (const char* table : {"nodes", "connections"}) {
        const QStringList plan = textColumn(
            session, QStringLiteral("EXPLAIN QUERY PLAN SELECT id FROM %1 WHERE workflow_id = 'w'").arg(table), 3);
        ASSERT_EQ(plan.size(), 1) << table;
        EXPECT_TRUE(plan.front().startsWith("SEARCH ")) << plan.front().toStdString();
    }

    // The foreign keys as the stores rely on them.
    EXPECT_EQ(textColumn(session, "SELECT \"table\" || ' ' || on_delete FROM pragma_foreign_key_list('nodes')"),
              QStringList({"workflows CASCADE"}));
    EXPECT_EQ(textColumn(session, "SELECT \"table\" || ' ' || on_delete FROM pragma_foreign_key_list('workflows')"),
              QStringList({"flow_folders SET NULL"}));
    EXPECT_EQ(textColumn(session, "PRAGMA journal_mode"), QStringList({"wal"}));
    EXPECT_EQ(textColumn(session, "PRAGMA foreign_keys"), QStringList({"1"}));

    // Owner-only file; SQLite gives its log files the same mode.
    EXPECT_EQ(permissionsOf(database.filePath()), mode_t(0600));
    EXPECT_EQ(permissionsOf(database.filePath() + "-wal"), mode_t(0600));
}

TEST(DatabaseManagerTest, OlderFileGainsMissingColumnsAndKeepsItsRows)
{
    TemporaryDatabase database;
    writeWithRawConnection(database.filePath(),
        "CREATE TABLE workflows (id TEXT PRIMARY KEY, name TEXT NOT NULL,"
        " created_at REAL NOT NULL, updated_at REAL NOT NULL);"
        "CREATE TABLE nodes (id TEXT PRIMARY KEY, workflow_id TEXT NOT NULL, type_id TEXT NOT NULL,"
        " position_x REAL NOT NULL, position_y REAL NOT NULL, config_json TEXT, custom_name TEXT,"
        " FOREIGN KEY (workflow_id) REFERENCES workflows(id) ON DELETE CASCADE);"
        "INSERT INTO workflows VALUES ('A0000000-0000-0000-0000-000000000001', 'Old ''flow''', 10.5, 20.25);"
        "INSERT INTO nodes VALUES ('B0000000-0000-0000-0000-000000000001',"
        " 'A0000000-0000-0000-0000-000000000001', 'trigger.manual', 1.5, 2.5, '{}', NULL);");

    ASSERT_TRUE(database.manager().setup().has_value());
    auto session = database.session();
    QStringList names;
    for (const ColumnInfo& c : tableInfo(session, "workflows"))
        names << c.name;
    EXPECT_EQ(names, QStringList({"id", "name", "created_at", "updated_at", "is_enabled", "is_favorite",
                                  "folder_id", "allow_agent_runs", "result_node_id", "is_locked", "revision",
                                  "saved_by", "saved_edits"}));
    EXPECT_EQ(tableInfo(session, "nodes").back().name, QStringLiteral("is_disabled"));

    EXPECT_EQ(textColumn(session,
                         "SELECT name || '|' || created_at || '|' || is_enabled || is_favorite || allow_agent_runs"
                         " || is_locked || '|' || coalesce(folder_id, 'null') || coalesce(result_node_id, 'null')"
                         " || '|' || revision || coalesce(saved_by, 'null') FROM workflows"),
              QStringList({"Old 'flow'|10.5|0000|nullnull|0null"}));
    EXPECT_EQ(textColumn(session, "SELECT type_id || is_disabled FROM nodes"),
              QStringList({"trigger.manual0"}));
    EXPECT_EQ(textColumn(session, "PRAGMA index_list(executions)", 1).size(), 3);
}

TEST(DatabaseManagerTest, SecondSetupRunsNothing)
{
    TemporaryDatabase database;
    ASSERT_TRUE(database.manager().setup().has_value());
    {
        auto session = database.session();
        ASSERT_TRUE(session.execute("DROP TABLE flow_folders").has_value());
    }
    ASSERT_TRUE(database.manager().setup().has_value());
    auto session = database.session();
    EXPECT_TRUE(textColumn(session, "SELECT name FROM sqlite_master WHERE name = 'flow_folders'").isEmpty());
}

TEST(DatabaseManagerTest, FolderFailureIsReportedAndRetried)
{
    QTemporaryDir scratch;
    const QString blocker = scratch.path() + "/blocker";
    {
        QFile file(blocker);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    DatabaseManager manager(blocker + "/data/test.db");
    auto failed = manager.setup();
    ASSERT_FALSE(failed.has_value());
    EXPECT_EQ(failed.error().errorCase(), DatabaseError::Case::FolderFailed);
    EXPECT_TRUE(failed.error().errorDescription().contains(blocker)) << failed.error().errorDescription().toStdString();
    EXPECT_FALSE(manager.isSetup());
    EXPECT_FALSE(manager.session().has_value());

    ASSERT_TRUE(QFile::remove(blocker));
    EXPECT_TRUE(manager.session().has_value());  // the next operation tries again
    EXPECT_TRUE(manager.isSetup());
    EXPECT_EQ(permissionsOf(blocker + "/data"), mode_t(0700));
}

TEST(DatabaseManagerTest, NonDatabaseFileIsRefusedUntouched)
{
    QTemporaryDir scratch;
    const QString path = scratch.path() + "/notes.db";
    const QByteArray content = QByteArray("These are my notes, not a database.\n").repeated(200);
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(content);
    }
    DatabaseManager manager(path);
    for (int attempt = 0; attempt < 2; ++attempt) {  // a retry fails the same way
        auto failed = manager.setup();
        ASSERT_FALSE(failed.has_value());
        EXPECT_EQ(failed.error(), DatabaseError::queryFailed("file is not a database"));
        EXPECT_EQ(failed.error().errorDescription(), QStringLiteral("Query failed: file is not a database"));
        EXPECT_FALSE(manager.isSetup());
    }
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), content);
    EXPECT_FALSE(QFile::exists(path + "-wal"));
}

TEST(DatabaseManagerTest, StatementsBindReadAndFail)
{
    TemporaryDatabase database;
    auto session = database.session();

    auto rejected = session.execute("SELECT * FROM no_such_table");
    ASSERT_FALSE(rejected.has_value());
    EXPECT_TRUE(rejected.error().errorDescription().startsWith("Query failed: no such table"));
    EXPECT_FALSE(session.prepare("SELEKT 1").has_value());

    // Bound text is data, never SQL, whatever it holds.
    const QString tricky = QStringLiteral("it's'); DROP TABLE workflows; -- \u00e9\U0001F600");
    auto insert = session.prepare("INSERT INTO workflows (id, name, created_at, updated_at, folder_id)"
                                  " VALUES (?1, ?2, ?3, ?4, ?5)");
    ASSERT_TRUE(insert.has_value());
    const QUuid id = QUuid::createUuid();
    insert->bindId(1, id).bindText(2, tricky).bindDouble(3, 0.25).bindTime(4, QDateTime::fromSecsSinceEpoch(120))
        .bindOptionalId(5, QUuid());
    ASSERT_TRUE(insert->run().has_value());

    auto select = session.prepare("SELECT id, name, created_at, updated_at, folder_id, result_node_id,"
                                  " lower(id) FROM workflows");
    ASSERT_TRUE(select.has_value());
    ASSERT_EQ(select->step(), Stepped(true));
    EXPECT_EQ(select->columnText(0), id.toString(QUuid::WithoutBraces).toUpper());
    EXPECT_EQ(select->columnText(1), tricky);
    EXPECT_EQ(select->columnDouble(2), 0.25);
    EXPECT_EQ(select->columnTime(3), QDateTime::fromSecsSinceEpoch(120));
    EXPECT_EQ(select->columnText(4), std::nullopt);   // absent id → NULL
    EXPECT_EQ(select->columnDouble(5), 0.0);          // NULL reads as 0
    EXPECT_EQ(select->columnId(6), id);               // lower-case id text parses
    EXPECT_EQ(select->columnId(1), std::nullopt);
    EXPECT_EQ(select->step(), Stepped(false));

    // A bind the statement cannot take surfaces at the step.
    auto badBind = session.prepare("SELECT ?1");
    ASSERT_TRUE(badBind.has_value());
    badBind->bindText(2, "x");
    EXPECT_EQ(badBind->step(), Stepped(std::unexpect, DatabaseError::queryFailed("column index out of range")));

    // A failure in the middle of the rows is an error, not the end of them.
    auto rows = session.prepare("WITH t(x) AS (VALUES (1), (-9223372036854775807 - 1)) SELECT abs(x) FROM t");
    ASSERT_TRUE(rows.has_value());
    EXPECT_EQ(rows->step(), Stepped(true));
    auto broken = rows->step();
    ASSERT_FALSE(broken.has_value());
    EXPECT_EQ(broken.error(), DatabaseError::queryFailed("integer overflow"));
}

TEST(DatabaseManagerTest, TransactionKeepsAllOrNothing)
{
    TemporaryDatabase database;
    auto session = database.session();
    auto insertFlow = [&](const QString& name) -> std::expected<void, DatabaseError> {
        auto statement = session.prepare("INSERT INTO workflows (id, name, created_at, updated_at)"
                                         " VALUES (?1, ?2, 0, 0)");
        if (!statement)
            return std::unexpected(statement.error());
        statement->bindId(1, QUuid::createUuid()).bindText(2, name);
        return statement->run();
    };

    auto failed = session.inTransaction([&]() -> std::expected<void, DatabaseError> {
        if (auto done = insertFlow("kept?"); !done)
            return done;
        // A node of no stored flow breaks the foreign key.
        return session.execute("INSERT INTO nodes (id, workflow_id, type_id, position_x, position_y)"
                               " VALUES ('N', 'missing', 't', 0, 0)");
    });
    ASSERT_FALSE(failed.has_value());
    EXPECT_EQ(failed.error(), DatabaseError::queryFailed("FOREIGN KEY constraint failed"));
    EXPECT_TRUE(textColumn(session, "SELECT name FROM workflows").isEmpty());

    auto value = session.inTransaction([&]() -> std::expected<int, DatabaseError> {
        if (auto done = insertFlow("first"); !done)
            return std::unexpected(done.error());
        return 7;
    });
    EXPECT_EQ(value, (std::expected<int, DatabaseError>(7)));
    EXPECT_EQ(textColumn(session, "SELECT name FROM workflows"), QStringList({"first"}));
}

TEST(DatabaseManagerTest, SessionsFromManyThreadsNeverInterleave)
{
    TemporaryDatabase database;
    constexpr int threads = 4;
    constexpr int transactionsPerThread = 25;
    std::vector<std::thread> workers;
    std::atomic<int> failures = 0;
    for (int t = 0; t < threads; ++t) {
        workers.emplace_back([&, t] {
            for (int i = 0; i < transactionsPerThread; ++i) {
                auto session = database.manager().session();
                if (!session) {
                    ++failures;
                    continue;
                }
                auto done = session->inTransaction([&]() -> std::expected<void, DatabaseError> {
                    for (int row = 0; row < 3; ++row) {
                        auto statement = session->prepare(
                            "INSERT INTO workflows (id, name, created_at, updated_at) VALUES (?1, ?2, 0, 0)");
                        if (!statement)
                            return std::unexpected(statement.error());
                        statement->bindId(1, QUuid::createUuid()).bindText(2, QString::number(t));
                        if (auto ran = statement->run(); !ran)
                            return ran;
                    }
                    return {};
                });
                if (!done)
                    ++failures;
            }
        });
    }
    for (auto& worker : workers)
        worker.join();
    EXPECT_EQ(failures.load(), 0);
    auto session = database.session();
    EXPECT_EQ(textColumn(session, "SELECT count(*) FROM workflows"),
              QStringList({QString::number(threads * transactionsPerThread * 3)}));
}

TEST(DatabaseManagerTest, SharedDatabaseLivesInTheTestFolder)
{
    EXPECT_EQ(DatabaseManager::defaultPath(), testDataDirectory() + "/ferrowisps_test.db");
    EXPECT_EQ(&DatabaseManager::shared(), &DatabaseManager::shared());
    ASSERT_TRUE(DatabaseManager::shared().setup().has_value());
    EXPECT_TRUE(QFileInfo::exists(DatabaseManager::shared().path()));
}

// The files of the database are the owner's alone whatever the umask, and a
// database file that an older version or a restore left readable by others is
// made private before it is opened (its -wal and -shm files follow its mode).
TEST(DatabaseManagerTest, DatabaseFilesAreOwnerOnlyWhateverTheUmaskOrTheirPast)
{
    QTemporaryDir scratch;
    const QString fresh = scratch.path() + "/fresh.db";
    const QString older = scratch.path() + "/older.db";
    writeWithRawConnection(older, "CREATE TABLE t (x); INSERT INTO t VALUES (1);");
    ASSERT_TRUE(QFile::setPermissions(older, QFileDevice::ReadOwner | QFileDevice::WriteOwner
                                                 | QFileDevice::ReadGroup | QFileDevice::ReadOther));
    ASSERT_EQ(permissionsOf(older), mode_t(0644));

    const mode_t previous = ::umask(0);
    for (const QString& path : {fresh, older}) {
        DatabaseManager manager(path);
        auto session = manager.session();
        ASSERT_TRUE(session.has_value()) << path.toStdString();
        ASSERT_TRUE(session->execute("INSERT INTO workflows (id, name, created_at, updated_at) "
                                     "VALUES ('A', 'n', 1.0, 1.0)").has_value());
        for (const char* suffix : {"", "-wal", "-shm"})
            EXPECT_EQ(permissionsOf(path + suffix), mode_t(0600)) << (path + suffix).toStdString();
    }
    ::umask(previous);
}

// Opening the store is enough to make its folders and files private, as the
// application's start-up does: a tool or test that opens it directly used to
// leave a data folder and spilled values readable by others.
TEST(DatabaseManagerTest, OpeningTheStoreMakesItsFoldersAndFilesPrivate)
{
    const QString data = testDataDirectory();
    const QString blobs = appDataFolder() + "/execution-blobs";
    const QString run = blobs + "/RUN";
    ASSERT_TRUE(QDir().mkpath(run));
    QFile blob(run + "/node-output.blob");
    ASSERT_TRUE(blob.open(QIODevice::WriteOnly));
    blob.write("{}");
    blob.close();
    for (const auto& [path, mode] : {std::pair{data, 0755}, {appDataFolder(), 0755}, {blobs, 0755}, {run, 0755},
                                     {blob.fileName(), 0644}})
        ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), mode_t(mode)), 0);

    DatabaseManager manager;
    ExecutionStore store(manager);
    ASSERT_TRUE(store.runs(QUuid::createUuid(), 10, 0).has_value());
    EXPECT_EQ(permissionsOf(data), mode_t(0700));
    EXPECT_EQ(permissionsOf(blobs), mode_t(0700));
    EXPECT_EQ(permissionsOf(run), mode_t(0700));
    EXPECT_EQ(permissionsOf(blob.fileName()), mode_t(0600));
}

} // namespace
