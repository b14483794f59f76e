// Edits the store did not take, against a real database: tried again until
// stored once their editor has gone, never writing a deleted flow back, and
// kept beside the database (whole, owner-only) for the next start to put back.

#include "store/unstorededits.h"

#include "model/flowfolder.h"
#include "store/autosavemanager.h"
#include "store/workflowstore.h"
#include "support/manualtimeoutscheduler.h"
#include "support/temporarydatabase.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

class UnstoredEditsTest : public ::testing::Test {
protected:
    std::optional<QString> storedName(const QUuid& id)
    {
        auto stored = m_store.workflow(id);
        EXPECT_TRUE(stored.has_value());
        if (!stored || !*stored)
            return std::nullopt;
        return (*stored)->name();
    }
    // The library's live object for a new flow.
    std::shared_ptr<Workflow> liveFlow(const QString& name)
    {
        return m_live.adopt(std::make_shared<Workflow>(QUuid::createUuid(), name));
    }
    void advance(double seconds)
    {
        m_scheduler.advance(seconds);
        m_unstored.waitForWrites();
    }

    TemporaryDatabase m_database;
    WorkflowStore m_store{m_database.manager()};
    ManualTimeoutScheduler m_scheduler;
    LiveFlows m_live;
    UnstoredEdits m_unstored{m_scheduler, m_database.manager(), m_live};
};

}  // namespace

// The editor's write fails (the flow names a folder the database does not
// know yet) and the editor goes: the edit is kept, its object alive, and
// written again however long the store refuses it, until it is stored.
TEST_F(UnstoredEditsTest, AnEditIsTriedAgainUntilStoredAfterItsEditorHasGone)
{
    const QUuid folderID = QUuid::createUuid();
    std::shared_ptr<Workflow> flow = liveFlow(QStringLiteral("Kept"));
    const QUuid id = flow->id();
    flow->setFolderID(folderID);
    flow->touch();
    QList<QUuid> stored;
    QObject::connect(&m_unstored, &UnstoredEdits::stored, [&](const QUuid& flowID) { stored << flowID; });
    {
        AutoSaveManager editor(m_scheduler, m_database.manager(), &m_unstored);
        editor.scheduleSave(*flow);
        m_scheduler.advance(AutoSaveManager::debounceInterval);
        editor.waitForWrites();
    }
    ASSERT_EQ(m_unstored.entries().size(), 1);
    EXPECT_EQ(m_unstored.entries().first().name, QStringLiteral("Kept"));
    EXPECT_TRUE(m_unstored.reason(id));
    // The library lets go of its object: the record keeps it, and the edit.
    const Workflow* object = flow.get();
    flow.reset();
    EXPECT_EQ(m_live.find(id).get(), object);

    // Far more retries than an editor ever made, each refused.
    for (int attempt = 1; attempt <= 8; ++attempt)
        advance(UnstoredEdits::retryDelay(attempt));
    EXPECT_EQ(storedName(id), std::nullopt);
    ASSERT_EQ(m_unstored.entries().size(), 1) << "gave up on an edit not stored";

    ASSERT_TRUE(m_store.saveFolder(FlowFolder(folderID, QStringLiteral("Work"), QStringLiteral("#336699"), 0,
                                              QDateTime::currentDateTimeUtc(), QDateTime::currentDateTimeUtc())));
    advance(UnstoredEdits::retryDelay(9));
    EXPECT_EQ(storedName(id), QStringLiteral("Kept"));
    EXPECT_TRUE(m_unstored.isEmpty());
    EXPECT_EQ(stored, QList<QUuid>{id});
    EXPECT_EQ(m_scheduler.pendingCount(), 0);
    EXPECT_EQ(m_live.find(id), nullptr) << "the record lets go once the edit is stored";
}

