#include "ui/common/updateavailability.h"
#include "ui/common/updatefeedfetcher.h"
#include "platform/backgroundqueue.h"
#include "ui/common/updater.h"

#include "platform/httpclient.h"
#include "platform/preferences.h"

#include "support/fakeportal.h"
#include "support/loopbackfeedserver.h"
#include "support/manualtimeoutscheduler.h"

#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

QByteArray feed(const QByteArray& items)
{
    return "<?xml version=\"1.0\"?><rss version=\"2.0\" xmlns:ferrowisps=\"https://ferrowisps.app/feed\">"
           "<channel><title>Ferrowisps</title>" + items + "</channel></rss>";
}

TEST(AppcastParserTest, FirstItemTable)
{
    struct Case { QByteArray document; std::optional<QString> version; };
    const Case cases[] = {
        {feed("<item><enclosure ferrowisps:shortVersionString=\"2.1\" ferrowisps:version=\"210\"/></item>"), "2.1"},
        {feed("<item><enclosure ferrowisps:version=\"210\"/></item>"), "210"},
        {feed("<item><ferrowisps:shortVersionString>\n 2.0 \n</ferrowisps:shortVersionString></item>"), "2.0"},
        // The last occurrence wins, element or attribute.
        {feed("<item><ferrowisps:version>1</ferrowisps:version><enclosure ferrowisps:version=\"3\"/></item>"), "3"},
        // An empty short version counts as present and hides the version.
        {feed("<item><ferrowisps:shortVersionString/><ferrowisps:version>5</ferrowisps:version></item>"), ""},
        // Only the first item counts.
        {feed("<item><enclosure ferrowisps:version=\"1.0\"/></item><item><enclosure ferrowisps:version=\"9.0\"/></item>"), "1.0"},
        // Text in CDATA is not collected.
        {feed("<item><ferrowisps:version><![CDATA[7.0]]></ferrowisps:version></item>"), ""},
        // A different prefix is a different name.
        {feed("<item><enclosure other:version=\"4\" xmlns:other=\"x\"/></item>"), std::nullopt},
        {feed("<item><title>no version</title></item>"), std::nullopt},
    };
    for (const Case& c : cases) {
        const auto item = parseAppcastFirstItem(c.document);
        ASSERT_TRUE(item) << c.document.constData();
        EXPECT_EQ(item->version, c.version) << c.document.constData();
    }
}

TEST(AppcastParserTest, MalformedAnywhereFailsAndLinkIsRead)
{
    EXPECT_FALSE(parseAppcastFirstItem("<html><body>502 Bad Gateway</body>"));
    EXPECT_FALSE(parseAppcastFirstItem(feed("<item><enclosure ferrowisps:version=\"2\"/></item>") + "<oops"));
    EXPECT_FALSE(parseAppcastFirstItem(""));
    const auto item = parseAppcastFirstItem(
        feed("<item><link> https://example.org/r/2 </link><enclosure ferrowisps:version=\"2\"/></item>"));
    ASSERT_TRUE(item);
    EXPECT_EQ(item->link, "https://example.org/r/2");
}

