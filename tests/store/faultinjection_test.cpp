// Every write and every sync of a flow save, a run save and a migration is
// made to fail in turn, one per attempt, as a full disk or a failing device
// would. Whatever call fails, the store reports the failure (or, where the
// failed call came after the commit, the change is whole), the file passes
// SQLite's integrity check on the open connection and after a restart,
// nothing saved before is lost, and the same operation succeeds once the disk
// is well again.
#include "engine/executionrun.h"
#include "engine/nodeexecutionrecord.h"
#include "model/workflow.h"
#include "store/databasemanager.h"
#include "store/executionstore.h"
#include "store/workflowstore.h"
#include "support/faultyvfs.h"
#include "support/manualclock.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sqlite3.h>

#include <functional>
#include <memory>

namespace {

const QDateTime faultsT0 = QDateTime::fromSecsSinceEpoch(1'700'000'000, Qt::UTC);

WorkflowSnapshot makeFlow(const QString& name, int nodeCount)
{
    WorkflowSnapshot flow;
    flow.id = QUuid::createUuid();
    flow.name = name;
    flow.createdAt = faultsT0;
    flow.updatedAt = faultsT0.addSecs(1);
    QUuid previous;
    for (int i = 0; i < nodeCount; ++i) {
        WorkflowNodeData node;
        node.id = QUuid::createUuid();
        node.typeID = i == 0 ? QStringLiteral("trigger.manual") : QStringLiteral("action.log");
        node.position = QPointF(120.0 * i, 40.0);
        // Enough text that a save spans several pages.
        node.config = {{"message", QString(600, QChar(u'a' + i % 26))}, {"index", i}};
        flow.nodes.insert(node.id, node);
        if (!previous.isNull()) {
            const Connection c{QUuid::createUuid(), previous, "outlet_out", node.id, "inlet_in"};
            flow.connections.insert(c.id, c);
        }
        previous = node.id;
    }
    return flow;
}

ExecutionRun makeRun(const WorkflowSnapshot& flow, ExecutionRunStatus status, int records)
{
    ExecutionRun run = ExecutionRun::started(flow.id, faultsT0.addSecs(10));
    run.status = status;
    if (status != ExecutionRunStatus::Running)
        run.endTime = faultsT0.addSecs(12);
    int index = 0;
    for (const WorkflowNodeData& node : flow.nodes) {
        if (index++ == records)
            break;
        NodeExecutionRecord record = NodeExecutionRecord::started(node.id, node.typeID, node.typeID, faultsT0.addSecs(10));
        record.endTime = faultsT0.addSecs(11);
        record.status = NodeExecutionStatus::success();
        record.outputPayload = Payload{{"text", PayloadValue::string(QString(900, u'r'))}};
        run.storeRecord(record);
    }
    return run;
}

// Everything a file holds, schema included, read through the real file system
// by a connection of its own (which also recovers a write-ahead log left
// behind).
QString dump(const QString& path)
{
    sqlite3* db = nullptr;
    QString text;
    if (sqlite3_open_v2(QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READONLY, "unix") != SQLITE_OK) {
        sqlite3_close(db);
        return QStringLiteral("<unopened>");
    }
    QStringList tables;
    sqlite3_stmt* statement = nullptr;
    sqlite3_prepare_v2(db, "SELECT type, name, sql FROM sqlite_master ORDER BY type, name", -1, &statement, nullptr);
    while (sqlite3_step(statement) == SQLITE_ROW) {
        for (int c = 0; c < 3; ++c)
            text += QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(statement, c))) + u'|';
        text += u'\n';
        if (QByteArrayView(reinterpret_cast<const char*>(sqlite3_column_text(statement, 0))) == "table")
            tables << QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(statement, 1)));
    }
    sqlite3_finalize(statement);
    for (const QString& table : tables) {
        const QByteArray sql = "SELECT * FROM \"" + table.toUtf8() + "\" ORDER BY rowid";
        sqlite3_prepare_v2(db, sql.constData(), -1, &statement, nullptr);
        while (sqlite3_step(statement) == SQLITE_ROW) {
            text += table + u':';
            for (int c = 0; c < sqlite3_column_count(statement); ++c)
                text += QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(statement, c))) + u'|';
            text += u'\n';
        }
        sqlite3_finalize(statement);
    }
    sqlite3_close(db);
    return text;
}

