#include "ui/coach/coachtourcontroller.h"

#include "platform/notificationcenter.h"
#include "ui/common/onboardingmanager.h"

CoachTourController::CoachTourController(OnboardingManager& onboarding, QObject* parent)
    : QObject(parent), m_onboarding(onboarding)
{
}

void CoachTourController::setCurrent(CoachState state)
{
    if (state == m_current)
        return;
    m_current = state;
    emit currentChanged(state);
    NotificationCenter::defaultCenter().post(OnboardingNotifications::coachStateChanged, this,
                                             {{QStringLiteral("state"), int(state)}});
}

void CoachTourController::setActiveWorkflowID(const std::optional<QUuid>& id)
{
    if (id == m_activeWorkflowID)
        return;
    m_activeWorkflowID = id;
    emit activeWorkflowIDChanged();
}

void CoachTourController::setWorkflowCountProvider(std::function<qsizetype()> provider)
{
    m_workflowCountProvider = provider ? std::move(provider) : [] { return qsizetype(0); };
    emit workflowCountProviderChanged();
}

bool CoachTourController::evaluateAutoShow() const
{
    if (m_onboarding.replayRequested())
        return true;
    return m_workflowCountProvider() == 0 && !m_onboarding.hasSeenOnboarding();
}

void CoachTourController::start()
{
    if (m_current != CoachState::Dormant)
        return;
    setActiveWorkflowID(std::nullopt);
    m_onboarding.setReplayRequested(false);
    setCurrent(CoachState::Welcome);
}
