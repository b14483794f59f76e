#pragma once

#include "model/workflownode.h"
#include "ui/coach/coachstate.h"

#include <QList>
#include <QObject>
#include <QUuid>

#include <expected>
#include <functional>
#include <optional>

class HomeViewModel;
class NotificationCenter;
class OnboardingManager;
class TimeoutScheduling;
class Workflow;
class WorkflowViewModel;
struct NodeExecutionResult;

// Why a step could not perform itself: a node it needs is missing.
struct CoachAutoPerformError {
    QString message;
    bool operator==(const CoachAutoPerformError&) const = default;
};

// The guided tour's single source of truth: where it stands, the flow it
// follows (none: any open flow), whether it starts by itself, and the checks
// that move it on as the library and the open flow change. During the run
// step it drops a file into the watched folder so the trigger fires for real.
// It shows nothing itself. Main thread.
class CoachTourController : public QObject {
    Q_OBJECT
public:
    // The delay of the welcome file after a run of the tour's flow starts.
    static constexpr double kFixtureDropDelay = 0.6;
    // The run step ends by itself this long after the last run start.
    static constexpr double kRunStepTimeout = 12.0;

    // `notifications` carries "ferrowisps.coachStateChanged"; `scheduler`
    // times the welcome file (and the editors' run time-outs).
    CoachTourController(OnboardingManager& onboarding, TimeoutScheduling& scheduler, NotificationCenter& notifications,
                        QObject* parent = nullptr);
    ~CoachTourController() override;

    CoachState current() const { return m_current; }
    // An unchanged state is ignored; otherwise stored and announced (also as
    // the notification "ferrowisps.coachStateChanged", with the state's key
    // under "state").
    void setCurrent(CoachState state);

    std::optional<QUuid> activeWorkflowID() const { return m_activeWorkflowID; }
    void setActiveWorkflowID(const std::optional<QUuid>& id);

    // Answers the number of flows.
    void setWorkflowCountProvider(std::function<qsizetype()> provider);
    qsizetype workflowCount() const { return m_workflowCountProvider(); }

    // True while a replay is asked for; otherwise only for someone with no
    // flows who has not seen the tour.
    bool evaluateAutoShow() const;
    // From dormant only: no followed flow, replay request cleared, welcome.
    void start();
    // "Start tour": welcome to the first step.
    void beginSteps();
    // "Skip", "Skip tour": unless dormant, the tour is marked seen, forgets
    // its flow and goes dormant.
    void skip();
    // "Done": the same, from the end card only.
    void finish();

    // Why the run step ended without the notification being shown (none:
    // it was shown). Set only while the tour stands at its end.
    std::optional<QString> runProblem() const { return m_runProblem; }
    // The run step's time ran out: the end card, saying what went wrong.
    void endRunStep(const QString& problem);
    // "Try again" on an end card with a problem: back to the run step.
    void retryRunStep();
    // What went wrong in a run of the tour's flow, in a sentence for its end
    // card: the first failed node and its message, or that nothing ran.
    static QString describeRunProblem(const QList<NodeExecutionResult>& results, const Workflow& flow);

    // Re-checks the current step against the library (read only on the first
    // step) and the open flow, and moves on at most one step. A flow other
    // than the followed one moves nothing, except on the first step, where
    // it becomes the followed one.
    void evaluate(HomeViewModel* homeVM, WorkflowViewModel* workflowVM);
    bool isTourFlow(const Workflow& flow) const;
    // Whether the step's work is in the flow (none: false).
    static bool isStepSatisfied(CoachStep step, const Workflow* flow);
    // Whether the results hold a success of the flow's Notification node.
    static bool notificationSucceeded(const QList<NodeExecutionResult>& results, const Workflow& flow);
    // Points the flow's Directory Changed node at the tour folder when it
    // watches nothing yet, making the folder (owner-only) when it is missing.
    // A manual run of the node then stands in for the welcome file's
    // arrival (its test file), so the notification's values are filled.
    static void prefillWatchPath(Workflow& flow);
    // The tour folder: <data folder>/Onboarding/Watch.
    static QString tourFolder();

    // Writes the welcome file after `seconds`, replacing a drop still
    // pending; only on the run step (otherwise none and nothing changes).
    // Gives the drop's id on the scheduler.
    std::optional<QUuid> scheduleFixtureDrop(double seconds);
    std::optional<QUuid> pendingFixtureDrop() const { return m_pendingFixtureDrop; }

    // "Show me how" on the open flow (steps 2, 4 and 5; step 3 is one added
    // node). performStep2 also makes the tour folder when it is missing.
    static WorkflowNodePtr performStep2(WorkflowViewModel& workflowVM);
    static WorkflowNodePtr performStep3(WorkflowViewModel& workflowVM);
    [[nodiscard]] static std::expected<void, CoachAutoPerformError> performStep4(WorkflowViewModel& workflowVM);
    [[nodiscard]] static std::expected<void, CoachAutoPerformError> performStep5(WorkflowViewModel& workflowVM);

    OnboardingManager& onboardingManager() const { return m_onboarding; }
    TimeoutScheduling& scheduler() const { return m_scheduler; }

signals:
    void currentChanged(CoachState state);
    void activeWorkflowIDChanged();

private:
    void endTour();

    OnboardingManager& m_onboarding;
    TimeoutScheduling& m_scheduler;
    NotificationCenter& m_notifications;
    CoachState m_current = CoachState::Dormant;
    std::optional<QUuid> m_activeWorkflowID;
    std::function<qsizetype()> m_workflowCountProvider = [] { return qsizetype(0); };
    std::optional<QUuid> m_pendingFixtureDrop;
    std::optional<QString> m_runProblem;
};

Q_DECLARE_METATYPE(CoachState)
