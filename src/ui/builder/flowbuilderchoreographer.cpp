#include "ui/builder/flowbuilderchoreographer.h"

#include "model/uuidtext.h"
#include "model/workflow.h"
#include "ui/canvas/canvasview.h"
#include "ui/canvas/connectionshapelayer.h"
#include "ui/canvas/executionanimator.h"
#include "ui/canvas/nodecardlayer.h"
#include "ui/editor/canvasviewmodel.h"
#include "ui/editor/workflowviewmodel.h"

#include <QEvent>
#include <QWidget>

#include <algorithm>
#include <cmath>

FlowBuilderChoreographer::FlowBuilderChoreographer(WorkflowViewModel& workflowVM, CanvasViewModel& canvasVM,
                                                   CanvasView* canvasView, UiClock clock, QObject* parent)
    : StagingPlayer(parent)
    , m_workflowVM(workflowVM)
    , m_canvasVM(canvasVM)
    , m_canvasView(canvasView)
    , m_clock(std::move(clock))
{
    nodeAnimator = [](NodeCardLayer& card, bool reduceMotion) {
        ExecutionAnimator::animateMaterialize(card.effects(), reduceMotion);
    };
    noteAnimator = [](NodeCardLayer& card, bool reduceMotion) {
        ExecutionAnimator::animateNoteDrop(card.effects(), reduceMotion);
    };
    connectionAnimator = [](ConnectionShapeLayer& layer, bool reduceMotion) {
        layer.animateGrowth(reduceMotion, kConnectionGrowthSeconds);
    };
    sleeper = [this](double seconds, std::function<void()> resume) {
        m_clock.scheduler->schedule(m_pauseTimer, seconds, std::move(resume));
    };
    watchWindow();
}

StagingPlayerFactory FlowBuilderChoreographer::factory(UiClock clock, std::function<bool()> reduceMotion)
{
    return [clock = std::move(clock), reduceMotion = std::move(reduceMotion)](
               WorkflowViewModel& workflowVM, CanvasViewModel& canvasVM, QObject* canvasView) -> StagingPlayer* {
        auto* choreographer
            = new FlowBuilderChoreographer(workflowVM, canvasVM, qobject_cast<CanvasView*>(canvasView), clock);
        if (reduceMotion)
            choreographer->reduceMotionProvider = reduceMotion;
        return choreographer;
    };
}

FlowBuilderChoreographer::~FlowBuilderChoreographer()
{
    m_clock.scheduler->cancel(m_pauseTimer);
    m_clock.scheduler->cancel(m_glideTimer);
    if (m_glide && m_glide->canvasVM)
        m_glide->canvasVM->cameraAnimationInterrupter = nullptr;
    if (m_watchedWindow)
        m_watchedWindow->removeEventFilter(this);
}

void FlowBuilderChoreographer::watchWindow()
{
    if (!m_canvasView)
        return;
    QWidget* window = m_canvasView->window();
    if (!window || window == m_watchedWindow)
        return;
    if (m_watchedWindow)
        m_watchedWindow->removeEventFilter(this);
    m_watchedWindow = window;
    window->installEventFilter(this);
}

bool FlowBuilderChoreographer::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::Close && watched == m_watchedWindow && m_canvasView
        && m_canvasView->window() == watched)
        handleWindowWillClose();
    return QObject::eventFilter(watched, event);
}

double FlowBuilderChoreographer::pauseAfter(int k)
{
    if (k <= 0)
        return kFirstPause;
    return std::max(kShortestPause, kFirstPause * std::pow(kPauseFactor, k));
}

double FlowBuilderChoreographer::easedProgress(double p)
{
    if (p < 0.5)
        return 4 * p * p * p;
    const double rest = 2 - 2 * p;
    return 1 - rest * rest * rest / 2;
}

