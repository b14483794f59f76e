#include "ui/coach/coachtourcontroller.h"

#include "engine/aiexecutionerror.h"
#include "model/blanktrim.h"
#include "model/workflow.h"
#include "platform/appdatadirectory.h"
#include "platform/notificationcenter.h"
#include "platform/timeoutscheduling.h"
#include "ui/common/onboardingmanager.h"
#include "ui/editor/workflowviewmodel.h"
#include "ui/library/homeviewmodel.h"

#include <QLoggingCategory>

namespace {

Q_LOGGING_CATEGORY(lcCoach, "com.ferrowisps.app.coach")

const QLatin1String kDirectoryChanged("trigger.directory_changed");
const QLatin1String kNotification("action.notification");

// The first node of the type in the flow's node map (ordered by id, so the
// choice is fixed when a flow holds several).
WorkflowNodePtr firstNodeOfType(const Workflow& flow, QLatin1String typeID)
{
    for (const WorkflowNodePtr& node : flow.nodes())
        if (node->typeID() == typeID)
            return node;
    return nullptr;
}

// A configuration value as text: missing or not text counts as empty.
QString configText(const WorkflowNode& node, const QString& key)
{
    const auto it = node.config().constFind(key);
    if (it == node.config().constEnd())
        return {};
    return it->stringValue().value_or(QString());
}

// The tour folder, made owner-only when it is missing: an armed watch on a
// folder that does not exist fails until the welcome file makes it.
QString ensureTourFolder()
{
    const QString folder = CoachTourController::tourFolder();
    if (const QString problem = makePrivateFolder(folder); !problem.isEmpty())
        qCWarning(lcCoach) << "The tour folder could not be made:" << problem;
    return folder;
}

// Points a Directory Changed node at the tour folder. A run without an event
// (the Run button, the run step's "Show me how") carries the node's test file
// instead: the welcome file the tour drops there, unless the user chose one.
void watchTourFolder(WorkflowNode& trigger)
{
    trigger.setConfigValue(QStringLiteral("watchPath"), AnyCodable(ensureTourFolder()));
    if (configText(trigger, QStringLiteral("testFilePath")).isEmpty())
        trigger.setConfigValue(QStringLiteral("testFilePath"), AnyCodable(OnboardingManager::welcomeFilePath()));
}

}  // namespace

CoachTourController::CoachTourController(OnboardingManager& onboarding, TimeoutScheduling& scheduler,
                                         NotificationCenter& notifications, QObject* parent)
    : QObject(parent), m_onboarding(onboarding), m_scheduler(scheduler), m_notifications(notifications)
{
}

CoachTourController::~CoachTourController()
{
    // A drop still waiting would write through a controller that is gone.
    if (m_pendingFixtureDrop)
        m_scheduler.cancel(*m_pendingFixtureDrop);
}

void CoachTourController::setCurrent(CoachState state)
{
    if (state == m_current)
        return;
    if (state != CoachState::End)
        m_runProblem.reset();
    m_current = state;
    emit currentChanged(state);
    m_notifications.post(OnboardingNotifications::coachStateChanged, this, {{QStringLiteral("state"), state.key()}});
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
}

bool CoachTourController::evaluateAutoShow() const
{
    if (m_onboarding.replayRequested())
        return true;
    return m_workflowCountProvider() <= 0 && !m_onboarding.hasSeenOnboarding();
}

void CoachTourController::start()
{
    if (m_current != CoachState::Dormant)
        return;
    setActiveWorkflowID(std::nullopt);
    m_onboarding.setReplayRequested(false);
    setCurrent(CoachState::Welcome);
}

void CoachTourController::beginSteps()
{
    if (m_current == CoachState::Welcome)
        setCurrent(CoachState::action(CoachStep::OpenNewFlow));
}

void CoachTourController::skip()
{
    if (m_current != CoachState::Dormant)
        endTour();
}

void CoachTourController::finish()
{
    if (m_current == CoachState::End)
        endTour();
}

