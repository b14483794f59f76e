#pragma once

#include "platform/optionalservice.h"

#include "ui/coach/coachstate.h"

#include <QObject>
#include <QPointer>
#include <QUuid>

#include <optional>

class CoachTourController;
class NotificationCenter;
class WorkflowViewModel;

// The tour's hold on the flow editor's screen: changes of the open flow
// (nodes or connections added or removed, results arriving, a run starting)
// re-check the tour, "Show me how" acts on the open flow, and the run step
// ends by itself twelve seconds after the last run start. Without a
// controller it does nothing. Lives as long as the screen; a time-out it set
// outlives it (closing the editor does not cancel the run step's end).
class CoachContentViewWiring final : public QObject {
    Q_OBJECT
public:
    CoachContentViewWiring(OptionalService<CoachTourController> controller, WorkflowViewModel& workflowVM,
                           NotificationCenter& notifications, QObject* parent = nullptr);

    // The screen came into view.
    void screenShown();
    // Performs a step on the open flow, then re-checks (steps 2 to 5).
    void showMeHow(CoachStep step);
    // The pending run time-out's id on the controller's scheduler.
    std::optional<QUuid> runFlowTimeout() const { return m_runFlowTimeout; }

private:
    void evaluate();
    void countsChanged();
    void runningChanged();
    void dropWelcomeFile();
    void stateChanged();

    QPointer<CoachTourController> m_controller;
    WorkflowViewModel& m_workflowVM;
    qsizetype m_nodeCount;
    qsizetype m_connectionCount;
    qsizetype m_resultCount;
    bool m_wasRunning;
    std::optional<QUuid> m_runFlowTimeout;
};
