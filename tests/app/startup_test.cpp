#include "app/appservices.h"
#include "app/executorregistration.h"
#include "app/startupregistration.h"
#include "catalog/nodetyperegistry.h"
#include "engine/nodeexecutorregistry.h"
#include "nodes/system/userinputexecutor.h"
#include "platform/appdatadirectory.h"
#include "platform/colorschemeprovider.h"
#include "platform/timeoutscheduling.h"
#include "store/databasemanager.h"
#include "store/databasesession.h"
#include "support/privatebus.h"
#include "triggers/triggercoordinator.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStringList>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <memory>

#include <iostream>

namespace {

mode_t permissionsOf(const QString& path)
{
    struct stat info {};
    EXPECT_EQ(::stat(QFile::encodeName(path).constData(), &info), 0) << path.toStdString();
    return info.st_mode & 0777;
}

int columnCount(DatabaseSession& session, const QString& table)
{
    auto statement = session.prepare(QStringLiteral("PRAGMA table_info(%1)").arg(table));
    EXPECT_TRUE(statement.has_value());
    int columns = 0;
    while (statement && statement->step().value_or(false))
        ++columns;
    return columns;
}

// Lists the catalogue's action types that still run as pass-through because
// their executor has not been built into the application's registry, so the
// gap stays visible in every test run. Each executor library that lands takes
// its types off this list.
TEST(StartUp, CatalogueTypesStillWithoutAnExecutor)
{
    registerApplicationRegistries(NodeExecutorRegistry::shared(), true, nullptr);
    QStringList missing;
    for (const NodeTypeDefinition& definition : NodeTypeRegistry::shared().allDefinitions()) {
        if (definition.category == NodeCategory::Trigger || definition.category == NodeCategory::Emitter
            || definition.id == QLatin1String("note"))
            continue; // these pass their payload on by design
        if (!NodeExecutorRegistry::shared().hasOwnExecutor(definition.id))
            missing << definition.id;
    }
    missing.sort();
    std::cout << "[ executors ] " << missing.size() << " catalogue types without an executor yet: "
              << missing.join(", ").toStdString() << std::endl;
    RecordProperty("typesWithoutExecutor", missing.join(' ').toStdString());
    EXPECT_FALSE(missing.contains("action.breakpoint"));
    for (const char* logging : { "action.log_to_file", "utility.log_viewer", "utility.file_log_viewer",
                                 "utility.time_series_viewer" })
        EXPECT_FALSE(missing.contains(logging)) << logging;
    EXPECT_FALSE(missing.contains("ai.agent"));
    EXPECT_FALSE(missing.contains("action.run_ferrowisp"));
    EXPECT_FALSE(missing.contains("ai.prompt"));
    EXPECT_TRUE(NodeExecutorRegistry::shared().executor(NodeExecutorRegistry::passthroughKey));
}

TEST(StartUp, RegistersOnlyOnce)
{
    registerApplicationRegistries(NodeExecutorRegistry::shared(), true, nullptr);
    const QStringList executors = NodeExecutorRegistry::shared().registeredTypeIDs();
    const auto types = NodeTypeRegistry::shared().allDefinitions().size();
    registerApplicationRegistries(NodeExecutorRegistry::shared(), true, nullptr);
    EXPECT_EQ(NodeExecutorRegistry::shared().registeredTypeIDs(), executors);
    EXPECT_EQ(NodeTypeRegistry::shared().allDefinitions().size(), types);
    EXPECT_GT(types, 0);
}


// A data folder the application did not make (an older version, a copy, a
// restore) is made private at start, with everything of ours in it, and the
// application says so; a data folder it cannot use stops it with a message
// that names the folder, never falling back to a shared place.
TEST(StartUp, ApplicationMakesAnExistingDataFolderPrivateOrRefusesToStart)
{
    const QString executable = QCoreApplication::applicationDirPath() + "/../src/ferrowisps";
    ASSERT_TRUE(QFileInfo(executable).isExecutable()) << executable.toStdString();
    QTemporaryDir home;
    const QString temporary = home.path() + "/tmp";
    ASSERT_TRUE(QDir().mkpath(temporary));
    // The application runs without the test flag, so everything it could
    // reach of the user's is the test's own: configuration, cache and the
    // session bus (a real instance of the user's is never reached or
    // confused with this one).
    PrivateBus bus;
    ASSERT_FALSE(bus.address().isEmpty()) << "dbus-daemon is needed";
    const auto start = [&](const QString& dataHome) {
        auto process = std::make_unique<QProcess>();
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.remove("FERROWISPS_TEST");
        environment.insert("XDG_DATA_HOME", dataHome);
        environment.insert("XDG_CONFIG_HOME", home.path() + "/config");
        environment.insert("XDG_CACHE_HOME", home.path() + "/cache");
        environment.insert("DBUS_SESSION_BUS_ADDRESS", bus.address());
        environment.insert("TMPDIR", temporary);
        environment.insert("FERROWISPS_TEST_QUIT_LIMIT_MS", "20000");  // only a hung quit is ended
        process->setProcessEnvironment(environment);
        process->start(executable, {});
        // The application keeps running once it is up: wait until its database
        // is open (or it has stopped by itself), then end it as a session would.
        const QString wal = dataHome + "/" + appDataFolderName() + "/ferrowisps.db-wal";
        for (int i = 0; i < 600 && process->state() != QProcess::NotRunning && !QFile::exists(wal); ++i)
            process->waitForFinished(50);
        if (process->state() != QProcess::NotRunning)
            ::kill(static_cast<pid_t>(process->processId()), SIGTERM);
        EXPECT_TRUE(process->state() == QProcess::NotRunning || process->waitForFinished(30000));
        return process;
    };

    const QString folder = home.path() + "/data/" + appDataFolderName();
    const QString database = folder + "/ferrowisps.db";
    const QString blobs = folder + "/execution-blobs";
    const QString blobFile = blobs + "/run/value.blob";
    ASSERT_TRUE(QDir().mkpath(blobs + "/run"));
    {
        DatabaseManager earlier(database);
        ASSERT_TRUE(earlier.setup().has_value());
    }
    QFile(blobFile).open(QIODevice::WriteOnly);
    QFile(folder + "/credentials").open(QIODevice::WriteOnly);
    for (const QString& path : {folder, blobs, blobs + "/run"})
        ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), 0755), 0);
    for (const QString& path : {database, blobFile, folder + "/credentials"})
        ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), 0644), 0);

    auto process = start(home.path() + "/data");
    const QString errors = QString::fromUtf8(process->readAllStandardError());
    EXPECT_EQ(process->exitCode(), 0) << errors.toStdString();
    EXPECT_TRUE(errors.contains("made it private")) << errors.toStdString();
    struct Case { QString path; mode_t mode; };
    for (const Case& c : {Case{folder, 0700}, Case{blobs, 0700}, Case{blobs + "/run", 0700}, Case{database, 0600},
                          Case{database + "-wal", 0600}, Case{database + "-shm", 0600}, Case{blobFile, 0600},
                          Case{folder + "/credentials", 0600}}) {
        EXPECT_EQ(permissionsOf(c.path), c.mode) << c.path.toStdString();
    }

    // A data home below a regular file cannot be made: the application stops
    // and names the folder instead of keeping its data in the temporary folder.
    QFile(home.path() + "/blocker").open(QIODevice::WriteOnly);
    process = start(home.path() + "/blocker/data");
    EXPECT_EQ(process->exitCode(), 1);
    const QString refusal = QString::fromUtf8(process->readAllStandardError());
    EXPECT_TRUE(refusal.contains("cannot start")) << refusal.toStdString();
    EXPECT_TRUE(refusal.contains(home.path() + "/blocker/data/" + appDataFolderName())) << refusal.toStdString();
    // Only the toolkit's own runtime folder (made when no XDG_RUNTIME_DIR is set) may appear there.
    QStringList leftInTemporary = QDir(temporary).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    leftInTemporary.removeIf([](const QString& name) { return name.startsWith(QLatin1String("runtime-")); });
    EXPECT_TRUE(leftInTemporary.isEmpty()) << leftInTemporary.join(", ").toStdString();

    // A data folder that belongs to someone else is never used (only a
    // superuser can make one to show it).
    if (::geteuid() == 0) {
        const QString foreign = home.path() + "/foreign/" + appDataFolderName();
        ASSERT_TRUE(QDir().mkpath(foreign));
        ASSERT_EQ(::chown(QFile::encodeName(foreign).constData(), 65534, 65534), 0);
        process = start(home.path() + "/foreign");
        EXPECT_EQ(process->exitCode(), 1);
        const QString message = QString::fromUtf8(process->readAllStandardError());
        EXPECT_TRUE(message.contains("belongs to another user")) << message.toStdString();
        EXPECT_FALSE(QFileInfo::exists(foreign + "/ferrowisps.db"));
    }
}

} // namespace

// Switching a flow off makes the user input nodes forget their remembered answers.
TEST(StartUp, DisarmingForgetsTheUserInputAnswers)
{
    registerApplicationRegistries(NodeExecutorRegistry::shared(), true, nullptr);
    FixedColorSchemeProvider colorScheme;
    AppServices services(AppServices::Options{
        .testRun = true, .scheduler = std::make_unique<QtTimeoutScheduler>(), .colorScheme = colorScheme});
    armFlowsOnLaunch(services.coordinator());
    const auto& reset = services.coordinator().answerCacheReset;
    ASSERT_TRUE(reset);
    const auto* target = reset.target<void (*)()>();
    ASSERT_NE(target, nullptr);
    EXPECT_TRUE(*target == &UserInputExecutor::resetAnswerCaches);
}
