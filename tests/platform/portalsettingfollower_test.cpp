#include "platform/portalsettingfollower.h"

#include "support/fakeportal.h"

#include <gtest/gtest.h>

TEST(PortalSettingFollower, AChangeAnnouncedMeanwhileWinsOverALateAnswer)
{
    if (!QDBusConnection::sessionBus().isConnected())
        GTEST_SKIP() << "no session bus";
    FakePortal portal;
    ASSERT_TRUE(portal.start("follower"));
    QList<int> seen;  // -1 for a read that brought nothing
    PortalSettingFollower follower(portal.service(), QStringLiteral("org.freedesktop.appearance"),
                                   QStringLiteral("color-scheme"), [&](const std::optional<QVariant>& value) {
                                       seen.append(value ? int(value->toUInt()) : -1);
                                   });

    // The start-up read gives up on a portal still starting, and the setting
    // is asked for again in the background while the portal changes it.
    portal.value = 1;
    portal.holdReads();
    follower.refresh();
    ASSERT_EQ(seen, QList<int>{-1});
    portal.change(2);
    ASSERT_TRUE(waitUntil([&] { return seen.size() == 2; }));

    // The stale answer arrives before the next change, which comes from the
    // same peer after it: only the change is taken.
    portal.releaseReads();
    portal.change(0);
    ASSERT_TRUE(waitUntil([&] { return seen.size() >= 3 && seen.last() == 0; }));
    EXPECT_EQ(seen, (QList<int>{-1, 2, 0}));
}
