#include "platform/keepawakemanager.h"

#include "platform/notificationcenter.h"
#include "support/manualclock.h"
#include "support/manualtimeoutscheduler.h"
#include "support/privatebus.h"

#include <QDBusArgument>
#include <QDeadlineTimer>
#include <QObject>
#include <QTest>

#include <gtest/gtest.h>

#include <cmath>
#include <optional>

namespace {

// Records every assertion made and released; refuses while `refuse` is set.
class FakeAssertions final : public PowerAssertionManaging {
public:
    std::optional<quint32> createAssertion(const QString& type, const QString& name) override
    {
        events << QStringLiteral("create %1 %2").arg(type, name);
        if (refuse)
            return std::nullopt;
        live.insert(next);
        return next++;
    }
    void releaseAssertion(quint32 id) override
    {
        events << QStringLiteral("release %1").arg(id);
        live.remove(id);
    }
    bool refuse = false;
    quint32 next = 100;
    QSet<quint32> live;
    QStringList events;
};

class KeepAwakeFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        manager = KeepAwakeManager::create(assertions, scheduler, clock);
        token = NotificationCenter::defaultCenter().addObserver(KeepAwakeManager::didChangeNotification, &context,
                                                                [this](const Notification& n) {
                                                                    if (n.sender == manager.get())
                                                                        ++posts;
                                                                });
    }
    void TearDown() override { NotificationCenter::defaultCenter().removeObserver(token); }

    ManualClock clock;
    std::shared_ptr<FakeAssertions> assertions = std::make_shared<FakeAssertions>();
    std::shared_ptr<ManualTimeoutScheduler> scheduler = std::make_shared<ManualTimeoutScheduler>();
    std::shared_ptr<KeepAwakeManager> manager;
    QObject context;
    NotificationCenter::Token token = 0;
    int posts = 0;
};

} // namespace

TEST_F(KeepAwakeFixture, ScopeAndTimeoutChooseTheAssertionAndTheDeadline)
{
    struct Case {
        QString scope;
        double minutes;
        QString type;
        std::optional<double> remaining;
    };
    const QString display = KeepAwakeManager::displaySleepType;
    const QString system = KeepAwakeManager::systemSleepType;
    const Case cases[] = {
        { "systemOnly", 0, system, std::nullopt },
        { "screenOn", 30, display, 1800 },
        { "SystemOnly", 0, display, std::nullopt },  // letter case counts
        { "", 0, display, std::nullopt },
        { "anything", -5, display, std::nullopt },   // a negative timeout has no deadline
        { "systemOnly", std::nan(""), system, std::nullopt },
    };
    for (const Case& c : cases) {
        const QUuid id = QUuid::createUuid();
        assertions->events.clear();
        ASSERT_TRUE(manager->acquire(id, c.scope, c.minutes));
        EXPECT_EQ(assertions->events, QStringList { "create " + c.type + " Ferrowisps Keep Computer Awake" })
            << c.scope.toStdString();
        EXPECT_EQ(manager->remaining(id), c.remaining) << c.scope.toStdString();
    }
    EXPECT_EQ(posts, 6);
}

TEST_F(KeepAwakeFixture, ATimedHoldEndsByItselfAndReportsWhatIsLeft)
{
    const QUuid id = QUuid::createUuid();
    ASSERT_TRUE(manager->acquire(id, "screenOn", 30));
    clock.advance(600);
    EXPECT_DOUBLE_EQ(*manager->remaining(id), 1200);
    EXPECT_DOUBLE_EQ(*manager->longestRemaining(), 1200);
    // The wall clock jumped past the deadline (the machine slept): 0 until the timer runs.
    clock.advance(3600);
    EXPECT_EQ(manager->remaining(id), 0.0);
    EXPECT_EQ(assertions->live.size(), 1);
    scheduler->advance(1800);
    EXPECT_EQ(manager->remaining(id), std::nullopt);
    EXPECT_TRUE(assertions->live.isEmpty());
    EXPECT_EQ(posts, 2);
}

TEST_F(KeepAwakeFixture, ReacquiringReplacesTheHoldAndALateTimeoutOfTheFirstChangesNothing)
{
    const QUuid id = QUuid::createUuid();
    ASSERT_TRUE(manager->acquire(id, "screenOn", 10));
    const quint64 first = *manager->generation(id);
    ASSERT_TRUE(manager->acquire(id, "screenOn", 60));
    EXPECT_GT(*manager->generation(id), first);
    // The new blocker exists before the old one goes.
    EXPECT_EQ(assertions->events.mid(1), (QStringList { "create " + KeepAwakeManager::displaySleepType + " Ferrowisps Keep Computer Awake",
                                                        "release 100" }));
    // The first acquire's timeout arrives late: the second hold and its timer stay.
    manager->release(id, first);
    EXPECT_TRUE(manager->generation(id).has_value());
    EXPECT_EQ(scheduler->pendingCount(), 1);
    scheduler->advance(600);
    EXPECT_TRUE(manager->generation(id).has_value());
    scheduler->advance(3000);
    EXPECT_FALSE(manager->generation(id).has_value());
    EXPECT_TRUE(assertions->live.isEmpty());
}

