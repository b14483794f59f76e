#include "support/manualtimeoutscheduler.h"

#include <gtest/gtest.h>

TEST(ManualTimeoutScheduler, FiresDueTimeoutsInDeadlineOrder)
{
    ManualTimeoutScheduler scheduler;
    QStringList fired;
    const QUuid a = QUuid::createUuid(), b = QUuid::createUuid();
    scheduler.schedule(a, 0.5, [&] { fired << QStringLiteral("a"); });
    scheduler.schedule(b, 0.2, [&] { fired << QStringLiteral("b"); });
    scheduler.advance(0.49);
    EXPECT_EQ(fired, QStringList{QStringLiteral("b")});
    scheduler.advance(0.01);
    EXPECT_EQ(fired, (QStringList{QStringLiteral("b"), QStringLiteral("a")}));
    EXPECT_EQ(scheduler.pendingCount(), 0);
}
