#include "ui/common/approuter.h"
#include "ui/common/onboardingmanager.h"

#include "model/workflow.h"
#include "platform/appdatadirectory.h"
#include "platform/preferences.h"

#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

struct RouterFixture : ::testing::Test {
    AppRouter router;
    Workflow a{QUuid::createUuid(), "A"}, b{QUuid::createUuid(), "B"}, c{QUuid::createUuid(), "C"};
    QString shown() const { return router.selectedWorkflow() ? router.selectedWorkflow()->name() : "library"; }
};

TEST_F(RouterFixture, JumpsAndBackTable)
{
    struct Step { std::function<void(RouterFixture&)> act; const char* shown; int stack; };
    const Step steps[] = {
        {[](RouterFixture& f) { f.router.open(&f.a); }, "A", 0},
        {[](RouterFixture& f) { f.router.jump(&f.b); }, "B", 1},
        {[](RouterFixture& f) { f.router.jump(&f.c); }, "C", 2},
        {[](RouterFixture& f) { f.router.jump(&f.c); }, "C", 2},  // same flow: nothing pushed
        {[](RouterFixture& f) { f.router.jumpBack(); }, "B", 1},
        {[](RouterFixture& f) { f.router.jumpBack(); }, "A", 0},
        {[](RouterFixture& f) { f.router.jumpBack(); }, "library", 0},
        {[](RouterFixture& f) { f.router.jump(&f.a); }, "A", 0},   // from the library: nothing pushed
        {[](RouterFixture& f) { f.router.jump(&f.b); }, "B", 1},
        {[](RouterFixture& f) { f.router.open(&f.c); }, "C", 0},   // open forgets the history
        {[](RouterFixture& f) { f.router.jumpBack(); }, "library", 0},
    };
    int i = 0;
    for (const Step& step : steps) {
        step.act(*this);
        EXPECT_EQ(shown(), step.shown) << "step " << i;
        EXPECT_EQ(router.jumpStack().size(), step.stack) << "step " << i;
        ++i;
    }
}

TEST_F(RouterFixture, PendingRunAndAnnouncements)
{
    QSignalSpy pending(&router, &AppRouter::pendingRunIDChanged);
    QSignalSpy selected(&router, &AppRouter::selectedWorkflowChanged);
    QSignalSpy stack(&router, &AppRouter::jumpStackChanged);
    const QUuid run = QUuid::createUuid();
    router.open(&a, run);
    EXPECT_EQ(router.pendingRunID(), run);
    router.setPendingRunID(run);
    EXPECT_EQ(pending.count(), 1) << "the same run id twice announces once";
    router.open(&a);  // same flow again: still announced
    EXPECT_EQ(selected.count(), 2);
    EXPECT_EQ(router.pendingRunID(), std::nullopt);
    router.goHome();
    EXPECT_EQ(stack.count(), 3) << "every stack assignment announces, also an empty one";
}

TEST(OnboardingTest, SeenFlagPersistsAndAlwaysWrites)
{
    QTemporaryDir dir;
    Preferences settings(std::make_unique<QSettings>(dir.filePath("prefs.ini"), QSettings::IniFormat));
    {
        OnboardingManager manager(settings);
        EXPECT_FALSE(manager.hasSeenOnboarding());
        QSignalSpy spy(&manager, &OnboardingManager::hasSeenOnboardingChanged);
        manager.setHasSeenOnboarding(false);
        EXPECT_EQ(spy.count(), 0);
        EXPECT_TRUE(settings.contains(PreferenceKeys::onboardingSeen)) << "written even when unchanged";
        manager.setHasSeenOnboarding(true);
        EXPECT_EQ(spy.count(), 1);
        settings.setValue(PreferenceKeys::onboardingSeen, false);
        EXPECT_FALSE(manager.hasSeenOnboarding()) << "a change made in the store is followed";
        EXPECT_EQ(spy.count(), 2);
        manager.setHasSeenOnboarding(true);
        EXPECT_EQ(spy.count(), 3);
        QSignalSpy replay(&manager, &OnboardingManager::replayRequestedChanged);
        manager.setReplayRequested(true);
        manager.setReplayRequested(true);
        EXPECT_EQ(replay.count(), 1);
    }
    OnboardingManager again(settings);
    EXPECT_TRUE(again.hasSeenOnboarding());
    EXPECT_FALSE(again.replayRequested()) << "never kept";
}

TEST(OnboardingTest, WelcomeFileWrittenTwiceIsOneFileOfTheOwnersAlone)
{
    // The usual desktop umask: what is made without asking is open to others.
    const mode_t umaskBefore = ::umask(022);
    const auto restoreUmask = qScopeGuard([umaskBefore] { ::umask(umaskBefore); });
    QTemporaryDir dir;
    Preferences settings(std::make_unique<QSettings>(dir.filePath("prefs.ini"), QSettings::IniFormat));
    OnboardingManager manager(settings);
    EXPECT_TRUE(OnboardingManager::welcomeFolder().startsWith(testDataDirectory()));
    auto first = manager.writeWelcomeFile();
    ASSERT_TRUE(first) << first.error().toStdString();
    auto second = manager.writeWelcomeFile();
    ASSERT_TRUE(second);
    EXPECT_EQ(*first, *second);
    QFile file(*second);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), "Hi. This is your first Ferrowisps trigger.\n");
    // Nothing the first session makes in the data folder is open to others.
    for (const QString& path : {*second, OnboardingManager::welcomeFolder(), QFileInfo(OnboardingManager::welcomeFolder()).path()}) {
        struct stat info {};
        ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &info), 0) << path.toStdString();
        EXPECT_EQ(info.st_mode & 077, 0u) << path.toStdString();
    }
}

}  // namespace
