#include "platform/colorschemeprovider.h"

#include "support/fakeportal.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

namespace {

struct PortalFixture : ::testing::Test {
    FakePortal portal;
    void SetUp() override
    {
        if (!QDBusConnection::sessionBus().isConnected())
            GTEST_SKIP() << "no session bus";
        ASSERT_TRUE(portal.start("scheme"));
    }
};

TEST_F(PortalFixture, PortalPreferenceWinsAndFallbackFillsNoPreference)
{
    struct Case { bool answer; uint value; bool fallbackDark; ColorScheme expected; };
    const Case cases[] = {
        {true, 1, false, ColorScheme::Dark},   // prefer dark
        {true, 2, true, ColorScheme::Light},   // prefer light beats a dark palette
        {true, 0, true, ColorScheme::Dark},    // no preference: the palette decides
        {true, 0, false, ColorScheme::Light},
        {false, 0, true, ColorScheme::Dark},   // no portal setting at all
    };
    for (const Case& c : cases) {
        portal.answer = c.answer;
        portal.value = c.value;
        PortalColorSchemeProvider provider([&] { return c.fallbackDark; }, portal.service());
        EXPECT_EQ(provider.colorScheme(), c.expected) << c.value << " " << c.fallbackDark;
    }
}

TEST_F(PortalFixture, FollowsSettingChangedSignalAndAnnouncesOnlyChanges)
{
    portal.value = 2;
    PortalColorSchemeProvider provider({}, portal.service());
    ASSERT_EQ(provider.colorScheme(), ColorScheme::Light);
    QSignalSpy spy(&provider, &ColorSchemeProvider::colorSchemeChanged);

    portal.change(1);
    ASSERT_TRUE(waitUntil([&] { return spy.count() == 1; }));
    EXPECT_EQ(provider.colorScheme(), ColorScheme::Dark);

    portal.change(1);  // same value again: no announcement
    portal.change(2);
    ASSERT_TRUE(waitUntil([&] { return spy.count() == 2; }));
    EXPECT_EQ(provider.colorScheme(), ColorScheme::Light);
}

TEST_F(PortalFixture, AnswerAfterTheStartUpTimeOutStillApplies)
{
    // A portal still starting up: the start-up read gives up, the light
    // fallback shows first, and the dark answer takes over when it comes.
    portal.value = 1;
    portal.holdReads();
    PortalColorSchemeProvider provider({}, portal.service());
    ASSERT_EQ(provider.colorScheme(), ColorScheme::Light);
    QSignalSpy spy(&provider, &ColorSchemeProvider::colorSchemeChanged);

    portal.releaseReads();
    ASSERT_TRUE(waitUntil([&] { return spy.count() == 1; }));
    EXPECT_EQ(provider.colorScheme(), ColorScheme::Dark);
    EXPECT_EQ(provider.portalValue(), 1);

    portal.change(2);
    ASSERT_TRUE(waitUntil([&] { return spy.count() == 2; }));
    EXPECT_EQ(provider.colorScheme(), ColorScheme::Light);
}

TEST(ColorSchemeProviderTest, MissingPortalServiceFallsBack)
{
    PortalColorSchemeProvider dark([] { return true; }, QStringLiteral("com.ferrowisps.test.noportal"));
    EXPECT_EQ(dark.colorScheme(), ColorScheme::Dark);
    EXPECT_EQ(dark.portalValue(), -1);
    PortalColorSchemeProvider light({}, QStringLiteral("com.ferrowisps.test.noportal"));
    EXPECT_EQ(light.colorScheme(), ColorScheme::Light);
}

}  // namespace