void CoachTourController::endRunStep(const QString& problem)
{
    if (!m_current.isAction(CoachStep::RunFlow))
        return;
    m_runProblem = problem;
    setCurrent(CoachState::End);
}

void CoachTourController::retryRunStep()
{
    if (m_current == CoachState::End && m_runProblem)
        setCurrent(CoachState::action(CoachStep::RunFlow));
}

QString CoachTourController::describeRunProblem(const QList<NodeExecutionResult>& results, const Workflow& flow)
{
    for (const NodeExecutionResult& result : results) {
        if (!result.status.is(NodeExecutionStatus::Kind::failed))
            continue;
        QString name = result.nodeName;
        if (const WorkflowNodePtr node = flow.node(result.nodeID); node && name.isEmpty())
            name = node->displayName();
        const QString message = failureDisplayText(result.status.text()).trimmed();
        return message.isEmpty() ? QStringLiteral("\u201C%1\u201D failed.").arg(name)
                                 : QStringLiteral("\u201C%1\u201D failed: %2").arg(name, message);
    }
    if (results.isEmpty())
        return QStringLiteral("No run of the flow finished: the trigger may not have fired.");
    return QStringLiteral("The run ended before the Notification node ran.");
}

void CoachTourController::endTour()
{
    m_onboarding.setHasSeenOnboarding(true);
    setActiveWorkflowID(std::nullopt);
    setCurrent(CoachState::Dormant);
}

bool CoachTourController::isTourFlow(const Workflow& flow) const
{
    return !m_activeWorkflowID || *m_activeWorkflowID == flow.id();
}

void CoachTourController::evaluate(HomeViewModel* homeVM, WorkflowViewModel* workflowVM)
{
    const std::optional<CoachStep> step = m_current.step();
    if (!step)
        return;
    const auto advance = [this] {
        const std::optional<CoachStep> now = m_current.step();
        if (!now)
            return;
        const std::optional<CoachStep> next = nextCoachStep(*now);
        setCurrent(next ? CoachState::action(*next) : CoachState::End);
    };
    if (*step == CoachStep::OpenNewFlow) {
        if (workflowVM) {
            setActiveWorkflowID(workflowVM->workflow().id());
            advance();
        } else if (homeVM && homeVM->workflowCount() > 0) {
            setActiveWorkflowID(homeVM->workflows().constLast()->id());
        }
        return;
    }
    if (!workflowVM || !isTourFlow(workflowVM->workflow()))
        return;
    Workflow& flow = workflowVM->workflow();
    if (*step == CoachStep::RunFlow) {
        if (notificationSucceeded(workflowVM->session().executionResults(), flow)) {
            m_runProblem.reset();
            setCurrent(CoachState::End);
        }
        return;
    }
    if (!isStepSatisfied(*step, &flow))
        return;
    if (*step == CoachStep::DragDirectoryChanged)
        prefillWatchPath(flow);
    advance();
}

bool CoachTourController::isStepSatisfied(CoachStep step, const Workflow* flow)
{
    if (!flow)
        return false;
    switch (step) {
    case CoachStep::OpenNewFlow:
        return true;
    case CoachStep::DragDirectoryChanged:
        return firstNodeOfType(*flow, kDirectoryChanged) != nullptr;
    case CoachStep::DragNotification:
        return firstNodeOfType(*flow, kNotification) != nullptr;
    case CoachStep::ConnectNodes: {
        const WorkflowNodePtr trigger = firstNodeOfType(*flow, kDirectoryChanged);
        const WorkflowNodePtr notification = firstNodeOfType(*flow, kNotification);
        if (!trigger || !notification)
            return false;
        for (const Connection& connection : flow->connections())
            if (connection.sourceNodeID == trigger->id() && connection.targetNodeID == notification->id())
                return true;
        return false;
    }
    case CoachStep::ConfigureNotification: {
        const WorkflowNodePtr notification = firstNodeOfType(*flow, kNotification);
        if (!notification)
            return false;
        // Blanks and tabs only: a title that is one line break counts.
        return !trimmedBlanks(configText(*notification, QStringLiteral("title"))).isEmpty()
            && !trimmedBlanks(configText(*notification, QStringLiteral("body"))).isEmpty();
    }
    case CoachStep::RunFlow:
        return false;
    }
    return false;
}

