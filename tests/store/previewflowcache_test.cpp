// The preview flow cache against a real database: holds and releases, the
// debounced save, flushing, saves of one flow one after another, and the
// saved notification only for writes that succeeded.

#include "store/previewflowcache.h"

#include "store/workflowstore.h"
#include "support/manualtimeoutscheduler.h"
#include "support/temporarydatabase.h"

#include <QPointer>

#include <gtest/gtest.h>

namespace {

class PreviewFlowCacheTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        Workflow flow(m_flowID, QStringLiteral("called flow"));
        flow.addNode(QStringLiteral("utility.log"), {});
        ASSERT_TRUE(m_store.save(flow));
        m_observer = m_center.addObserver(Notifications::workflowSaved, &m_context, [this](const Notification& n) {
            EXPECT_EQ(n.sender, m_cache.get());
            m_saved.append(n.userInfo.value(QStringLiteral("workflowID")).toUuid());
        });
    }

    QString storedName()
    {
        auto stored = m_store.workflow(m_flowID);
        return stored && *stored ? (*stored)->name() : QString();
    }

    void advance(double seconds)
    {
        m_scheduler.advance(seconds);
        m_cache->waitForSaves();
    }

    TemporaryDatabase m_database;
    WorkflowStore m_store{m_database.manager()};
    NotificationCenter m_center;
    ManualTimeoutScheduler m_scheduler;
    QObject m_context;
    NotificationCenter::Token m_observer = 0;
    QList<QUuid> m_saved;
    const QUuid m_flowID = QUuid::createUuid();
    LiveFlows m_liveFlows;
    std::unique_ptr<PreviewFlowCache> m_cache =
        std::make_unique<PreviewFlowCache>(m_database.manager(), m_center, m_liveFlows, &m_scheduler);
};

TEST_F(PreviewFlowCacheTest, HoldsShareOneObjectUntilTheLastRelease)
{
    auto first = m_cache->workflow(m_flowID);
    auto second = m_cache->workflow(m_flowID);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first, second);
    EXPECT_EQ(m_cache->holdCount(m_flowID), 2);
    EXPECT_EQ(first->nodes().size(), 1);

    m_cache->release(m_flowID);
    EXPECT_EQ(m_cache->cachedWorkflow(m_flowID), first);
    m_cache->release(m_flowID);
    EXPECT_EQ(m_cache->cachedWorkflow(m_flowID), nullptr);
    m_cache->release(m_flowID);  // not held: nothing happens
    EXPECT_EQ(m_cache->holdCount(m_flowID), 0);

    // Still held outside the cache (the library's list, an editor): the
    // process's live object comes back, with the edits made in it meanwhile,
    // never a copy read from the store.
    EXPECT_EQ(m_liveFlows.find(m_flowID), first);
    first->setName(QStringLiteral("edited, not saved yet"));
    auto again = m_cache->workflow(m_flowID);
    EXPECT_EQ(again, first);
    m_cache->release(m_flowID);

    // Nobody holds it: loaded anew.
    const QPointer<Workflow> old = first.get();
    first.reset();
    second.reset();
    again.reset();
    EXPECT_TRUE(old.isNull());
    const auto reloaded = m_cache->workflow(m_flowID);
    ASSERT_NE(reloaded, nullptr);
    EXPECT_EQ(reloaded->name(), QStringLiteral("called flow")) << "after the last release the flow is loaded anew";
    EXPECT_EQ(m_liveFlows.find(m_flowID), reloaded);
    EXPECT_EQ(m_cache->workflow(QUuid::createUuid()), nullptr) << "unknown flow";
    m_cache->release(m_flowID);
}

TEST_F(PreviewFlowCacheTest, SchedulesDebounceToOneSaveAndFlushReplacesIt)
{
    const auto flow = m_cache->workflow(m_flowID);
    for (int edit = 1; edit <= 3; ++edit) {
        flow->setName(QStringLiteral("edit %1").arg(edit));
        m_cache->scheduleSave(m_flowID, 0.4);
        advance(0.1);
    }
    EXPECT_EQ(storedName(), QStringLiteral("called flow"));
    advance(0.3);
    EXPECT_EQ(storedName(), QStringLiteral("edit 3"));
    EXPECT_EQ(m_saved, QList<QUuid>{m_flowID});

    // A flush writes at once, and the save it replaced never runs.
    m_saved.clear();
    flow->setName(QStringLiteral("flushed"));
    m_cache->scheduleSave(m_flowID, 0.4);
    bool flushed = false;
    m_cache->flushPendingSave(m_flowID, [&] { flushed = true; });
    m_cache->waitForSaves();
    EXPECT_TRUE(flushed);
    EXPECT_EQ(storedName(), QStringLiteral("flushed"));
    advance(1);
    EXPECT_EQ(m_saved, QList<QUuid>{m_flowID});

    // Releasing the last hold drops a scheduled save; a schedule for a flow
    // not cached does nothing.
    m_saved.clear();
    flow->setName(QStringLiteral("dropped"));
    m_cache->scheduleSave(m_flowID, 0.4);
    m_cache->release(m_flowID);
    m_cache->scheduleSave(m_flowID, 0.4);
    advance(1);
    EXPECT_EQ(storedName(), QStringLiteral("flushed"));
    EXPECT_TRUE(m_saved.isEmpty());
    EXPECT_EQ(m_scheduler.pendingCount(), 0);
}

TEST_F(PreviewFlowCacheTest, SavesOfOneFlowRunInTurnEachWithTheEditsUpToItsStart)
{
    const auto flow = m_cache->workflow(m_flowID);
    QStringList seenAtEnd;
    flow->setName(QStringLiteral("first"));
    m_cache->flushPendingSave(m_flowID, [&] {
        seenAtEnd.append(storedName());
        flow->setName(QStringLiteral("made while the first save ran"));
    });
    // Requested while the first is under way: it must wait, then write the
    // name set when the first ended.
    m_cache->flushPendingSave(m_flowID, [&] { seenAtEnd.append(storedName()); });
    m_cache->waitForSaves();
    EXPECT_EQ(seenAtEnd, (QStringList{"first", "made while the first save ran"}));
    EXPECT_EQ(m_saved, (QList<QUuid>{m_flowID, m_flowID}));
    m_cache->release(m_flowID);

    bool done = false;
    m_cache->flushPendingSave(m_flowID, [&] { done = true; });
    EXPECT_TRUE(done) << "a flush of a flow not cached ends at once";
}

TEST_F(PreviewFlowCacheTest, AFailedSaveAnnouncesNothing)
{
    const auto flow = m_cache->workflow(m_flowID);
    flow->setFolderID(QUuid::createUuid());  // no such folder: the database refuses the write
    flow->setName(QStringLiteral("refused"));
    m_cache->flushPendingSave(m_flowID);
    m_cache->waitForSaves();
    EXPECT_TRUE(m_saved.isEmpty());
    EXPECT_EQ(storedName(), QStringLiteral("called flow"));

    flow->setFolderID(std::nullopt);
    m_cache->flushPendingSave(m_flowID);
    m_cache->waitForSaves();
    EXPECT_EQ(m_saved, QList<QUuid>{m_flowID});
    EXPECT_EQ(storedName(), QStringLiteral("refused"));
    m_cache->release(m_flowID);
}

}  // namespace
