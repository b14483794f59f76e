// Auto-save against a real database: a burst of edits gives one write after
// the pause, a failing write is retried a bounded number of times, and a
// pending save is not lost when the editor closes.

#include "store/autosavemanager.h"

#include "model/flowfolder.h"
#include "store/workflowstore.h"
#include "support/manualtimeoutscheduler.h"
#include "support/temporarydatabase.h"

#include <gtest/gtest.h>

namespace {

class AutoSaveManagerTest : public ::testing::Test {
protected:
    // The stored name of the flow, or none when it has not been written.
    std::optional<QString> storedName(const QUuid& id)
    {
        auto stored = m_store.workflow(id);
        EXPECT_TRUE(stored.has_value());
        if (!stored || !*stored)
            return std::nullopt;
        return (*stored)->name();
    }

    // Moves time on and lets every write it started finish.
    void advance(AutoSaveManager& manager, double seconds)
    {
        m_scheduler.advance(seconds);
        manager.waitForWrites();
    }

    TemporaryDatabase m_database;
    WorkflowStore m_store{m_database.manager()};
    ManualTimeoutScheduler m_scheduler;
    Workflow m_flow{QUuid::createUuid(), QStringLiteral("edit 0")};
};

TEST_F(AutoSaveManagerTest, TenQuickEditsGiveOneSaveOfTheLatestStateHalfASecondAfterTheLast)
{
    AutoSaveManager manager(m_scheduler, m_database.manager());
    for (int edit = 1; edit <= 10; ++edit) {
        m_flow.setName(QStringLiteral("edit %1").arg(edit));
        manager.scheduleSave(m_flow);
        advance(manager, 0.1);
        ASSERT_EQ(storedName(m_flow.id()), std::nullopt) << "written before the pause ended, edit " << edit;
    }
    m_flow.addNode(QStringLiteral("utility.log"), {});  // after the last request, before the pause ends
    advance(manager, 0.35);
    EXPECT_EQ(storedName(m_flow.id()), std::nullopt);
    advance(manager, 0.05);
    EXPECT_EQ(storedName(m_flow.id()), QStringLiteral("edit 10"));
    EXPECT_EQ(m_store.workflow(m_flow.id()).value()->nodes().size(), 1);
    EXPECT_FALSE(manager.hasPendingSave());
}

TEST_F(AutoSaveManagerTest, AFailedSaveIsRetriedUntilItSucceeds)
{
    // The flow names a folder that does not exist yet, so the database refuses it.
    const QUuid folderID = QUuid::createUuid();
    m_flow.setFolderID(folderID);
    AutoSaveManager manager(m_scheduler, m_database.manager());
    manager.scheduleSave(m_flow);
    advance(manager, AutoSaveManager::debounceInterval);
    EXPECT_EQ(storedName(m_flow.id()), std::nullopt);
    EXPECT_TRUE(manager.hasPendingSave()) << "a retry is scheduled";

    advance(manager, AutoSaveManager::retryDelay(1));  // still failing
    EXPECT_TRUE(manager.hasPendingSave());

    ASSERT_TRUE(m_store.saveFolder(FlowFolder(folderID, QStringLiteral("Work"), QStringLiteral("#336699"), 0, QDateTime::currentDateTimeUtc(), QDateTime::currentDateTimeUtc())));
    m_flow.setName(QStringLiteral("fixed"));
    advance(manager, AutoSaveManager::retryDelay(2));
    EXPECT_EQ(storedName(m_flow.id()), QStringLiteral("fixed")) << "the retry writes the flow as it is then";
    EXPECT_FALSE(manager.hasPendingSave());
}

TEST_F(AutoSaveManagerTest, RetriesAreBoundedAndTheNextEditTriesAgain)
{
    m_flow.setFolderID(QUuid::createUuid());
    AutoSaveManager manager(m_scheduler, m_database.manager());
    QStringList announced;
    QObject::connect(&manager, &AutoSaveManager::saveFailed, [&](const QString& message) { announced << message; });
    manager.scheduleSave(m_flow);
    advance(manager, AutoSaveManager::debounceInterval);
    for (int retry = 1; retry <= AutoSaveManager::maxRetries; ++retry) {
        ASSERT_TRUE(manager.hasPendingSave()) << retry;
        EXPECT_TRUE(announced.isEmpty()) << "a write that will be retried is not announced";
        advance(manager, AutoSaveManager::retryDelay(retry));
    }
    EXPECT_FALSE(manager.hasPendingSave());
    ASSERT_EQ(announced.size(), 1) << "the last retry's failure is announced";
    EXPECT_FALSE(announced[0].isEmpty());
    EXPECT_EQ(m_scheduler.pendingCount(), 0);

    m_flow.setFolderID(std::nullopt);
    manager.scheduleSave(m_flow);
    advance(manager, AutoSaveManager::debounceInterval);
    EXPECT_EQ(storedName(m_flow.id()), QStringLiteral("edit 0"));
}

TEST_F(AutoSaveManagerTest, ClosingTheEditorWritesAPendingSaveButAGoneFlowIsNotSaved)
{
    {
        AutoSaveManager manager(m_scheduler, m_database.manager());
        m_flow.setName(QStringLiteral("last edit"));
        manager.scheduleSave(m_flow);
        m_scheduler.advance(0.2);
    }
    EXPECT_EQ(storedName(m_flow.id()), QStringLiteral("last edit"));
    EXPECT_EQ(m_scheduler.pendingCount(), 0);

    AutoSaveManager manager(m_scheduler, m_database.manager());
    auto deleted = std::make_unique<Workflow>(QUuid::createUuid(), QStringLiteral("deleted"));
    const QUuid deletedID = deleted->id();
    manager.scheduleSave(*deleted);
    deleted.reset();
    advance(manager, AutoSaveManager::debounceInterval);
    EXPECT_EQ(storedName(deletedID), std::nullopt);
}

}  // namespace