QList<StagingEvent> FlowBuilderChoreographer::orderedForPlayback(const QList<StagingEvent>& events)
{
    QSet<QUuid> notes;
    for (const StagingEvent& event : events)
        if (const auto* added = event.as<StagingEvent::NodeAdded>(); added && added->typeID == QLatin1String("note"))
            notes.insert(added->nodeID);
    if (notes.isEmpty())
        return events;
    QList<StagingEvent> noteEvents;
    QList<StagingEvent> others;
    for (const StagingEvent& event : events) {
        std::optional<QUuid> nodeID;
        if (const auto* added = event.as<StagingEvent::NodeAdded>())
            nodeID = added->nodeID;
        else if (const auto* filled = event.as<StagingEvent::ConfigFilled>())
            nodeID = filled->nodeID;
        else if (const auto* warning = event.as<StagingEvent::ConfigWarning>())
            nodeID = warning->nodeID;
        (nodeID && notes.contains(*nodeID) ? noteEvents : others).append(event);
    }
    const auto completed = std::find_if(others.begin(), others.end(), [](const StagingEvent& event) {
        return event.as<StagingEvent::BuildCompleted>() != nullptr;
    });
    const qsizetype at = completed - others.begin();
    for (qsizetype i = 0; i < noteEvents.size(); ++i)
        others.insert(at + i, noteEvents[i]);
    return others;
}

void FlowBuilderChoreographer::play(const QList<StagingEvent>& events, const QString& undoGroupName,
                                    const QHash<QUuid, QUuid>& seed, std::function<void()> done)
{
    watchWindow();
    m_reduceMotion = reduceMotionProvider ? reduceMotionProvider() : false;
    m_eventQueue = orderedForPlayback(events);
    m_isCancelled = false;
    m_sawBuildCompleted = false;
    m_liveNodeIDs = seed;
    m_liveConnectionIDs.clear();
    m_nodesAddedThisPlay.clear();
    m_recordedActions.clear();
    m_pendingUndoGroup = undoGroupName;
    m_pauses = 0;
    m_done = done ? std::move(done) : [] { };
    step();
}

void FlowBuilderChoreographer::step()
{
    m_sleeping = false;
    while (!m_eventQueue.isEmpty() && !m_isCancelled) {
        const StagingEvent event = m_eventQueue.takeFirst();
        if (apply(event, true, m_reduceMotion)) {
            const double pause = pauseAfter(m_pauses++);
            m_sleeping = true;
            QPointer<FlowBuilderChoreographer> self(this);
            sleeper(pause, [self] {
                if (self && self->m_sleeping)
                    self->step();
            });
            return;
        }
    }
    flushRemainingEvents();
    commitUndoGroup();
    if (!m_glide)
        finish();
}

void FlowBuilderChoreographer::finish()
{
    if (!m_done)
        return;
    const std::function<void()> done = std::exchange(m_done, nullptr);
    done();
}

void FlowBuilderChoreographer::refreshCanvas()
{
    m_workflowVM.refreshCanvas();
    if (!m_canvasView)
        return;
    m_canvasView->applyCameraTransform();
    m_canvasView->sceneSync().syncNodeLayers();
    m_canvasView->sceneSync().syncConnectionLayers();
    m_canvasView->sceneSync().refreshRunNodePreviews();
}

