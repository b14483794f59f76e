#include "platform/notificationcenter.h"
#include "platform/timeoutscheduling.h"
#include "support/eventwait.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QThread>

#include <gtest/gtest.h>

#include <atomic>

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
