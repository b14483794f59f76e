// A second (and third) process for the store tests: each command does one
// kind of store work on files the test names, so a test can run it in several
// processes at once and check what is left afterwards.
//
//   credentials <file> <prefix> <count>
//       writes the secrets <prefix>0 … <prefix><count-1> into the owner-only
//       secrets file; prints the number of writes that reported failure.
//   open-databases <folder> <rounds> <gate file>
//       for each round, waits for a line on standard input, prints "ready",
//       waits until the test lets go of its lock on the gate file (so every
//       worker starts at the same moment), then sets up a fresh database
//       <folder>/round-<n>.db and runs a first query; prints "<n> ok" or
//       "<n> failed: <reason>".
//   hold-migration <database>
//       makes the tables of a new database file the way a first process
//       setting it up does, then starts adding the first new column and holds
//       that write transaction open: prints "holding", waits for a line on
//       standard input, commits and prints "committed".
//   save-runs <database> <blob root> <count>
//       saves <count> runs, each with one value large enough to be spilled
//       into a blob file; prints "saved".
//   sweep <database> <blob root> <stop file>
//       prints "ready" after its first clean-up of orphaned runs, then cleans
//       up again and again until the stop file exists; prints "swept".

#include "engine/executionrun.h"
#include "store/databasemanager.h"
#include "store/executionstore.h"
#include "store/ownersecretfile.h"

#include <QCoreApplication>
#include <QFile>
#include <QDateTime>
#include <QFileInfo>
#include <QStringList>
#include <QTextStream>
#include <QUuid>

#include <sqlite3.h>

#include <cstdio>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>
#include <iostream>
#include <string>

