#include "ui/common/sharedflowlist.h"

#include "platform/backgroundqueue.h"
#include "platform/notificationcenter.h"

#include <QCoreApplication>
#include <QScopeGuard>
#include <QSemaphore>

#include <gtest/gtest.h>

#include <atomic>

namespace {

// The list over a library the test fills; each read can be held at its start
// until the test lets it through.
struct SharedFlowListTest : ::testing::Test {
    QList<WorkflowSnapshot> library;  // written only while no read runs
    std::atomic<int> readCount = 0;
    std::atomic<bool> failing = false;
    std::atomic<bool> holdReads = false;
    QSemaphore started;
    QSemaphore proceed;
    NotificationCenter center;
    BackgroundQueue reads{QStringLiteral("list-reads"), 2};
    SharedFlowList list{{[this]() -> std::expected<QList<WorkflowSnapshot>, QString> {
                             ++readCount;
                             if (holdReads) {
                                 started.release();
                                 proceed.acquire();
                             }
                             if (failing)
                                 return std::unexpected(QStringLiteral("no such table: workflows"));
                             return library;
                         },
                         reads, center}};
    QList<int> heard;  // the sizes of the lists announced

    SharedFlowListTest()
    {
        QObject::connect(&list, &SharedFlowList::loaded, &list,
                         [this](const SharedFlowList::Flows& flows) { heard << int(flows->size()); });
    }
    ~SharedFlowListTest() override { reads.close(); }

    void settle()
    {
        // Results come back through the main thread's own queue, which the
        // event loop serves.
        reads.waitForIdle();
        QCoreApplication::processEvents();
    }
    static WorkflowSnapshot flow(const QString& name)
    {
        WorkflowSnapshot made;
        made.id = QUuid::createUuid();
        made.name = name;
        return made;
    }
};

TEST_F(SharedFlowListTest, ASaveDuringAReadReadsOnceMoreAndAFailureListsNothing)
{
    library = {flow("A")};
    holdReads = true;
    const auto letGo = qScopeGuard([this] { proceed.release(); });
    list.refresh();
    started.acquire();
    list.refresh();  // answered by the read that runs
    EXPECT_TRUE(list.isReading());
    center.post(Notifications::workflowSaved);  // not: that read may be older than the save
    holdReads = false;
    proceed.release();
    settle();  // the first answer, which starts the second read
    settle();
    EXPECT_EQ(readCount, 2);
    EXPECT_EQ(heard, (QList<int>{1, 1}));
    EXPECT_FALSE(list.isReading());

    failing = true;
    list.refresh();
    settle();
    EXPECT_EQ(heard.last(), 0);
    EXPECT_EQ(list.error(), "no such table: workflows");
    EXPECT_TRUE(list.flows()->isEmpty());
}

TEST_F(SharedFlowListTest, NobodyListeningReadsNothingOnASave)
{
    QObject::disconnect(&list, &SharedFlowList::loaded, nullptr, nullptr);
    center.post(Notifications::workflowSaved);
    settle();
    EXPECT_EQ(readCount, 0);
    EXPECT_FALSE(list.isReading());
}

// A screen that must see every flow stored before it asked (written without
// a save notice too) is answered by a read begun after it asked: one running
// then is followed by another, and the numbers tell the answers apart.
TEST_F(SharedFlowListTest, ARefreshFromNowWhileAReadRunsReadsOnceMore)
{
    holdReads = true;
    const auto letGo = qScopeGuard([this] { proceed.release(); });
    list.refresh();
    started.acquire();
    list.refreshFromNow();
    holdReads = false;
    proceed.release();
    settle();
    EXPECT_EQ(list.listRead(), 1u);
    EXPECT_TRUE(list.isReading()) << "the read after the request runs when the first is announced";
    settle();
    EXPECT_EQ(readCount, 2);
    EXPECT_EQ(list.readsBegun(), 2u);
    EXPECT_EQ(list.listRead(), 2u);
    EXPECT_EQ(heard, (QList<int>{0, 0}));
}

}  // namespace
