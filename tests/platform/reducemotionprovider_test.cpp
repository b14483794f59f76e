#include "platform/reducemotionprovider.h"

#include "support/fakeportal.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

TEST(ReduceMotionProvider, ReadsAndFollowsThePortalsAnimationSetting)
{
    if (!QDBusConnection::sessionBus().isConnected())
        GTEST_SKIP() << "no session bus";
    FakePortal portal;
    ASSERT_TRUE(portal.start("motion"));

    EXPECT_FALSE(PortalReduceMotionProvider(portal.service()).reduceMotion()) << "no answer: no reduction";
    portal.animations = 1;
    EXPECT_FALSE(PortalReduceMotionProvider(portal.service()).reduceMotion());
    portal.animations = 0;
    PortalReduceMotionProvider provider(portal.service());
    EXPECT_TRUE(provider.reduceMotion()) << "animations off means reduce";

    QSignalSpy spy(&provider, &ReduceMotionProvider::reduceMotionChanged);
    portal.changeAnimations(true);
    ASSERT_TRUE(waitUntil([&] { return spy.count() == 1; }));
    EXPECT_FALSE(provider.reduceMotion());
    portal.changeAnimations(true);   // no change: no announcement
    portal.changeAnimations(false);
    ASSERT_TRUE(waitUntil([&] { return spy.count() == 2; }));
    EXPECT_TRUE(provider.reduceMotion());

    EXPECT_FALSE(PortalReduceMotionProvider(QStringLiteral("com.ferrowisps.test.noportal")).reduceMotion());
}

TEST(ReduceMotionProvider, FollowsAnAnswerThatComesAfterTheStartUpTimeOut)
{
    if (!QDBusConnection::sessionBus().isConnected())
        GTEST_SKIP() << "no session bus";
    FakePortal portal;
    ASSERT_TRUE(portal.start("latemotion"));
    portal.animations = 0;
    portal.holdReads();
    PortalReduceMotionProvider provider(portal.service());
    ASSERT_FALSE(provider.reduceMotion());
    portal.releaseReads();
    EXPECT_TRUE(waitUntil([&] { return provider.reduceMotion(); }));
}