namespace {

QTextStream& out()
{
    static QTextStream stream(stdout);
    return stream;
}

int credentials(const QStringList& args)
{
    OwnerOnlySecretFile file(args.value(0));
    const QString prefix = args.value(1);
    const int count = args.value(2).toInt();
    int failures = 0;
    for (int i = 0; i < count; ++i) {
        if (!file.write(prefix + QString::number(i), QStringLiteral("secret-%1-%2").arg(prefix).arg(i)))
            ++failures;
    }
    out() << failures << Qt::endl;
    return 0;
}

int openDatabases(const QStringList& args)
{
    const QString folder = args.value(0);
    const int rounds = args.value(1).toInt();
    const int gate = ::open(QFile::encodeName(args.value(2)).constData(), O_RDONLY | O_CLOEXEC);
    if (gate < 0)
        return 1;
    std::string line;
    for (int round = 0; round < rounds; ++round) {
        if (!std::getline(std::cin, line))
            return 1;
        out() << "ready" << Qt::endl;
        ::flock(gate, LOCK_SH);
        ::flock(gate, LOCK_UN);
        DatabaseManager manager(QStringLiteral("%1/round-%2.db").arg(folder).arg(round));
        auto session = manager.session();
        std::expected<void, DatabaseError> done = session ? session->run(QStringLiteral("SELECT count(*) FROM workflows"))
                                                          : std::unexpected(session.error());
        if (done)
            out() << round << " ok" << Qt::endl;
        else
            out() << round << " failed: " << done.error().errorDescription() << Qt::endl;
    }
    return 0;
}

int holdMigration(const QStringList& args)
{
    sqlite3* db = nullptr;
    if (sqlite3_open(QFile::encodeName(args.value(0)).constData(), &db) != SQLITE_OK)
        return 1;
    sqlite3_busy_timeout(db, 60000);
    const auto run = [&](const char* sql) {
        char* message = nullptr;
        if (sqlite3_exec(db, sql, nullptr, nullptr, &message) == SQLITE_OK)
            return true;
        out() << "failed: " << message << Qt::endl;
        sqlite3_free(message);
        return false;
    };
    const bool held = run("PRAGMA journal_mode=WAL")
        && run("CREATE TABLE workflows (id TEXT PRIMARY KEY, name TEXT NOT NULL, created_at REAL NOT NULL, "
               "updated_at REAL NOT NULL);"
               "CREATE TABLE nodes (id TEXT PRIMARY KEY, workflow_id TEXT NOT NULL, type_id TEXT NOT NULL, "
               "position_x REAL NOT NULL, position_y REAL NOT NULL, config_json TEXT, custom_name TEXT);"
               "CREATE TABLE connections (id TEXT PRIMARY KEY, workflow_id TEXT NOT NULL, "
               "source_node_id TEXT NOT NULL, source_port_id TEXT NOT NULL, target_node_id TEXT NOT NULL, "
               "target_port_id TEXT NOT NULL);"
               "CREATE TABLE executions (id TEXT PRIMARY KEY, workflow_id TEXT NOT NULL, start_time REAL NOT NULL, "
               "end_time REAL, status TEXT NOT NULL, results_json TEXT);"
               "CREATE TABLE flow_folders (id TEXT PRIMARY KEY, name TEXT NOT NULL, "
               "color_hex TEXT NOT NULL DEFAULT '#4B9DFF', sort_order INTEGER NOT NULL DEFAULT 0, "
               "created_at REAL NOT NULL, updated_at REAL NOT NULL)")
        && run("BEGIN IMMEDIATE")
        && run("ALTER TABLE workflows ADD COLUMN is_enabled INTEGER NOT NULL DEFAULT 0");
    if (!held)
        return 1;
    out() << "holding" << Qt::endl;
    std::string line;
    std::getline(std::cin, line);
    if (!run("COMMIT"))
        return 1;
    out() << "committed" << Qt::endl;
    sqlite3_close(db);
    return 0;
}

ExecutionRun runWithBlob()
{
    const QDateTime start = QDateTime::currentDateTimeUtc();
    ExecutionRun run = ExecutionRun::started(QUuid::createUuid(), start);
    auto record = NodeExecutionRecord::started(QUuid::createUuid(), QStringLiteral("Big"),
                                               QStringLiteral("action.example"), start);
    record.status = NodeExecutionStatus::success();
    record.endTime = start;
    record.outputPayload = Payload{{QStringLiteral("big"), PayloadValue::string(QString(70000, QLatin1Char('x')))}};
    run.storeRecord(record);
    run.status = ExecutionRunStatus::Completed;
    run.endTime = start;
    return run;
}

int saveRuns(const QStringList& args)
{
    DatabaseManager manager(args.value(0));
    ExecutionStore store(manager, args.value(1));
    const int count = args.value(2).toInt();
    for (int i = 0; i < count; ++i) {
        if (auto saved = store.save(runWithBlob()); !saved) {
            out() << "failed: " << saved.error().errorDescription() << Qt::endl;
            return 1;
        }
    }
    out() << "saved" << Qt::endl;
    return 0;
}

int sweep(const QStringList& args)
{
    DatabaseManager manager(args.value(0));
    ExecutionStore store(manager, args.value(1));
    const QString stopFile = args.value(2);
    bool announced = false;
    do {
        if (auto swept = store.deleteOrphanedRuns(); !swept) {
            out() << "failed: " << swept.error().errorDescription() << Qt::endl;
            return 1;
        }
        if (!announced) {
            out() << "ready" << Qt::endl;
            announced = true;
        }
    } while (!QFileInfo::exists(stopFile));
    out() << "swept" << Qt::endl;
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    const QString command = args.isEmpty() ? QString() : args.takeFirst();
    if (command == QLatin1String("credentials") && args.size() == 3)
        return credentials(args);
    if (command == QLatin1String("open-databases") && args.size() == 3)
        return openDatabases(args);
    if (command == QLatin1String("hold-migration") && args.size() == 1)
        return holdMigration(args);
    if (command == QLatin1String("save-runs") && args.size() == 3)
        return saveRuns(args);
    if (command == QLatin1String("sweep") && args.size() == 3)
        return sweep(args);
    std::fprintf(stderr, "usage: store_worker credentials|open-databases|hold-migration|save-runs|sweep …\n");
    return 2;
}