TEST(VersionOrderTest, Table)
{
    struct Case { const char* remote; const char* current; bool newer; };
    const Case cases[] = {
        {"1.10", "1.9", true}, {"1.9", "1.10", false}, {"2.0.1", "2.0", true}, {"1.0.0", "1.0", true},
        {"2.0", "2.0", false}, {"1", "", true}, {"", "", false}, {"210", "2.0", true}, {"2.1", "2.0", true},
        {"1.0b", "1.0a", true}, {"1.0A", "1.0a", false}, {"010", "9", true}, {"1.02", "1.2", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(isVersionNewer(c.remote, c.current), c.newer) << c.remote << " vs " << c.current;
}

// A fetcher whose answers the test hands over by hand.
struct ScriptedFetcher : UpdateFeedFetching {
    std::vector<std::function<void(std::optional<QByteArray>)>> pending;
    int fetches = 0;
    void fetch(const QUrl&, QObject*, std::function<void(std::optional<QByteArray>)> done) override
    {
        ++fetches;
        pending.push_back(std::move(done));
    }
    void answer(std::optional<QByteArray> body)
    {
        auto done = std::move(pending.front());
        pending.erase(pending.begin());
        done(std::move(body));
    }
};

struct CheckerFixture : ::testing::Test {
    ManualTimeoutScheduler scheduler;
    AmbientUpdateState state;
    std::shared_ptr<ScriptedFetcher> fetcher = std::make_shared<ScriptedFetcher>();
    bool automatic = true;
    std::unique_ptr<UpdateAvailabilityChecker> make(std::optional<QUrl> url = QUrl("https://example.org/feed.xml"),
                                                    QString current = "2.0")
    {
        auto checker = std::make_unique<UpdateAvailabilityChecker>(url, current, fetcher, scheduler,
                                                                   [this] { return automatic; }, state);
        return checker;
    }
};

TEST_F(CheckerFixture, OutcomesOfOneCheck)
{
    auto checker = make();
    checker->check();
    EXPECT_TRUE(state.isChecking());
    fetcher->answer(feed("<item><enclosure ferrowisps:shortVersionString=\"2.1\"/></item>"));
    EXPECT_EQ(state.availableVersion(), "2.1");
    EXPECT_FALSE(state.isChecking());
    ASSERT_TRUE(state.lastChecked());
    const QDateTime first = *state.lastChecked();

    checker->check();  // a failed fetch keeps what was known
    fetcher->answer(std::nullopt);
    EXPECT_EQ(state.availableVersion(), "2.1");
    checker->check();  // a page that is not XML too
    fetcher->answer("<html>oops</html>");
    EXPECT_EQ(state.availableVersion(), "2.1");
    EXPECT_EQ(state.lastChecked(), first);
    EXPECT_FALSE(state.isChecking());

    checker->check();  // not newer any more: cleared
    fetcher->answer(feed("<item><enclosure ferrowisps:version=\"1.0\"/></item><item><enclosure ferrowisps:version=\"9.0\"/></item>"));
    EXPECT_EQ(state.availableVersion(), std::nullopt);
}

TEST_F(CheckerFixture, NoFeedClearsWithoutChecking)
{
    state.setAvailableVersion("3.0");
    QSignalSpy checking(&state, &AmbientUpdateState::isCheckingChanged);
    auto checker = make(std::nullopt);
    checker->check();
    EXPECT_EQ(state.availableVersion(), std::nullopt);
    EXPECT_EQ(checking.count(), 0);
    EXPECT_EQ(fetcher->fetches, 0);
    EXPECT_FALSE(UpdateAvailabilityChecker::feedURLFromSetting(""));
    EXPECT_FALSE(UpdateAvailabilityChecker::feedURLFromSetting("file:///etc/passwd"));
    EXPECT_FALSE(UpdateAvailabilityChecker::feedURLFromSetting("ftp://example.org/feed"));
    EXPECT_TRUE(UpdateAvailabilityChecker::feedURLFromSetting("https://example.org/feed.xml"));
}

TEST_F(CheckerFixture, LoopChecksAtOnceThenEvery1800SecondsAfterTheLastCheck)
{
    auto checker = make();
    checker->start();
    EXPECT_EQ(fetcher->fetches, 1);
    fetcher->answer(std::nullopt);
    scheduler.advance(1799);
    EXPECT_EQ(fetcher->fetches, 1);
    scheduler.advance(1);
    EXPECT_EQ(fetcher->fetches, 2);
    scheduler.advance(5000);  // no next wait until this check has finished
    EXPECT_EQ(fetcher->fetches, 2);
    fetcher->answer(std::nullopt);
    scheduler.advance(1800);
    EXPECT_EQ(fetcher->fetches, 3);
    fetcher->answer(std::nullopt);

    checker->start();  // again: one more check at once, one loop left
    EXPECT_EQ(fetcher->fetches, 4);
    fetcher->answer(std::nullopt);
    scheduler.advance(1800);
    EXPECT_EQ(fetcher->fetches, 5);
}

// Automatic checks switched off, or a test run of the application: start()
// fetches nothing, now or later; a check asked for by hand still runs.
TEST_F(CheckerFixture, AutomaticChecksOffOrATestRunStartsNothing)
{
    for (const bool testRun : {false, true}) {
        automatic = testRun;
        fetcher->fetches = 0;
        auto checker = make();
        checker->setTestRun(testRun);
        checker->start();
        scheduler.advance(4000);
        EXPECT_EQ(fetcher->fetches, 0) << testRun;
        checker->check();
        EXPECT_EQ(fetcher->fetches, 1) << testRun;
        fetcher->answer(std::nullopt);
    }
}

TEST(HttpFeedFetcherTest, LoopbackFeedAndLimits)
{
    LoopbackFeedServer server;
    ASSERT_TRUE(server.isListening());
    const QByteArray body = feed("<item><enclosure ferrowisps:shortVersionString=\"2.5\"/></item>");
    server.respond = [&](const QByteArray& request) {
        if (request.startsWith("GET /big"))
            return LoopbackFeedServer::ok(QByteArray(HttpFeedFetcher::maxBodyBytes + 10, 'x'));
        return LoopbackFeedServer::ok(body);
    };
    AmbientUpdateState state;
    ManualTimeoutScheduler scheduler;
    const auto client = std::make_shared<HttpClient>();
    BackgroundQueue reads(QStringLiteral("feed-reads"), 1);
    UpdateAvailabilityChecker checker(QUrl(server.url("/feed.xml")), "2.0",
                                      std::make_shared<HttpFeedFetcher>(client, reads), scheduler, {}, state);
    checker.check();
    ASSERT_TRUE(waitUntil([&] { return !state.isChecking(); }));
    EXPECT_EQ(state.availableVersion(), "2.5");

    std::optional<std::optional<QByteArray>> big;
    HttpFeedFetcher(client, reads).fetch(QUrl(server.url("/big")), &state, [&](std::optional<QByteArray> b) { big = b; });
    ASSERT_TRUE(waitUntil([&] { return big.has_value(); }));
    EXPECT_FALSE(*big) << "a body over the cap counts as a failure";
    EXPECT_FALSE(HttpFeedFetcher(client, reads).fetchBlocking(QUrl("file:///etc/hostname")));

    // Once the application quits nothing is fetched: the check fails at once.
    reads.close();
    std::optional<std::optional<QByteArray>> late;
    HttpFeedFetcher(client, reads).fetch(QUrl(server.url("/feed.xml")), &state,
                                         [&](std::optional<QByteArray> b) { late = b; });
    ASSERT_TRUE(late.has_value());
    EXPECT_FALSE(*late);
}

TEST(UpdaterTest, AutomaticChecksFollowTheStoredPreference)
{
    QTemporaryDir dir;
    const QString file = dir.filePath("prefs.ini");
    struct Case { const char* stored; bool on; };
    // The INI file keeps Booleans as text; anything else leaves checks on.
    const Case cases[] = {{nullptr, true}, {"false", false}, {"true", true}, {"often", true}, {"", true}};
    for (const Case& c : cases) {
        QSettings raw(file, QSettings::IniFormat);
        raw.clear();
        if (c.stored)
            raw.setValue(PreferenceKeys::automaticallyChecksForUpdates, c.stored);
        raw.sync();
        Preferences preferences(std::make_unique<QSettings>(file, QSettings::IniFormat));
        EXPECT_EQ(Updater::automaticChecksEnabled(preferences), c.on) << (c.stored ? c.stored : "missing");
    }

    Preferences preferences(std::make_unique<QSettings>(dir.filePath("other.ini"), QSettings::IniFormat));
    AmbientUpdateState state;
    ManualTimeoutScheduler scheduler;
    Updater updater(preferences,
                    std::make_unique<UpdateAvailabilityChecker>(std::nullopt, "1.0", nullptr, scheduler,
                                                                std::function<bool()>(), state),
                    state, false, QUrl("https://example.invalid/releases.html"), {});
    QSignalSpy changes(&updater, &Updater::automaticallyChecksChanged);
    preferences.setValue(PreferenceKeys::automaticallyChecksForUpdates, false);
    EXPECT_FALSE(updater.automaticallyChecks()) << "a change made in the store is followed";
    updater.setAutomaticallyChecks(true);
    updater.setAutomaticallyChecks(true);
    EXPECT_TRUE(preferences.boolValue(PreferenceKeys::automaticallyChecksForUpdates));
    ASSERT_EQ(changes.count(), 2) << "each change announced once";
    EXPECT_FALSE(changes.at(0).at(0).toBool());
}

}  // namespace
