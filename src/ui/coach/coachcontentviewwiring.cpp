#include "ui/coach/coachcontentviewwiring.h"

#include "model/workflow.h"
#include "platform/notificationcenter.h"
#include "platform/timeoutscheduling.h"
#include "ui/coach/coachtourcontroller.h"
#include "ui/common/onboardingmanager.h"
#include "ui/editor/workflowviewmodel.h"

#include <QWidget>

CoachContentViewWiring::CoachContentViewWiring(OptionalService<CoachTourController> controller, WorkflowViewModel& workflowVM,
                                               NotificationCenter& notifications, QObject* parent)
    : QObject(parent), m_controller(controller.get()), m_workflowVM(workflowVM),
      m_nodeCount(workflowVM.workflow().nodes().size()),
      m_connectionCount(workflowVM.workflow().connections().size()),
      m_resultCount(workflowVM.session().executionResults().size()), m_wasRunning(workflowVM.session().isRunning())
{
    if (!controller)
        return;
    Workflow& flow = workflowVM.workflow();
    connect(&flow, &Workflow::nodesChanged, this, &CoachContentViewWiring::countsChanged);
    connect(&flow, &Workflow::connectionsChanged, this, &CoachContentViewWiring::countsChanged);
    connect(&workflowVM.session(), &RunSession::executionResultsChanged, this, &CoachContentViewWiring::countsChanged);
    connect(&workflowVM.session(), &RunSession::isRunningChanged, this, &CoachContentViewWiring::runningChanged);
    connect(controller, &CoachTourController::currentChanged, this, &CoachContentViewWiring::stateChanged);
    notifications.addObserver(OnboardingNotifications::coachShowMeHowRequested, this, [this](const Notification& note) {
        // A card of another window asked: only that window's editor acts.
        const auto* screen = qobject_cast<QWidget*>(this->parent());
        if (note.sender && screen && note.sender != static_cast<const void*>(screen->window()))
            return;
        const QVariant raw = note.userInfo.value(OnboardingNotifications::coachStepKey);
        bool ok = false;
        const int value = raw.toInt(&ok);
        if (!raw.isValid() || !ok)
            return;
        if (const std::optional<CoachStep> step = coachStepFromRawValue(value))
            showMeHow(*step);
    });
}

void CoachContentViewWiring::screenShown()
{
    evaluate();
}

void CoachContentViewWiring::evaluate()
{
    if (m_controller)
        m_controller->evaluate(nullptr, &m_workflowVM);
}

void CoachContentViewWiring::countsChanged()
{
    // Counts only: a config edit (typing a title) waits for the next count
    // change or a "Show me how".
    const qsizetype nodes = m_workflowVM.workflow().nodes().size();
    const qsizetype connections = m_workflowVM.workflow().connections().size();
    const qsizetype results = m_workflowVM.session().executionResults().size();
    if (nodes == m_nodeCount && connections == m_connectionCount && results == m_resultCount)
        return;
    m_nodeCount = nodes;
    m_connectionCount = connections;
    m_resultCount = results;
    evaluate();
}

void CoachContentViewWiring::runningChanged()
{
    const bool running = m_workflowVM.session().isRunning();
    const bool started = running && !m_wasRunning;
    m_wasRunning = running;
    if (!started || !m_controller)
        return;
    CoachTourController& controller = *m_controller;
    dropWelcomeFile();
    TimeoutScheduling& scheduler = controller.scheduler();
    if (m_runFlowTimeout)
        scheduler.cancel(*m_runFlowTimeout);
    if (!controller.current().isAction(CoachStep::RunFlow))
        return;
    m_runFlowTimeout = QUuid::createUuid();
    // Time ran out without the notification: the end card says what went
    // wrong, read from the last run while the editor is still there.
    scheduler.schedule(*m_runFlowTimeout, CoachTourController::kRunStepTimeout,
                       [controller = QPointer<CoachTourController>(m_controller),
                        workflowVM = QPointer<WorkflowViewModel>(&m_workflowVM)] {
                           if (!controller || !controller->current().isAction(CoachStep::RunFlow))
                               return;
                           controller->endRunStep(
                               workflowVM ? CoachTourController::describeRunProblem(workflowVM->session().executionResults(),
                                                                                     workflowVM->workflow())
                                          : QStringLiteral("The flow's editor was closed before its run finished."));
                       });
}

void CoachContentViewWiring::dropWelcomeFile()
{
    // The run just started stands in for the welcome file's arrival (it
    // names the file, its folder and the time), and the file lands in the
    // watch folder after it. The run step makes the one run asked for: the
    // tour switches no trigger on, and drops nothing while the flow's
    // triggers are on, where the file would fire a second run.
    if (!m_workflowVM.isArmed())
        (void)m_controller->scheduleFixtureDrop(CoachTourController::kFixtureDropDelay);
}

void CoachContentViewWiring::stateChanged()
{
    if (!m_controller || m_controller->current().isAction(CoachStep::RunFlow) || !m_runFlowTimeout)
        return;
    m_controller->scheduler().cancel(*m_runFlowTimeout);
    m_runFlowTimeout.reset();
}

void CoachContentViewWiring::showMeHow(CoachStep step)
{
    if (!m_controller)
        return;
    switch (step) {
    case CoachStep::OpenNewFlow:
        return;  // the library makes the demo flow
    case CoachStep::DragDirectoryChanged:
        CoachTourController::performStep2(m_workflowVM);
        break;
    case CoachStep::DragNotification:
        CoachTourController::performStep3(m_workflowVM);
        break;
    case CoachStep::ConnectNodes:
        // A missing node leaves the flow and the step as they are.
        (void)CoachTourController::performStep4(m_workflowVM);
        break;
    case CoachStep::ConfigureNotification:
        (void)CoachTourController::performStep5(m_workflowVM);
        break;
    case CoachStep::RunFlow:
        // The run's results and its start drive the tour from here.
        m_workflowVM.run(std::nullopt, Payload{}, false);
        dropWelcomeFile();
        return;
    }
    evaluate();
}