QString integrity(DatabaseManager& manager)
{
    auto session = manager.session();
    if (!session)
        return QStringLiteral("no session: ") + session.error().errorDescription();
    auto check = session->prepare(QStringLiteral("PRAGMA integrity_check"));
    if (!check || !check->step().value_or(false))
        return QStringLiteral("integrity_check did not run");
    return check->columnText(0).value_or(QString());
}

QString integrity(const QString& path)
{
    DatabaseManager fresh(path);
    return integrity(fresh);
}

// The old layout a migration starts from: the first two tables, without the
// columns added since, with a flow and its node.
void writeOldLayout(const QString& path)
{
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open_v2(QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE,
                              "unix"),
              SQLITE_OK);
    QByteArray sql =
        "CREATE TABLE workflows (id TEXT PRIMARY KEY, name TEXT NOT NULL,"
        " created_at REAL NOT NULL, updated_at REAL NOT NULL);"
        "CREATE TABLE nodes (id TEXT PRIMARY KEY, workflow_id TEXT NOT NULL, type_id TEXT NOT NULL,"
        " position_x REAL NOT NULL, position_y REAL NOT NULL, config_json TEXT, custom_name TEXT,"
        " FOREIGN KEY (workflow_id) REFERENCES workflows(id) ON DELETE CASCADE);";
    for (int i = 0; i < 40; ++i) {
        sql += QStringLiteral("INSERT INTO workflows VALUES ('A%1-0000-0000-0000-000000000001', 'Old %1', 10.5, 20.25);"
                              "INSERT INTO nodes VALUES ('B%1-0000-0000-0000-000000000001',"
                              " 'A%1-0000-0000-0000-000000000001', 'trigger.manual', 1.5, 2.5, '%2', NULL);")
                   .arg(i, 7, 10, QLatin1Char('0'))
                   .arg(QString(300, u'c'))
                   .toUtf8();
    }
    char* message = nullptr;
    EXPECT_EQ(sqlite3_exec(db, sql.constData(), nullptr, nullptr, &message), SQLITE_OK) << (message ? message : "");
    sqlite3_free(message);
    sqlite3_close(db);
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
}

// One store operation on a database that already holds earlier work.
struct Operation {
    const char* name;
    // Fills a new database file with what was saved before the operation.
    std::function<void(const QString& path)> prepare;
    // Whether the manager is set up before the operation (not for the
    // migration, which is the set-up itself).
    bool setUpFirst;
    std::function<std::expected<void, DatabaseError>(DatabaseManager&)> run;
};

// A database file of its own for one attempt: a copy of the operation's
// prepared file, so each attempt starts from the same bytes.
struct Attempt {
    Attempt(const QString& prepared, bool setUpFirst)
    {
        EXPECT_TRUE(QFile::copy(prepared, path()));
        manager = std::make_unique<DatabaseManager>(path());
        if (setUpFirst) {
            EXPECT_TRUE(manager->setup().has_value());
        }
    }
    QString path() const { return folder.path() + QStringLiteral("/faults.db"); }
    QTemporaryDir folder;
    std::unique_ptr<DatabaseManager> manager;
};

class StoreFaultTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        flowA = makeFlow(QStringLiteral("Saved before"), 6);
        flowB = makeFlow(QStringLiteral("Edited"), 5);
        editedB = flowB;
        editedB.name = QStringLiteral("Edited again");
        editedB.updatedAt = faultsT0.addSecs(2);
        editedB.nodes.remove(editedB.nodes.firstKey());
        for (int i = 0; i < 4; ++i) {
            WorkflowNodeData node = editedB.nodes.first();
            node.id = QUuid::createUuid();
            node.config.insert(QStringLiteral("message"), QString(700, u'z'));
            editedB.nodes.insert(node.id, node);
        }
        finishedRun = makeRun(flowA, ExecutionRunStatus::Completed, 3);
        placeholder = makeRun(flowB, ExecutionRunStatus::Running, 0);
        finalRun = placeholder;
        finalRun.status = ExecutionRunStatus::Failed;
        finalRun.endTime = faultsT0.addSecs(14);
        for (const NodeExecutionRecord& record : makeRun(flowB, ExecutionRunStatus::Failed, 5).nodeResults)
            finalRun.storeRecord(record);
    }

    void saveFlows(DatabaseManager& manager, const QList<WorkflowSnapshot>& flows)
    {
        WorkflowStore store(manager, clock);
        for (const WorkflowSnapshot& flow : flows)
            ASSERT_TRUE(store.save(flow).has_value());
    }
    void saveRuns(DatabaseManager& manager, const QList<ExecutionRun>& runs, const QString& blobs)
    {
        ExecutionStore store(manager, blobs, blobs + QStringLiteral("-spill"));
        for (const ExecutionRun& run : runs)
            ASSERT_TRUE(store.save(run).has_value());
    }

    QList<Operation> operations()
    {
        return {
            {"flow save",
             [this](const QString& path) {
                 DatabaseManager manager(path);
                 saveFlows(manager, {flowA, flowB});
             },
             true,
             [this](DatabaseManager& manager) { return WorkflowStore(manager, clock).save(editedB); }},
            {"run save",
             [this](const QString& path) {
                 DatabaseManager manager(path);
                 saveFlows(manager, {flowA, flowB});
                 saveRuns(manager, {finishedRun, placeholder}, path + QStringLiteral("-blobs"));
             },
             true,
             [this](DatabaseManager& manager) {
                 const QString blobs = manager.path() + QStringLiteral("-blobs");
                 return ExecutionStore(manager, blobs, blobs + QStringLiteral("-spill")).save(finalRun);
             }},
            {"migration", [](const QString& path) { writeOldLayout(path); }, false,
             [](DatabaseManager& manager) { return manager.setup(); }},
        };
    }

    ManualClock clock{faultsT0.addSecs(100)};
    WorkflowSnapshot flowA, flowB, editedB;
    ExecutionRun finishedRun, placeholder, finalRun;
};

TEST_F(StoreFaultTest, EveryFailedWriteOrSyncLeavesASoundFileAndLosesNothing)
{
    FaultyVfs vfs;
    for (const Operation& operation : operations()) {
        SCOPED_TRACE(operation.name);
        QTemporaryDir templateFolder;
        const QString prepared = templateFolder.path() + QStringLiteral("/prepared.db");
        operation.prepare(prepared);
        // What the file holds before and after the operation, and how many
        // writes and syncs it makes when nothing fails.
        const QString before = dump(prepared);
        QString after;
        int writes = 0, syncs = 0;
        {
            Attempt clean(prepared, operation.setUpFirst);
            vfs.countOnly();
            ASSERT_TRUE(operation.run(*clean.manager).has_value());
            writes = vfs.writes();
            syncs = vfs.syncs();
            vfs.disarm();
            clean.manager.reset();
            after = dump(clean.path());
        }
        ASSERT_GT(writes, 0);
        ASSERT_NE(before, after);

        struct Fault {
            FaultyVfs::Call call;
            int count;
            const char* word;
        };
        int reported = 0;
        for (const Fault& fault : {Fault{FaultyVfs::Call::write, writes, "write"},
                                   Fault{FaultyVfs::Call::sync, syncs, "sync"}}) {
            for (int n = 1; n <= fault.count; ++n) {
                SCOPED_TRACE(QStringLiteral("%1 %2 of %3 fails")
                                 .arg(QLatin1String(fault.word))
                                 .arg(n)
                                 .arg(fault.count)
                                 .toStdString());
                Attempt attempt(prepared, operation.setUpFirst);
                vfs.failAt(fault.call, n);
                const auto result = operation.run(*attempt.manager);
                const bool faulted = vfs.faulted();
                vfs.disarm();
                EXPECT_TRUE(faulted) << "the operation made fewer calls than when nothing failed";

                // A reported failure changed nothing; a success is whole.
                EXPECT_EQ(dump(attempt.path()), result ? after : before);
                reported += result ? 0 : 1;
                // (After a failed migration this session sets the file up again.)
                EXPECT_EQ(integrity(*attempt.manager), QStringLiteral("ok"));
                // The same operation succeeds once the disk is well again,
                // and a restart finds a sound file holding all of it.
                const auto retried = operation.run(*attempt.manager);
                EXPECT_TRUE(retried.has_value()) << retried.error().errorDescription().toStdString();
                attempt.manager.reset();
                EXPECT_EQ(integrity(attempt.path()), QStringLiteral("ok"));
                EXPECT_EQ(dump(attempt.path()), after);
            }
        }
        EXPECT_EQ(reported, writes + syncs) << "every failed write or sync is reported";
    }
}

} // namespace
