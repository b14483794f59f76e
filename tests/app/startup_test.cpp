#include "app/executorregistration.h"
#include "catalog/nodetyperegistry.h"
#include "engine/nodeexecutorregistry.h"
#include "platform/appdatadirectory.h"
#include "store/databasemanager.h"
#include "store/databasesession.h"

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
    registerApplicationRegistries();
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
    EXPECT_TRUE(NodeExecutorRegistry::shared().executor(NodeExecutorRegistry::passthroughKey));
}

TEST(StartUp, RegistersOnlyOnce)
{
    registerApplicationRegistries();
    const QStringList executors = NodeExecutorRegistry::shared().registeredTypeIDs();
    const auto types = NodeTypeRegistry::shared().allDefinitions().size();
    registerApplicationRegistries();
    EXPECT_EQ(NodeExecutorRegistry::shared().registeredTypeIDs(), executors);
    EXPECT_EQ(NodeTypeRegistry::shared().allDefinitions().size(), types);
    EXPECT_GT(types, 0);
}

// The application itself sets its database up at start and says where.
TEST(StartUp, ApplicationPreparesItsDatabaseInTheDataFolder)
{
    const QString executable = QCoreApplication::applicationDirPath() + "/../src/ferrowisps";
    ASSERT_TRUE(QFileInfo(executable).isExecutable()) << executable.toStdString();
    QTemporaryDir home;

    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove("FERROWISPS_TEST");
    environment.insert("XDG_DATA_HOME", home.path() + "/data");
    process.setProcessEnvironment(environment);
    process.start(executable, {});
    ASSERT_TRUE(process.waitForFinished(30000));
    EXPECT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();

    const QString folder = home.path() + "/data/" + appDataFolderName();
    const QString file = folder + "/ferrowisps.db";
    EXPECT_TRUE(QString::fromUtf8(process.readAllStandardOutput()).contains("Database ready: " + file));
    EXPECT_EQ(permissionsOf(folder), mode_t(0700));
    EXPECT_EQ(permissionsOf(file), mode_t(0600));
    DatabaseManager manager(file);
    auto session = manager.session();
    ASSERT_TRUE(session.has_value());
    EXPECT_EQ(columnCount(*session, "workflows"), 10);

    // Under the test flag the same executable works in a throw-away folder of
    // its own, gone when it exits.
    environment.insert("FERROWISPS_TEST", "1");
    process.setProcessEnvironment(environment);
    process.start(executable, {});
    ASSERT_TRUE(process.waitForFinished(30000));
    const QString output = QString::fromUtf8(process.readAllStandardOutput());
    const qsizetype at = output.indexOf("Database ready: ");
    ASSERT_GE(at, 0) << output.toStdString();
    const QString testFile = output.mid(at + 16).trimmed();
    EXPECT_TRUE(testFile.startsWith(QDir::tempPath() + "/ferrowisps-test-")) << testFile.toStdString();
    EXPECT_FALSE(QFileInfo::exists(QFileInfo(testFile).absolutePath()));

    // A test process that cannot make its folder stops instead of falling back
    // to a shared place.
    environment.insert("TMPDIR", home.path() + "/missing/tmp");
    process.setProcessEnvironment(environment);
    process.start(executable, {});
    ASSERT_TRUE(process.waitForFinished(30000));
    EXPECT_FALSE(process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0);
    EXPECT_TRUE(QString::fromUtf8(process.readAllStandardError()).contains("Cannot create the test data folder"));
    EXPECT_FALSE(QFileInfo::exists(home.path() + "/missing"));
}

} // namespace
