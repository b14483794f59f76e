#include "platform/notificationcenter.h"
#include "platform/timeoutscheduling.h"
#include "support/eventwait.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QThread>
#include <QTimer>

#include <gtest/gtest.h>

#include <atomic>
#include <optional>

TEST(NotificationCenter, DeliversByNameOnTheObserversThread)
{
    NotificationCenter center;
    QObject context;
    QStringList seen;
    center.addObserver(Notifications::workflowSaved, &context, [&](const Notification& n) {
        EXPECT_EQ(QThread::currentThread(), context.thread());
        seen << n.name + u' ' + n.userInfo.value(QStringLiteral("workflowID")).toString();
    });
    int everything = 0;
    const auto all = center.addObserver(QString(), &context, [&](const Notification&) { ++everything; });

    center.post(Notifications::workflowSaved, nullptr, {{QStringLiteral("workflowID"), QStringLiteral("A")}});
    center.post(Notifications::workflowRunFinished);
    EXPECT_EQ(seen, QStringList{QStringLiteral("ferrowisps.workflowSaved A")}) << "same thread: delivered at once";
    EXPECT_EQ(everything, 2);

    // From a worker the post returns at once and the handler runs later here.
    QThread* worker = QThread::create([&] {
        center.post(Notifications::workflowSaved, nullptr, {{QStringLiteral("workflowID"), QStringLiteral("B")}});
    });
    worker->start();
    worker->wait();
    delete worker;
    EXPECT_EQ(seen.size(), 1);
    ASSERT_TRUE(processEventsUntil([&] { return seen.size() == 2; }));
    EXPECT_EQ(seen.last(), QStringLiteral("ferrowisps.workflowSaved B"));

    center.removeObserver(all);
    center.post(Notifications::workflowRunStarted);
    EXPECT_EQ(everything, 3);
}

TEST(NotificationCenter, ObserverEndsWithItsContext)
{
    NotificationCenter center;
    int calls = 0;
    {
        QObject context;
        center.addObserver(QString(), &context, [&](const Notification&) { ++calls; });
        center.post(QStringLiteral("x"));
    }
    center.post(QStringLiteral("x"));
    EXPECT_EQ(calls, 1);
}

TEST(QtTimeoutScheduler, ReschedulingReplacesAndCancelStops)
{
    QtTimeoutScheduler scheduler;
    const QUuid a = QUuid::createUuid();
    const QUuid b = QUuid::createUuid();
    QStringList fired;
    scheduler.schedule(a, 0, [&] { fired << QStringLiteral("a1"); });
    scheduler.schedule(a, 0, [&] { fired << QStringLiteral("a2"); });
    scheduler.schedule(b, 0, [&] { fired << QStringLiteral("b"); });
    scheduler.cancel(b);
    ASSERT_TRUE(processEventsUntil([&] { return !fired.isEmpty(); }));
    QCoreApplication::processEvents();
    EXPECT_EQ(fired, QStringList{QStringLiteral("a2")});
}

// Marks that animate together wait for the same beat, whenever each asked
// for its next frame, and are drawn in one turn of the event loop: one
// repaint of their window a frame instead of one each.
TEST(QtTimeoutScheduler, FramesDueOnOneBeatRunInOneTurn)
{
    QtTimeoutScheduler scheduler;
    constexpr double beat = TimeoutScheduling::kBeatSeconds;
    const QUuid slow = QUuid::createUuid();
    const QUuid fast = QUuid::createUuid();
    const QUuid gone = QUuid::createUuid();
    int turns = 0;
    QStringList fired;
    std::optional<double> slowAt;
    std::optional<double> fastAt;
    scheduler.scheduleFrame(slow, 2 * beat, [&] {
        slowAt = scheduler.now();
        fired << QStringLiteral("slow");
        // A turn of the event loop between two frames would count here.
        QTimer::singleShot(0, [&] { ++turns; });
        // A frame may take away another due on the same beat.
        scheduler.cancel(gone);
    });
    scheduler.scheduleFrame(fast, beat, [&] {
        fired << QStringLiteral("fast");
        scheduler.scheduleFrame(fast, beat, [&] {
            fastAt = scheduler.now();
            fired << QStringLiteral("fast again");
            EXPECT_EQ(turns, 0) << "run in the same turn as the slow mark's frame";
        });
        scheduler.scheduleFrame(gone, beat, [&] { fired << QStringLiteral("gone"); });
    });
    ASSERT_TRUE(processEventsUntil([&] { return fastAt.has_value(); }));
    QCoreApplication::processEvents();
    EXPECT_EQ(fired, (QStringList{QStringLiteral("fast"), QStringLiteral("slow"), QStringLiteral("fast again")}));
    ASSERT_TRUE(slowAt);
    EXPECT_LT(*fastAt - *slowAt, beat / 2);
}