bool CoachTourController::notificationSucceeded(const QList<NodeExecutionResult>& results, const Workflow& flow)
{
    const WorkflowNodePtr notification = firstNodeOfType(flow, kNotification);
    if (!notification)
        return false;
    for (const NodeExecutionResult& result : results)
        if (result.nodeID == notification->id() && result.status.is(NodeExecutionStatus::Kind::success))
            return true;
    return false;
}

QString CoachTourController::tourFolder()
{
    return OnboardingManager::welcomeFolder();
}

void CoachTourController::prefillWatchPath(Workflow& flow)
{
    const WorkflowNodePtr trigger = firstNodeOfType(flow, kDirectoryChanged);
    if (!trigger || !configText(*trigger, QStringLiteral("watchPath")).isEmpty())
        return;
    watchTourFolder(*trigger);
}

std::optional<QUuid> CoachTourController::scheduleFixtureDrop(double seconds)
{
    if (!m_current.isAction(CoachStep::RunFlow))
        return std::nullopt;
    if (m_pendingFixtureDrop)
        m_scheduler.cancel(*m_pendingFixtureDrop);
    const QUuid id = QUuid::createUuid();
    m_scheduler.schedule(id, std::max(0.0, seconds), [this] {
        // A failure leaves the tour waiting for the run's result or its
        // time-out; nothing is shown.
        if (const auto written = m_onboarding.writeWelcomeFile(); !written)
            qCWarning(lcCoach) << "The welcome file could not be written:" << written.error();
    });
    m_pendingFixtureDrop = id;
    return id;
}

WorkflowNodePtr CoachTourController::performStep2(WorkflowViewModel& workflowVM)
{
    WorkflowNodePtr node = workflowVM.workflow().addNode(kDirectoryChanged, QPointF(100, 200));
    if (node)
        watchTourFolder(*node);
    return node;
}

WorkflowNodePtr CoachTourController::performStep3(WorkflowViewModel& workflowVM)
{
    return workflowVM.workflow().addNode(kNotification, QPointF(450, 200));
}

std::expected<void, CoachAutoPerformError> CoachTourController::performStep4(WorkflowViewModel& workflowVM)
{
    Workflow& flow = workflowVM.workflow();
    const WorkflowNodePtr trigger = firstNodeOfType(flow, kDirectoryChanged);
    const WorkflowNodePtr notification = firstNodeOfType(flow, kNotification);
    if (!trigger || !notification)
        return std::unexpected(CoachAutoPerformError{QStringLiteral(
            "performStep4 requires both trigger.directory_changed and action.notification on the canvas.")});
    // The flow's own rules refuse a duplicate or a cycle without an error.
    (void)flow.addConnection(trigger->id(), QStringLiteral("outlet_output"), notification->id(),
                             QStringLiteral("inlet_input"));
    return {};
}

std::expected<void, CoachAutoPerformError> CoachTourController::performStep5(WorkflowViewModel& workflowVM)
{
    const WorkflowNodePtr notification = firstNodeOfType(workflowVM.workflow(), kNotification);
    if (!notification)
        return std::unexpected(
            CoachAutoPerformError{QStringLiteral("performStep5 requires action.notification on the canvas.")});
    // Only empty texts are filled: a title of blanks stays, and so does the
    // step's check on it.
    if (configText(*notification, QStringLiteral("title")).isEmpty())
        notification->setConfigValue(QStringLiteral("title"), AnyCodable(QStringLiteral("New file detected")));
    if (configText(*notification, QStringLiteral("body")).isEmpty())
        notification->setConfigValue(QStringLiteral("body"), AnyCodable(QStringLiteral("Ferrowisps just ran.")));
    workflowVM.selection().setNodeIDs({notification->id()});
    return {};
}
