// The store shared by several processes at once (two windows of the
// application, a second instance started by a file manager, a command-line
// run): each test starts the store worker two or more times on the same files
// and checks that nothing is lost.

#include "model/uuidtext.h"
#include "store/databasemanager.h"
#include "store/executionstore.h"
#include "store/ownersecretfile.h"
#include "support/filemode.h"

#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace {

constexpr int kProcessWaitMs = 120000;

// One running store worker.
class Worker {
public:
    explicit Worker(const QStringList& arguments)
    {
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_process.start(QStringLiteral(FERROWISPS_STORE_WORKER), arguments);
        EXPECT_TRUE(m_process.waitForStarted(kProcessWaitMs)) << m_process.errorString().toStdString();
    }

    // The next line the worker prints, without its line break.
    QString readLine()
    {
        while (!m_process.canReadLine()) {
            if (!m_process.waitForReadyRead(kProcessWaitMs))
                return QStringLiteral("<no line: %1>").arg(m_process.errorString());
        }
        return QString::fromUtf8(m_process.readLine()).trimmed();
    }

    void send(const QByteArray& line) { m_process.write(line + '\n'); }

    // Waits for the end; true when the worker ended normally with exit code 0.
    bool finish()
    {
        m_process.closeWriteChannel();
        if (!m_process.waitForFinished(kProcessWaitMs))
            return false;
        return m_process.exitStatus() == QProcess::NormalExit && m_process.exitCode() == 0;
    }

private:
    QProcess m_process;
};

// While it is registered, every SQLite connection opened in this process
// reports when it starts waiting for a lock another connection holds (its busy
// handler sleeps through the file system layer), so a test can let the other
// process go on exactly when this one waits, without guessing at timings.
class LockWaitWatch {
public:
    LockWaitWatch()
    {
        s_instance = this;
        m_vfs = *sqlite3_vfs_find(nullptr);
        m_original = m_vfs.xSleep;
        m_vfs.zName = "lock-wait-watch";
        m_vfs.pNext = nullptr;
        m_vfs.xSleep = &LockWaitWatch::sleep;
        EXPECT_EQ(sqlite3_vfs_register(&m_vfs, 1), SQLITE_OK);
    }
    ~LockWaitWatch()
    {
        sqlite3_vfs_unregister(&m_vfs);
        s_instance = nullptr;
    }

    // True once a connection has waited for a lock (false after a minute
    // without one, so a broken test ends).
    bool waitForLockWait()
    {
        std::unique_lock lock(m_mutex);
        return m_changed.wait_for(lock, std::chrono::minutes(1), [&] { return m_waited; });
    }

private:
    static int sleep(sqlite3_vfs* vfs, int microseconds)
    {
        LockWaitWatch* self = s_instance;
        {
            std::lock_guard lock(self->m_mutex);
            self->m_waited = true;
        }
        self->m_changed.notify_all();
        return self->m_original(vfs, microseconds);
    }

    static inline LockWaitWatch* s_instance = nullptr;
    sqlite3_vfs m_vfs {};
    int (*m_original)(sqlite3_vfs*, int) = nullptr;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_waited = false;
};

TEST(StoreProcesses, SecretsWrittenByThreeProcessesAtOnceAreAllKept)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Ferrowisps/credentials"));
    const QStringList prefixes = {QStringLiteral("a-"), QStringLiteral("b-"), QStringLiteral("c-")};
    constexpr int kCount = 120;

    std::vector<std::unique_ptr<Worker>> workers;
    for (const QString& prefix : prefixes)
        workers.push_back(std::make_unique<Worker>(QStringList{"credentials", path, prefix, QString::number(kCount)}));
    for (auto& worker : workers) {
        EXPECT_EQ(worker->readLine(), QStringLiteral("0")) << "every write reported success";
        EXPECT_TRUE(worker->finish());
    }

    const OwnerOnlySecretFile file(path);
    int missing = 0;
    for (const QString& prefix : prefixes) {
        for (int i = 0; i < kCount; ++i) {
            if (file.read(prefix + QString::number(i)) != QStringLiteral("secret-%1-%2").arg(prefix).arg(i))
                ++missing;
        }
    }
    EXPECT_EQ(missing, 0) << "of " << prefixes.size() * kCount << " secrets";
    EXPECT_EQ(modeOf(path), 0600);
    EXPECT_EQ(modeOf(path + QStringLiteral(".lock")), 0600);
}

