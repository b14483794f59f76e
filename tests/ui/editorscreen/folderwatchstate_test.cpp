#include "editorfixture.h"

#include "catalog/nodetypeids.h"
#include "triggers/filewatchertrigger.h"
#include "triggers/filewatchhub.h"

#include <QCoreApplication>
#include <QDir>
#include <QTemporaryDir>

// A folder watcher that cannot watch is a state, as a webhook waiting for its
// port is: the library does not count the flow as watching, an editor opened
// meanwhile shows why on the node and in its message, and both go once the
// folder is there and watched.
TEST_F(EditorFixture, AFolderWatcherThatCannotWatchShowsItUntilItWatches)
{
    QTemporaryDir root;
    const QString folder = root.path() + QStringLiteral("/inbox");
    CoordinatorLibraryArming watching(coordinator, {}, &services.fileWatches());
    Workflow* flow = addFlow(QStringLiteral("Inbox"), {NodeTypeID::triggerDirectoryChanged});
    const WorkflowNodePtr watcher = flow->nodes().first();
    watcher->setConfigValue(QStringLiteral("watchPath"), AnyCodable(folder));
    ASSERT_EQ(libraryArming.arm(*flow), LibraryArming::ArmOutcome::Armed);
    QCoreApplication::sendPostedEvents();
    EXPECT_FALSE(watching.canWatch(*flow));

    const QString text = QStringLiteral("The watched folder does not exist: ") + folder;
    router.open(flow);
    EditorPresenter& presenter = open(flow);
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(presenter.workflowVM().lastError(), u'[' + watcher->displayName(flow->types()) + QStringLiteral("] ") + text);
    EXPECT_EQ(watcher->executionStatus().text(), text);

    ASSERT_TRUE(QDir().mkpath(folder));
    scheduler.advance(FileWatcherTrigger::retryInterval);
    QCoreApplication::sendPostedEvents();
    EXPECT_TRUE(watching.canWatch(*flow));
    EXPECT_EQ(presenter.workflowVM().lastError(), std::nullopt) << "cleared once the folder is watched";
    EXPECT_TRUE(watcher->executionStatus().is(NodeExecutionStatus::Kind::idle));
    presenter.setArmed(false);
}
