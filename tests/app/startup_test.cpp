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


} // namespace