TEST_F(KeepAwakeFixture, ARefusedAssertionEndsThePreviousHoldAndStillPosts)
{
    const QUuid id = QUuid::createUuid();
    ASSERT_TRUE(manager->acquire(id, "screenOn", 0));
    assertions->refuse = true;
    EXPECT_FALSE(manager->acquire(id, "screenOn", 5));
    EXPECT_FALSE(manager->generation(id).has_value());
    EXPECT_TRUE(assertions->live.isEmpty());
    EXPECT_EQ(scheduler->pendingCount(), 0);
    EXPECT_EQ(posts, 2);
}

TEST_F(KeepAwakeFixture, ReleaseAllEndsEveryHoldAndPostsOnce)
{
    EXPECT_EQ(manager->releaseAll(), 0);
    manager->release(QUuid::createUuid());
    EXPECT_EQ(posts, 0);

    ASSERT_TRUE(manager->acquire(QUuid::createUuid(), "screenOn", 5));
    ASSERT_TRUE(manager->acquire(QUuid::createUuid(), "systemOnly", 60));
    ASSERT_TRUE(manager->acquire(QUuid::createUuid(), "screenOn", 0));
    EXPECT_NEAR(*manager->longestRemaining(), 3600, 1e-6);
    posts = 0;
    EXPECT_EQ(manager->releaseAll(), 3);
    EXPECT_EQ(posts, 1);
    EXPECT_TRUE(assertions->live.isEmpty());
    EXPECT_EQ(scheduler->pendingCount(), 0);
    EXPECT_EQ(manager->longestRemaining(), std::nullopt);
}

TEST_F(KeepAwakeFixture, HoldsWithoutDeadlineHaveNoLongestRemainingTime)
{
    ASSERT_TRUE(manager->acquire(QUuid::createUuid(), "screenOn", 0));
    EXPECT_EQ(manager->longestRemaining(), std::nullopt);
}

// logind on a private system bus: the inhibitor is taken with the node's
// words and dropped when the hold ends.
TEST(LogindPowerAssertions, TakeAndDropTheIdleInhibitor)
{
    if (const QString missing = PrivateBus::missingTools(); !missing.isEmpty())
        GTEST_SKIP() << "logind test skipped: " << missing.toStdString();
    PrivateBus bus;
    ASSERT_FALSE(bus.address().isEmpty());
    ASSERT_TRUE(bus.startMock(QStringLiteral("logind"), QStringLiteral("org.freedesktop.login1"), true));

    const auto inhibitors = [&] {
        QDBusMessage message = QDBusMessage::createMethodCall(
            QStringLiteral("org.freedesktop.login1"), QStringLiteral("/org/freedesktop/login1"),
            QStringLiteral("org.freedesktop.login1.Manager"), QStringLiteral("ListInhibitors"));
        const QDBusMessage reply = bus.connection().call(message);
        QStringList rows;
        if (reply.type() != QDBusMessage::ReplyMessage)
            return rows;
        const QDBusArgument argument = reply.arguments().constFirst().value<QDBusArgument>();
        argument.beginArray();
        while (!argument.atEnd()) {
            QString what, who, why, mode;
            uint uid = 0, pid = 0;
            argument.beginStructure();
            argument >> what >> who >> why >> mode >> uid >> pid;
            argument.endStructure();
            rows << QStringList { what, who, why, mode }.join(u'|');
        }
        argument.endArray();
        return rows;
    };

    // The session bus of this test has no screen saver: the logind inhibitor alone counts.
    LogindPowerAssertionManager assertions(bus.connection(), bus.connection());
    const auto id = assertions.createAssertion(KeepAwakeManager::systemSleepType, KeepAwakeManager::assertionName);
    ASSERT_TRUE(id.has_value());
    EXPECT_EQ(inhibitors(), QStringList { "idle|Ferrowisps|Ferrowisps Keep Computer Awake|block" });
    assertions.releaseAssertion(*id);
    // logind drops the inhibitor once it sees the descriptor closed.
    EXPECT_TRUE(QTest::qWaitFor([&] { return inhibitors().isEmpty(); }, 10000));
}

TEST(LogindPowerAssertions, NoServiceMeansNoAssertion)
{
    if (const QString missing = PrivateBus::missingTools(); !missing.isEmpty())
        GTEST_SKIP() << "logind test skipped: " << missing.toStdString();
    PrivateBus bus;
    ASSERT_FALSE(bus.address().isEmpty());
    LogindPowerAssertionManager assertions(bus.connection(), bus.connection());
    EXPECT_FALSE(assertions.createAssertion(KeepAwakeManager::displaySleepType, KeepAwakeManager::assertionName));
}