TEST(StoreProcesses, ProcessesSettingUpTheSameNewDatabaseAtOnceAllSucceed)
{
    QTemporaryDir dir;
    // Enough rounds that a lock refused at once (not waited for) shows up.
    constexpr int kRounds = 100;
    constexpr int kProcesses = 8;
    // Every worker waits on this lock, so all of them start setting the file
    // up at the same moment once the test lets go of it.
    const QString gatePath = dir.filePath(QStringLiteral("gate"));
    const int gate = ::open(QFile::encodeName(gatePath).constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_GE(gate, 0);
    const QStringList arguments{"open-databases", dir.path(), QString::number(kRounds), gatePath};
    std::vector<std::unique_ptr<Worker>> workers;
    for (int i = 0; i < kProcesses; ++i)
        workers.push_back(std::make_unique<Worker>(arguments));
    int failures = 0;
    for (int round = 0; round < kRounds; ++round) {
        ASSERT_EQ(::flock(gate, LOCK_EX), 0);
        for (auto& worker : workers)
            worker->send("go");
        for (auto& worker : workers)
            ASSERT_EQ(worker->readLine(), QStringLiteral("ready"));
        ::flock(gate, LOCK_UN);
        const QString expected = QStringLiteral("%1 ok").arg(round);
        for (auto& worker : workers) {
            const QString line = worker->readLine();
            if (line != expected) {
                ++failures;
                ADD_FAILURE() << line.toStdString();
            }
        }
    }
    ::close(gate);
    for (auto& worker : workers)
        EXPECT_TRUE(worker->finish());
    EXPECT_EQ(failures, 0);

    // Each file holds the whole schema once.
    DatabaseManager manager(dir.filePath(QStringLiteral("round-0.db")));
    auto session = manager.session();
    ASSERT_TRUE(session.has_value());
    auto columns = session->prepare(QStringLiteral("SELECT count(*) FROM pragma_table_info('workflows')"));
    ASSERT_TRUE(columns.has_value());
    ASSERT_TRUE(columns->step().value_or(false));
    EXPECT_EQ(columns->columnInt64(0), 13);
}

// Another process has made the tables of a new file and is adding the new
// columns when this one sets the same file up: this one waits for it, then
// finds the columns it added and adds only the rest.
TEST(StoreProcesses, SettingUpAFileAnotherProcessIsMigratingWaitsAndFindsTheWorkDone)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("new.db"));
    Worker other({"hold-migration", path});
    ASSERT_EQ(other.readLine(), QStringLiteral("holding"));

    std::expected<void, DatabaseError> result;
    {
        LockWaitWatch watch;
        DatabaseManager manager(path);
        std::thread setup([&] { result = manager.setup(); });
        const bool waited = watch.waitForLockWait();
        EXPECT_TRUE(waited) << "the set-up never waited for the other process";
        other.send("commit");
        EXPECT_EQ(other.readLine(), QStringLiteral("committed"));
        setup.join();
    }
    EXPECT_TRUE(other.finish());
    ASSERT_TRUE(result.has_value()) << result.error().errorDescription().toStdString();

    DatabaseManager manager(path);
    auto session = manager.session();
    ASSERT_TRUE(session.has_value());
    auto columns = session->prepare(QStringLiteral("SELECT group_concat(name, ' ') FROM pragma_table_info('workflows')"));
    ASSERT_TRUE(columns.has_value());
    ASSERT_TRUE(columns->step().value_or(false));
    EXPECT_EQ(columns->columnText(0), QStringLiteral("id name created_at updated_at is_enabled is_favorite folder_id "
                                                     "allow_agent_runs result_node_id is_locked revision saved_by saved_edits"));
}

TEST(StoreProcesses, OrphanCleanUpInAnotherProcessNeverTakesTheFilesOfFreshRuns)
{
    QTemporaryDir dir;
    const QString database = dir.filePath(QStringLiteral("history.db"));
    const QString blobRoot = dir.filePath(QStringLiteral("execution-blobs"));
    const QString stopFile = dir.filePath(QStringLiteral("stop"));
    constexpr int kRuns = 120;
    {
        DatabaseManager manager(database);
        ASSERT_TRUE(manager.setup().has_value());
    }

    Worker sweeper({"sweep", database, blobRoot, stopFile});
    ASSERT_EQ(sweeper.readLine(), QStringLiteral("ready"));
    Worker saver({"save-runs", database, blobRoot, QString::number(kRuns)});
    EXPECT_EQ(saver.readLine(), QStringLiteral("saved"));
    EXPECT_TRUE(saver.finish());
    QFile(stopFile).open(QIODevice::WriteOnly);
    EXPECT_EQ(sweeper.readLine(), QStringLiteral("swept"));
    EXPECT_TRUE(sweeper.finish());

    DatabaseManager manager(database);
    ExecutionStore store(manager, blobRoot);
    const auto runs = store.recentRuns(10 * kRuns);
    ASSERT_TRUE(runs.has_value());
    ASSERT_EQ(runs->size(), kRuns);
    int lost = 0;
    for (const ExecutionRunSummary& summary : *runs) {
        const auto stored = store.run(summary.id);
        ASSERT_TRUE(stored.has_value() && stored->has_value());
        const ExecutionRun loaded = store.loadBlobs(ExecutionStore::makeRun(**stored));
        ASSERT_EQ(loaded.nodeResults.size(), 1);
        const auto& output = loaded.nodeResults.begin()->outputPayload;
        if (!output || output->data.value(QStringLiteral("big")).type() != PayloadValue::Type::String)
            ++lost;
    }
    EXPECT_EQ(lost, 0) << "runs whose blob files were removed under them";
}

} // namespace