bool FlowBuilderChoreographer::apply(const StagingEvent& event, bool animated, bool reduceMotion)
{
    Workflow& flow = m_workflowVM.workflow();
    if (const auto* narration = event.as<StagingEvent::Narration>()) {
        if (animated && narrationHandler)
            narrationHandler(narration->text);
        return false;
    }
    if (const auto* added = event.as<StagingEvent::NodeAdded>()) {
        const WorkflowNodePtr node = flow.addNode(added->typeID, added->position);
        m_liveNodeIDs.insert(added->nodeID, node->id());
        m_nodesAddedThisPlay.insert(node->id());
        m_recordedActions.append(std::make_shared<AddNodeAction>(node));
        refreshCanvas();
        if (animated && m_canvasView) {
            if (NodeCardLayer* card = m_canvasView->sceneSync().nodeCardLayers().value(node->id())) {
                const auto& animator = added->typeID == QLatin1String("note") ? noteAnimator : nodeAnimator;
                if (animator)
                    animator(*card, reduceMotion);
            }
        }
        return true;
    }
    if (const auto* added = event.as<StagingEvent::ConnectionAdded>())
        return applyConnectionAdded(*added, animated, reduceMotion);
    if (const auto* filled = event.as<StagingEvent::ConfigFilled>()) {
        const auto live = m_liveNodeIDs.find(filled->nodeID);
        if (live == m_liveNodeIDs.end())
            return false;
        if (!m_nodesAddedThisPlay.contains(*live)) {
            std::optional<AnyCodable> old;
            if (const WorkflowNodePtr node = flow.node(*live); node && node->config().contains(filled->key))
                old = node->config().value(filled->key);
            m_recordedActions.append(std::make_shared<UpdateNodeConfigAction>(*live, filled->key, old, liveValue(*filled)));
        }
        m_workflowVM.updateNodeConfig(*live, filled->key, liveValue(*filled));
        return false;
    }
    if (const auto* removed = event.as<StagingEvent::NodeRemoved>())
        return applyNodeRemoved(*removed);
    if (const auto* removed = event.as<StagingEvent::ConnectionRemoved>()) {
        const QUuid id = m_liveConnectionIDs.value(removed->connectionID, removed->connectionID);
        const auto connection = flow.connections().find(id);
        if (connection == flow.connections().end())
            return false;
        const Connection copy = *connection;
        m_workflowVM.removeConnection(id);
        m_recordedActions.append(std::make_shared<RemoveConnectionAction>(copy));
        refreshCanvas();
        return true;
    }
    if (event.as<StagingEvent::BuildCompleted>()) {
        m_sawBuildCompleted = true;
        if (animated)
            frameBuiltFlow(reduceMotion);
        return false;
    }
    return false; // warnings and failures change nothing
}

AnyCodable FlowBuilderChoreographer::liveValue(const StagingEvent::ConfigFilled& filled) const
{
    // A note's anchor names its anchor node by the id the events use.
    if (filled.key != QLatin1String("anchorNodeID"))
        return filled.value;
    const QUuid anchor = QUuid::fromString(filled.value.stringValue().value_or(QString()));
    if (anchor.isNull() || !m_liveNodeIDs.contains(anchor))
        return filled.value;
    return AnyCodable(uuidText(m_liveNodeIDs.value(anchor)));
}

bool FlowBuilderChoreographer::applyConnectionAdded(const StagingEvent::ConnectionAdded& added, bool animated,
                                                    bool reduceMotion)
{
    Workflow& flow = m_workflowVM.workflow();
    const auto source = m_liveNodeIDs.find(added.sourceNodeID);
    const auto target = m_liveNodeIDs.find(added.targetNodeID);
    if (source == m_liveNodeIDs.end() || target == m_liveNodeIDs.end())
        return false;
    if (!flow.node(*source) || !flow.node(*target) || *source == *target)
        return false;
    for (const Connection& existing : flow.connections())
        if (existing.matches(*source, added.sourcePortID, *target, added.targetPortID))
            return false;
    if (flow.wouldCreateCycle(*source, *target))
        return false;
    const Connection connection { QUuid::createUuid(), *source, added.sourcePortID, *target, added.targetPortID };
    flow.putConnection(connection);
    flow.touch();
    m_liveConnectionIDs.insert(added.connectionID, connection.id);
    m_recordedActions.append(std::make_shared<AddConnectionAction>(connection));
    refreshCanvas();
    if (animated && m_canvasView && connectionAnimator)
        if (ConnectionShapeLayer* layer = m_canvasView->sceneSync().connectionShapeLayers().value(connection.id))
            connectionAnimator(*layer, reduceMotion);
    return true;
}

bool FlowBuilderChoreographer::applyNodeRemoved(const StagingEvent::NodeRemoved& removed)
{
    Workflow& flow = m_workflowVM.workflow();
    const QUuid live = m_liveNodeIDs.value(removed.nodeID, removed.nodeID);
    const WorkflowNodePtr node = flow.node(live);
    if (!node)
        return false;
    QList<Connection> touching;
    for (const Connection& connection : flow.connections())
        if (connection.startsAt(live) || connection.endsAt(live))
            touching.append(connection);
    m_workflowVM.removeNode(live);
    m_liveNodeIDs.remove(removed.nodeID);
    m_recordedActions.append(std::make_shared<RemoveNodeAction>(node, touching));
    refreshCanvas();
    return true;
}

