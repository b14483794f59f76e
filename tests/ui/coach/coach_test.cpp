#include "ui/coach/coachtourcontroller.h"

#include "platform/preferences.h"
#include "ui/common/onboardingmanager.h"

#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

TEST(CoachTourTest, AutoShowTable)
{
    struct Case { bool replay; qsizetype flows; bool seen; bool shows; };
    const Case cases[] = {
        {false, 0, false, true}, {false, 0, true, false}, {false, 3, false, false},
        {true, 3, true, true},   {true, 0, false, true},
    };
    for (const Case& c : cases) {
        QTemporaryDir dir;
        Preferences settings(std::make_unique<QSettings>(dir.filePath("p.ini"), QSettings::IniFormat));
        OnboardingManager onboarding(settings);
        onboarding.setHasSeenOnboarding(c.seen);
        onboarding.setReplayRequested(c.replay);
        CoachTourController coach(onboarding);
        coach.setWorkflowCountProvider([&] { return c.flows; });
        EXPECT_EQ(coach.evaluateAutoShow(), c.shows) << c.replay << c.flows << c.seen;
    }
}

TEST(CoachTourTest, StartOnlyFromDormant)
{
    QTemporaryDir dir;
    Preferences settings(std::make_unique<QSettings>(dir.filePath("p.ini"), QSettings::IniFormat));
    OnboardingManager onboarding(settings);
    onboarding.setReplayRequested(true);
    CoachTourController coach(onboarding);
    coach.setActiveWorkflowID(QUuid::createUuid());
    QSignalSpy states(&coach, &CoachTourController::currentChanged);
    coach.start();
    EXPECT_EQ(coach.current(), CoachState::Welcome);
    EXPECT_FALSE(coach.activeWorkflowID());
    EXPECT_FALSE(onboarding.replayRequested());
    coach.setActiveWorkflowID(QUuid::createUuid());
    coach.start();  // not dormant: nothing changes
    EXPECT_TRUE(coach.activeWorkflowID());
    coach.setCurrent(CoachState::Welcome);
    EXPECT_EQ(states.count(), 1);
}

}  // namespace
