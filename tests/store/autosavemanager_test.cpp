// Auto-save against a real database: a burst of edits gives one write after
// the pause, a failing write is retried a bounded number of times, and a
// pending save is not lost when the editor closes.

#include "store/autosavemanager.h"

#include "catalog/nodetyperegistry.h"
#include "model/flowfolder.h"
#include "store/workflowstore.h"
#include "support/manualclock.h"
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

// A failed write is announced at once, once for its run of retries, and a
// write that lands afterwards says the flow is stored again.
TEST_F(AutoSaveManagerTest, RetriesAreBoundedAndTheNextEditTriesAgain)
{
    m_flow.setFolderID(QUuid::createUuid());
    AutoSaveManager manager(m_scheduler, m_database.manager());
    QStringList announced;
    int recovered = 0;
    QObject::connect(&manager, &AutoSaveManager::saveFailed, [&](const QString& message) { announced << message; });
    QObject::connect(&manager, &AutoSaveManager::saveRecovered, [&] { ++recovered; });
    manager.scheduleSave(m_flow);
    advance(manager, AutoSaveManager::debounceInterval);
    ASSERT_EQ(announced.size(), 1) << "the first failure is announced, not the last retry's";
    EXPECT_FALSE(announced[0].isEmpty());
    for (int retry = 1; retry <= AutoSaveManager::maxRetries; ++retry) {
        ASSERT_TRUE(manager.hasPendingSave()) << retry;
        advance(manager, AutoSaveManager::retryDelay(retry));
    }
    EXPECT_FALSE(manager.hasPendingSave());
    EXPECT_EQ(announced.size(), 1);
    EXPECT_EQ(m_scheduler.pendingCount(), 0);
    EXPECT_EQ(recovered, 0);

    m_flow.setFolderID(std::nullopt);
    manager.scheduleSave(m_flow);
    advance(manager, AutoSaveManager::debounceInterval);
    EXPECT_EQ(storedName(m_flow.id()), QStringLiteral("edit 0"));
    EXPECT_EQ(recovered, 1);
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

// Whatever else writes the flow while an edit waits for its save (a switch
// stored on its own, the library, a loop pause, an import over the open
// flow) and whatever the wall clock does between two edits, the edit ends up
// in the database, nothing is announced as failed, and the flow's stored
// stamp never goes back. The live object, its clock, the switches' store and
// the auto-saver are the editor's, on a real SQLite file.
TEST_F(AutoSaveManagerTest, EveryEditIsStoredWhateverElseWritesTheFlowOrTheClockDoes)
{
    ManualClock clock;
    WorkflowStore switches(m_database.manager(), clock);
    const QUuid folderID = QUuid::createUuid();
    ASSERT_TRUE(m_store.saveFolder(FlowFolder(folderID, QStringLiteral("Work"), FlowFolder::defaultColorHex, 0,
                                              clock.now(), clock.now())));
    struct Case {
        const char* name;
        // Done 0.2 s after an edit, within its save's pause.
        std::function<void(Workflow&)> meanwhile;
    };
    const Case cases[] = {
        {"Lock this flow",
         [&](Workflow& flow) {
             flow.setLocked(true);
             ASSERT_TRUE(switches.setLocked(true, flow.id()));
         }},
        {"Allow agent runs",
         [&](Workflow& flow) {
             flow.setAllowAgentRuns(true);
             ASSERT_TRUE(switches.setAllowAgentRuns(true, flow.id()));
         }},
        {"Return this to the agent",
         [&](Workflow& flow) {
             flow.setResultNodeID(flow.nodes().firstKey());
             ASSERT_TRUE(switches.setResultNodeID(flow.nodes().firstKey(), flow.id()));
         }},
        {"the library's favourite",
         [&](Workflow& flow) {
             flow.setFavorite(true);
             ASSERT_TRUE(switches.setFavorite(true, flow.id()));
         }},
        {"the library's folder",
         [&](Workflow& flow) {
             flow.setFolderID(folderID);
             ASSERT_TRUE(switches.setFolderID(folderID, flow.id()));
         }},
        {"the enabled switch",
         [&](Workflow& flow) {
             flow.setEnabled(true);
             ASSERT_TRUE(switches.setEnabled(true, flow.id()));
         }},
        {"a loop pause",
         [&](Workflow& flow) {
             flow.setEnabled(false);
             ASSERT_TRUE(switches.setEnabled(false, flow.id()));
         }},
        {"clock stepped back by 10 minutes", [&](Workflow&) { clock.advance(-600); }},
        {"clock stepped back by a day", [&](Workflow&) { clock.advance(-86400); }},
        {"an import over the open flow",
         [&](Workflow& flow) {
             // As the editor takes a file's first flow into the open one;
             // the file's other flows go to the store together.
             flow.setName(QStringLiteral("imported"));
             flow.setNodes({});
             flow.putNode(std::make_shared<WorkflowNode>(QUuid::createUuid(), QStringLiteral("utility.log"),
                                                         QPointF(5, 5), AnyCodable::Map{}));
             flow.touch();
             Workflow sibling(QUuid::createUuid(), QStringLiteral("sibling"));
             ASSERT_TRUE(m_store.saveAll({sibling.snapshot()}));
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Workflow flow(QUuid::createUuid(), QStringLiteral("flow"), NodeTypeRegistry::shared(), clock);
        flow.addNode(QStringLiteral("utility.log"), {});
        AutoSaveManager manager(m_scheduler, m_database.manager());
        QStringList failures;
        QObject::connect(&manager, &AutoSaveManager::saveFailed, [&](const QString& why) { failures << why; });
        manager.scheduleSave(flow);
        advance(manager, AutoSaveManager::debounceInterval);

        QDateTime lastStamp;
        const auto typeAndWait = [&](const QString& value, const std::function<void(Workflow&)>& meanwhile) {
            flow.nodes().first()->setConfigValue(QStringLiteral("message"), value);
            flow.touch();
            manager.scheduleSave(flow);
            clock.advance(0.2);
            advance(manager, 0.2);
            if (meanwhile)
                meanwhile(flow);
            clock.advance(0.3);
            advance(manager, AutoSaveManager::debounceInterval);
            const WorkflowSnapshot stored = m_store.snapshot(flow.id()).value().value_or(WorkflowSnapshot());
            EXPECT_EQ(stored.nodes, flow.snapshot().nodes) << value.toStdString();
            EXPECT_EQ(stored.name, flow.name());
            EXPECT_EQ(stored.isLocked, flow.isLocked());
            EXPECT_EQ(stored.folderID, flow.folderID());
            EXPECT_FALSE(flow.hasUnsavedEdits());
            if (lastStamp.isValid())
                EXPECT_GE(stored.updatedAt, lastStamp) << "the stamp went back";
            lastStamp = stored.updatedAt;
        };
        typeAndWait(QStringLiteral("first"), c.meanwhile);
        typeAndWait(QStringLiteral("second"), {});
        EXPECT_TRUE(failures.isEmpty()) << failures.join(u'|').toStdString();
    }
}

}  // namespace