void FlowBuilderChoreographer::flushRemainingEvents()
{
    while (!m_eventQueue.isEmpty())
        apply(m_eventQueue.takeFirst(), false, true);
}

void FlowBuilderChoreographer::commitUndoGroup()
{
    if (!m_pendingUndoGroup)
        return;
    m_pendingUndoGroup.reset();
    if (m_sawBuildCompleted && !m_recordedActions.isEmpty())
        m_workflowVM.undoManager().appendApplied(
            std::make_shared<CompositeWorkflowAction>(std::exchange(m_recordedActions, {})));
}

void FlowBuilderChoreographer::handleWindowWillClose()
{
    if (!m_done && !m_glide)
        return;
    m_isCancelled = true;
    endGlide();
    m_clock.scheduler->cancel(m_pauseTimer);
    m_sleeping = false;
    flushRemainingEvents();
    commitUndoGroup();
    finish();
}

// --- framing ---

void FlowBuilderChoreographer::frameBuiltFlow(bool reduceMotion)
{
    if (m_canvasVM.isDraggingNode())
        return;
    const QSizeF viewSize = m_canvasVM.viewSize();
    if (viewSize.width() <= 0 || viewSize.height() <= 0)
        return;
    const QList<WorkflowNodePtr> nodes = m_workflowVM.workflow().nodes().values();
    if (nodes.isEmpty())
        return;
    const QPointF startOffset = m_canvasVM.offset();
    const double startScale = m_canvasVM.scale();
    m_canvasVM.zoomToFit(nodes, std::nullopt, viewSize);
    const QPointF targetOffset = m_canvasVM.offset();
    const double targetScale = m_canvasVM.scale();
    if (reduceMotion) {
        if (m_canvasView)
            m_canvasView->applyCameraTransform();
        return;
    }
    if (m_canvasVM.offset() != startOffset)
        m_canvasVM.setOffset(startOffset);
    if (m_canvasVM.scale() != startScale)
        m_canvasVM.setScale(startScale);
    endGlide();
    QPointer<FlowBuilderChoreographer> self(this);
    m_canvasVM.cameraAnimationInterrupter = [self] {
        if (self)
            self->endGlide();
    };
    m_glide = Glide { startOffset, startScale, targetOffset, targetScale, m_clock.now(),
                      std::max(0.001, cameraTweenDuration), &m_canvasVM };
    glideFrame();
}

void FlowBuilderChoreographer::glideFrame()
{
    if (!m_glide)
        return;
    const Glide& glide = *m_glide;
    const double p = std::min(1.0, (m_clock.now() - glide.startTime) / glide.duration);
    const double e = easedProgress(p);
    if (CanvasViewModel* canvasVM = glide.canvasVM) {
        const QPointF offset = glide.startOffset + (glide.targetOffset - glide.startOffset) * e;
        const double scale = glide.startScale + (glide.targetScale - glide.startScale) * e;
        if (canvasVM->offset() != offset)
            canvasVM->setOffset(offset);
        if (canvasVM->scale() != scale)
            canvasVM->setScale(scale);
        if (m_canvasView && m_canvasView->canvasVM())
            m_canvasView->applyCameraTransform();
    }
    if (p < 1) {
        QPointer<FlowBuilderChoreographer> self(this);
        m_clock.scheduler->schedule(m_glideTimer, kGlideFrameSeconds, [self] {
            if (self)
                self->glideFrame();
        });
        return;
    }
    endGlide();
}

void FlowBuilderChoreographer::endGlide()
{
    if (!m_glide)
        return;
    m_clock.scheduler->cancel(m_glideTimer);
    if (m_glide->canvasVM)
        m_glide->canvasVM->cameraAnimationInterrupter = nullptr;
    m_glide.reset();
    // The play waits for its glide before it ends.
    if (m_done && !m_pendingUndoGroup && m_eventQueue.isEmpty() && !m_sleeping)
        finish();
}
