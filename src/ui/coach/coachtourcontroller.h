#pragma once

#include <QObject>
#include <QUuid>

#include <functional>
#include <optional>

class OnboardingManager;

// The guided tour's states. The tour's own steps join as the tour is built.
enum class CoachState { Dormant, Welcome };

// The guided tour's controller: its state, the flow it follows, and the rule
// that decides whether it starts by itself. Main thread.
class CoachTourController : public QObject {
    Q_OBJECT
public:
    explicit CoachTourController(OnboardingManager& onboarding, QObject* parent = nullptr);

    CoachState current() const { return m_current; }
    // An unchanged state is ignored; otherwise stored and announced (also as
    // the notification "ferrowisps.coachStateChanged").
    void setCurrent(CoachState state);

    std::optional<QUuid> activeWorkflowID() const { return m_activeWorkflowID; }
    void setActiveWorkflowID(const std::optional<QUuid>& id);

    // Answers the number of flows; every assignment announces.
    void setWorkflowCountProvider(std::function<qsizetype()> provider);
    qsizetype workflowCount() const { return m_workflowCountProvider(); }

    // True while a replay is asked for; otherwise only for someone with no
    // flows who has not seen the tour.
    bool evaluateAutoShow() const;
    // From dormant only: no followed flow, replay request cleared, welcome.
    void start();

    OnboardingManager& onboardingManager() const { return m_onboarding; }

signals:
    void currentChanged(CoachState state);
    void activeWorkflowIDChanged();
    void workflowCountProviderChanged();

private:
    OnboardingManager& m_onboarding;
    CoachState m_current = CoachState::Dormant;
    std::optional<QUuid> m_activeWorkflowID;
    std::function<qsizetype()> m_workflowCountProvider = [] { return qsizetype(0); };
};