// A flow deleted while its edit waits for a retry stays deleted: the retry
// is refused by the store and the edit goes with the flow.
TEST_F(UnstoredEditsTest, ARetryNeverBringsADeletedFlowBack)
{
    std::shared_ptr<Workflow> flow = liveFlow(QStringLiteral("Doomed"));
    const QUuid id = flow->id();
    FlowSaveQueue queue(m_database.manager());
    queue.enqueue(*flow);
    queue.waitForIdle();
    ASSERT_GT(flow->storedRevision(), 0);
    flow->setName(QStringLiteral("Doomed, edited"));
    m_unstored.keep(*flow, QStringLiteral("disk full"));
    ASSERT_TRUE(m_store.deleteWorkflow(id));

    advance(UnstoredEdits::retryDelay(1));
    EXPECT_EQ(storedName(id), std::nullopt);
    EXPECT_TRUE(m_unstored.isEmpty());
    EXPECT_EQ(m_scheduler.pendingCount(), 0);
    // Nor does any other late write of the live object.
    queue.enqueue(*flow);
    queue.waitForIdle();
    EXPECT_EQ(storedName(id), std::nullopt);
}

// What is still not stored at a quit nobody could be asked about is written
// beside the database, readable by its owner only, with every value (ids,
// nodes, their settings, wires, flags); the next start puts it back into the
// store over the older copy and removes the file. Nothing left: no file.
TEST_F(UnstoredEditsTest, EditsKeptBesideTheDatabaseArePutBackWhole)
{
    std::shared_ptr<Workflow> flow = liveFlow(QStringLiteral("Aside"));
    const WorkflowNodePtr delay = flow->addNode(QStringLiteral("action.delay"), QPointF(10, 20));
    delay->setConfigValue(QStringLiteral("seconds"), AnyCodable(11.0));
    delay->setCustomName(QStringLiteral("Wait \u201Cbit\u201D"));
    const QUuid log = flow->addNode(QStringLiteral("utility.log"), QPointF(260, 20))->id();
    ASSERT_TRUE(flow->addConnection(delay->id(), QStringLiteral("outlet_output"), log, QStringLiteral("inlet_input")));
    flow->setFavorite(true);
    ASSERT_TRUE(m_store.save(*flow));
    delay->setConfigValue(QStringLiteral("seconds"), AnyCodable(12.0));
    flow->touch();
    m_unstored.keep(*flow, QStringLiteral("disk full"));

    const QString path = UnstoredEdits::asideFile(m_database.manager());
    EXPECT_EQ(QFileInfo(path).dir(), QFileInfo(m_database.filePath()).dir());
    ASSERT_TRUE(m_unstored.writeAside(path));
    EXPECT_EQ(QFile::permissions(path) & 0x0077, QFileDevice::Permissions()) << "readable by others";
    const WorkflowSnapshot expected = flow->snapshot();

    const auto restored = UnstoredEdits::restoreAside(path, m_store);
    ASSERT_TRUE(restored) << restored.error().toStdString();
    EXPECT_EQ(*restored, QStringList{QStringLiteral("Aside")});
    EXPECT_FALSE(QFile::exists(path));
    const auto stored = m_store.snapshot(flow->id());
    ASSERT_TRUE(stored && *stored);
    const WorkflowSnapshot& back = **stored;
    EXPECT_EQ(back.name, expected.name);
    EXPECT_EQ(back.nodes.keys(), expected.nodes.keys());
    const WorkflowNodeData* node = back.node(delay->id());
    ASSERT_TRUE(node);
    EXPECT_EQ(node->config.value(QStringLiteral("seconds")).doubleValue(), 12.0);
    EXPECT_EQ(node->customName, delay->customName());
    EXPECT_EQ(node->position, QPointF(10, 20));
    EXPECT_EQ(back.connections, expected.connections);
    EXPECT_EQ(back.isFavorite, expected.isFavorite);
    EXPECT_EQ(back.createdAt, expected.createdAt);
    EXPECT_EQ(back.updatedAt, expected.updatedAt);
    EXPECT_EQ(UnstoredEdits::restoreAside(path, m_store), QStringList()) << "nothing more to put back";

    // Stored meanwhile (by its editor): nothing is kept aside.
    std::shared_ptr<Workflow> later = liveFlow(QStringLiteral("Stored after all"));
    later->touch();
    m_unstored.keep(*later, QStringLiteral("disk full"));
    flow->noteSaved(flow->editCount(), flow->storedRevision());
    FlowSaveQueue editor(m_database.manager());
    editor.enqueue(*later);
    editor.waitForIdle();
    ASSERT_FALSE(later->hasUnsavedEdits());
    ASSERT_TRUE(m_unstored.writeAside(path));
    EXPECT_FALSE(QFile::exists(path));
}
