#include "ui/editorscreen/editorpresenter.h"

#include "ai/aiprovidermanager.h"
#include "builder/chatsession.h"
#include "catalog/nodetypeids.h"
#include "engine/runregistry.h"
#include "model/jsonwriter.h"
#include "model/runferrowispvalidation.h"
#include "model/workflow.h"
#include "platform/preferences.h"
#include "platform/reducemotionprovider.h"
#include "platform/timeoutscheduling.h"
#include "store/autosavemanager.h"
#include "store/unstorededits.h"
#include "store/databasemanager.h"
#include "store/previewflowcache.h"
#include "store/workflowexporter.h"
#include "store/workflowsharer.h"
#include "triggers/triggercoordinator.h"
#include "ui/builder/flowbuilderchoreographer.h"
#include "ui/canvas/cardsize.h"
#include "ui/common/approuter.h"
#include "ui/common/uitween.h"
#include "ui/editor/canvasviewmodel.h"
#include "ui/editor/confirmationpresenter.h"
#include "ui/editor/workflowuistate.h"
#include "ui/editorscreen/webhookwaitnotice.h"
#include "ui/library/flowfileimport.h"
#include "ui/library/flowimportdesk.h"
#include "ui/library/homeviewmodel.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QLoggingCategory>
#include <QSaveFile>
#include <QStandardPaths>

#include <algorithm>
#include <cmath>

namespace {
Q_LOGGING_CATEGORY(lcEditor, "com.ferrowisps.app.editor")

// The locale's short time format without its seconds (or any fraction or
// time zone), and without the separator before them: several locales, the C
// locale among them, write seconds in their short format ("HH:mm:ss").
// Quoted text is kept as it is.
QString hourMinuteFormat(const QLocale& locale)
{
    const QString format = locale.timeFormat(QLocale::ShortFormat);
    QString kept;
    qsizetype separatorsFrom = -1;
    bool quoted = false;
    for (qsizetype i = 0; i < format.size(); ++i) {
        const QChar c = format[i];
        if (c == u'\'') {
            quoted = !quoted;
            separatorsFrom = -1;
        } else if (!quoted && (c == u's' || c == u'z' || c == u't')) {
            if (separatorsFrom >= 0)
                kept.truncate(separatorsFrom);
            while (i + 1 < format.size() && format[i + 1] == c)
                ++i;
            continue;
        } else if (!quoted && !c.isLetter()) {
            if (separatorsFrom < 0)
                separatorsFrom = kept.size();
        } else {
            separatorsFrom = -1;
        }
        kept += c;
    }
    return kept.trimmed();
}
}

EditorPresenter::EditorPresenter(Workflow& flow, AppRouter& router, HomeViewModel& homeVM, Dependencies deps,
                                 QObject* parent)
    : QObject(parent), m_flow(&flow), m_router(router), m_homeVM(homeVM),
      m_coordinator(deps.coordinator), m_preferences(deps.preferences),
      m_copyToasts(deps.copyToasts), m_clipboard(deps.clipboard), m_previewCache(deps.model.previewCache),
      m_handoff(deps.handoff), m_scheduler(deps.scheduler), m_imports(*deps.imports),
      m_reads(*deps.reads), m_opener(*deps.opener), m_reduceMotion(*deps.reduceMotion), m_webhooks(*deps.webhooks),
      m_fileWatches(*deps.fileWatches)
{
    m_confirmations = deps.model.confirmations;
    m_registry = deps.model.registry;
    // The library owns the flow and outlives this screen's models of it.
    std::shared_ptr<Workflow> shared(std::shared_ptr<void>(), &flow);
    m_workflowVM = std::make_unique<WorkflowViewModel>(shared, deps.model);
    m_canvasVM = std::make_unique<CanvasViewModel>(flow.types());
    m_uiState = std::make_unique<WorkflowUIState>(flow.id(), *m_preferences);
    // From the start, not from the first show: the stored camera is put on
    // the canvas before the screen shows, and the zoom chip must say so.
    connect(m_canvasVM.get(), &CanvasViewModel::scaleChanged, this, &EditorPresenter::zoomChanged);
    m_autoSave = std::make_unique<AutoSaveManager>(*m_scheduler, *deps.database, &*deps.unstored);
    // A write that failed its last retry shows as the editor's error: the
    // flow is not saved, whatever the canvas shows.
    connect(m_autoSave.get(), &AutoSaveManager::saveFailed, this, [this](const QString& message) {
        m_saveFailure = QStringLiteral("The flow could not be saved: ") + message;
        m_workflowVM->setLastError(m_saveFailure);
    });
    connect(m_autoSave.get(), &AutoSaveManager::saveRecovered, this, [this] {
        if (m_workflowVM->lastError() == m_saveFailure)
            m_workflowVM->setLastError(std::nullopt);
        m_saveFailure.clear();
    });
    // A flow opened again while its latest edit is still not stored (its
    // save failed under an earlier screen, or elsewhere) says so at once,
    // until a retry stores it.
    if (const std::optional<QString> reason = deps.unstored->reason(flow.id())) {
        m_saveFailure = QStringLiteral("The flow could not be saved: ") + *reason;
        m_workflowVM->setLastError(m_saveFailure);
    }
    connect(&*deps.unstored, &UnstoredEdits::stored, this, [this](const QUuid& id) {
        if (id != m_flow->id() || m_saveFailure.isEmpty())
            return;
        if (m_workflowVM->lastError() == m_saveFailure)
            m_workflowVM->setLastError(std::nullopt);
        m_saveFailure.clear();
    });
    m_chatSession = std::make_unique<ChatSession>();
    m_aiProviders = deps.aiProviders;
    m_builderClients = std::move(deps.builderClients);
    m_clock = deps.model.clock;
    m_uiClock = deps.uiClock;
}

EditorPresenter::~EditorPresenter()
{
    leave();
    // A service (also one kept alive for its turn) goes before the models it
    // works on.
    for (FlowBuilderService* service : findChildren<FlowBuilderService*>(Qt::FindDirectChildrenOnly))
        delete service;
    m_builder = nullptr;
    for (const auto& watch : std::as_const(m_calledFlowWatches))
        disconnect(watch);
    m_scheduler->cancel(m_fitTimer);
    m_scheduler->cancel(m_pendingRunTimer);
    m_scheduler->cancel(m_stopHoldTimer);
    // The auto-saver writes what is still pending (nothing after leave()).
    m_autoSave.reset();
}

Workflow& EditorPresenter::workflow() const
{
    return *m_flow;
}

// --- shown and gone ---

void EditorPresenter::show()
{
    if (m_shown || m_left)
        return;
    m_shown = true;
    WorkflowViewModel* model = m_workflowVM.get();
    m_coordinator->setActiveViewModel(m_flow->id(), model, model);
    // Watched first: the notice sets the error as it is made, and the banner
    // built before this hears of it only through the signal.
    watch();
    m_webhookWait = std::make_unique<WebhookWaitNotice>(*model, *m_coordinator, m_webhooks, m_fileWatches);
    refreshFlowBuilderService();
    recomputeSignature();
    refreshCalledFlowNames();
    model->session().mirrorExternalRunIfNeeded();
    // A model that has its runs already shows the selected one at once.
    if (model->isViewingHistoricalRun())
        model->applyRunAnnotations();
    m_uiState->applyCamera(*m_canvasVM);

    if (const std::optional<QUuid> runID = m_router.pendingRunID()) {
        m_router.setPendingRunID(std::nullopt);
        openDrawer();
        QPointer<WorkflowViewModel> target(model);
        m_scheduler->schedule(m_pendingRunTimer, kPendingRunDelay, [target, runID] {
            if (target)
                target->history().selectRun(*runID);
        });
    }
}

void EditorPresenter::watch()
{
    WorkflowViewModel* model = m_workflowVM.get();
    connect(model, &WorkflowViewModel::shouldExpandDrawerChanged, this, &EditorPresenter::onShouldExpandDrawer);
    connect(&model->history(), &RunHistoryPager::selectedRunIDChanged, this, &EditorPresenter::onSelectedRunChanged);
    connect(m_flow, &Workflow::stamped, this, &EditorPresenter::onStamped);
    connect(m_registry, &RunRegistry::activeRunsChanged, model, [model] { model->session().mirrorExternalRunIfNeeded(); });

    // Each overlay item follows only what it shows.
    m_showsStop = model->session().isRunning();
    connect(&model->session(), &RunSession::isRunningChanged, this, &EditorPresenter::onRunningChanged);
    for (auto signal : {&FlowSelection::nodeIDsChanged, &FlowSelection::connectionIDsChanged})
        connect(&model->selection(), signal, this, &EditorPresenter::toolbarChanged);
    connect(model, &WorkflowViewModel::lastErrorChanged, this, &EditorPresenter::lastErrorChanged);
    connect(model, &WorkflowViewModel::validationErrorsChanged, this, &EditorPresenter::validationChanged);
    connect(&model->session(), &RunSession::pendingTriggersChanged, this, &EditorPresenter::queueChanged);
    for (auto signal : {&RunHistoryPager::runsChanged, &RunHistoryPager::selectedRunIDChanged})
        connect(&model->history(), signal, this, &EditorPresenter::viewedRunChanged);
    connect(m_flow, &Workflow::nodesChanged, this, &EditorPresenter::announceNodes);
    connect(m_flow, &Workflow::nameChanged, this, &EditorPresenter::headerChanged);
    connect(m_coordinator, &TriggerCoordinator::armedWorkflowIDsChanged, this, &EditorPresenter::headerChanged);
    connect(&m_router, &AppRouter::jumpStackChanged, this, &EditorPresenter::headerChanged);
    connect(m_uiState.get(), &WorkflowUIState::isDrawerExpandedChanged, this, &EditorPresenter::drawerChanged);
    // The settings announce whoever writes them.
    connect(m_preferences, &Preferences::changed, this, [this](const QString& key) {
        if (key == drawerHeightKey)
            emit drawerHeightChanged();
        else if (key == runListWidthKey)
            emit runListWidthChanged();
        else if (key == openOnRunKey)
            emit openOnRunChanged();
    });
    connect(&m_homeVM, &HomeViewModel::workflowsChanged, this, [this] {
        recomputeSignature();
        emit missingFlowsChanged();
    });

    // The builder follows the default provider's id and model; its
    // attention list (the arm switch) follows the chat and the flow.
    if (m_aiProviders)
        connect(m_aiProviders, &AIProviderManager::changed, this, &EditorPresenter::refreshFlowBuilderService);
    connect(m_preferences, &Preferences::changed, this, [this](const QString& key) {
        if (key == PreferenceKeys::experimentalAIFlowBuilder)
            emit builderChanged();
    });
    connect(m_chatSession.get(), &ChatSession::turnsChanged, this, &EditorPresenter::headerChanged);
    connect(m_flow, &Workflow::stamped, this, [this] {
        if (m_builder && m_builder->hasBuildTurn())
            emit headerChanged();
    });
}

void EditorPresenter::announceNodes()
{
    emit toolbarChanged();
    emit removedTypesChanged();
    emit missingFlowsChanged();
}

void EditorPresenter::leave()
{
    if (m_left)
        return;
    // While the screen still listens to the flow: the last keystrokes are
    // an edit like any other.
    commitPendingEdits();
    m_left = true;
    if (!m_shown)
        return;
    m_shown = false;
    // A re-arm still waiting for the end of a burst of trigger edits is done
    // now: the flow was on when the edits began, and the disarm for the
    // burst must not be the last word on it once the editor is gone.
    if (!m_deleted && m_workflowVM->takePendingRearm())
        m_workflowVM->rearmTriggersIfNeeded();
    if (m_coordinator->activeViewModel(m_flow->id()) == m_workflowVM.get())
        m_coordinator->removeActiveViewModel(m_flow->id());
    m_webhookWait.reset();
    disconnect(m_flow, nullptr, this, nullptr);
    // A request under way is dropped; a play is finished now, its undo step
    // committed and the flow disabled before the save below.
    for (FlowBuilderService* service : findChildren<FlowBuilderService*>(Qt::FindDirectChildrenOnly))
        service->stop();
    // On disk before the next screen shows: the library reloads as it comes
    // back, and a read that ran ahead of this write would put the flow as it
    // was before back on the flow just left. An edit the store could not
    // take is said by the library as it shows.
    if (const std::optional<QString> unsaved = storeNow()) {
        qWarning().noquote() << "[Ferrowisps]" << *unsaved;
        m_homeVM.setErrorMessage(*unsaved);
    }
    if (m_fit)
        m_fit->stop();
    m_uiState->captureCamera(*m_canvasVM);
    m_uiState->save();
    m_scheduler->cancel(m_fitTimer);
    m_scheduler->cancel(m_pendingRunTimer);
}

void EditorPresenter::commitPendingEdits()
{
    if (!m_deleted)
        emit pendingEditsWanted();
}

std::optional<QString> EditorPresenter::storeNow()
{
    if (m_deleted)
        return std::nullopt;
    commitPendingEdits();
    // Through the auto-saver, so a failed write is logged and tried again
    // (the saver writes any retry still pending when it goes).
    m_autoSave->scheduleSave(*m_flow);
    m_autoSave->flush();
    m_autoSave->waitForWrites();
    // Every write has come back: an edit still unsaved is one the store
    // refused or could not take.
    if (!m_flow->hasUnsavedEdits())
        return std::nullopt;
    return QStringLiteral("Your latest changes to \u201C%1\u201D were not saved. %2")
        .arg(m_flow->name(), m_saveFailure)
        .trimmed();
}

void EditorPresenter::onStamped()
{
    if (m_shown && !m_deleted)
        m_autoSave->scheduleSave(*m_flow);
}

void EditorPresenter::openDrawer()
{
    m_uiState->setDrawerExpanded(true);
}

void EditorPresenter::onShouldExpandDrawer()
{
    if (!m_workflowVM->shouldExpandDrawer())
        return;
    const bool wasOpen = m_uiState->isDrawerExpanded();
    if (openOnRun()) {
        openDrawer();
        if (!wasOpen) {
            // The canvas has just become lower: frame the flow again once the
            // drawer has taken its room.
            QPointer<EditorPresenter> self(this);
            m_scheduler->schedule(m_fitTimer, kFitDelay, [self] {
                if (self)
                    self->animatedZoomToFit();
            });
        }
    }
    m_workflowVM->setShouldExpandDrawer(false);
}

void EditorPresenter::onSelectedRunChanged()
{
    if (m_workflowVM->isViewingHistoricalRun())
        m_workflowVM->applyRunAnnotations();
    else if (!m_workflowVM->session().isRunning())
        m_workflowVM->clearRunAnnotations();
}

void EditorPresenter::onRunningChanged()
{
    const RunSession& session = m_workflowVM->session();
    const double now = m_uiClock.now();
    const auto show = [this](bool stop) {
        if (std::exchange(m_showsStop, stop) != stop)
            emit toolbarChanged();
    };
    if (session.isRunning()) {
        m_scheduler->cancel(m_stopHoldTimer);
        m_runFollowsAnother = m_lastRunEnd && now - *m_lastRunEnd < kStopHold;
        show(true);
        return;
    }
    m_lastRunEnd = now;
    // A stream of runs (webhook requests, a followed flow's runs) ends and
    // starts runs a tenth of a second apart: Stop stays between them, so a
    // click aimed at Stop never lands on a Run that would start a run.
    if (!m_runFollowsAnother && session.pendingTriggers().isEmpty()) {
        show(false);
        return;
    }
    const QPointer<EditorPresenter> self(this);
    m_scheduler->schedule(m_stopHoldTimer, kStopHold, [self] {
        if (!self)
            return;
        const bool stop = self->m_workflowVM->session().isRunning();
        if (std::exchange(self->m_showsStop, stop) != stop)
            emit self->toolbarChanged();
    });
}

// --- header ---

QString EditorPresenter::backLabel() const
{
    const QList<Workflow*> stack = m_router.jumpStack();
    if (stack.isEmpty() || !stack.last())
        return QStringLiteral("Back");
    return QStringLiteral("Back to ") + stack.last()->name();
}

QString EditorPresenter::backToolTip() const
{
    const QList<Workflow*> stack = m_router.jumpStack();
    if (stack.isEmpty() || !stack.last())
        return QStringLiteral("Back to Home");
    return QStringLiteral("Back to ") + stack.last()->name();
}

void EditorPresenter::goBack()
{
    m_router.jumpBack();
}

void EditorPresenter::editName(const QString& name)
{
    m_flow->setName(name);
    m_flow->touch();
}

bool EditorPresenter::isArmed() const
{
    return m_coordinator->armedWorkflowIDs().contains(m_flow->id());
}

bool EditorPresenter::showsDestructiveWarning() const
{
    return isArmed() && m_flow->hasDestructiveNodes();
}

QString EditorPresenter::destructiveArmingHelp() const
{
    const QList<Workflow::DestructiveSummary> summaries = m_flow->destructiveSummaries();
    if (summaries.isEmpty())
        return QStringLiteral("Destructive action");
    QStringList names;
    for (const auto& summary : summaries)
        names << summary.displayName;
    return QStringLiteral("Armed with destructive actions: ") + names.join(QStringLiteral(", "));
}

bool EditorPresenter::armSwitchEnabled() const
{
    return !(m_builder && !isArmed() && m_builder->hasBlockingAttentionItems());
}

QString EditorPresenter::armSwitchToolTip() const
{
    return armSwitchEnabled() ? QString() : resolveFieldsToolTip;
}

void EditorPresenter::setArmed(bool armed)
{
    if (armed && !armSwitchEnabled()) {
        emit headerChanged();
        return;
    }
    // The switch decides now; a re-arm still waiting after trigger edits
    // would otherwise turn a switched-off flow back on half a second later.
    m_workflowVM->takePendingRearm();
    if (armed) {
        m_workflowVM->rearmTriggersIfNeeded();
    } else {
        // Switched off by the user: the flow itself says so too, or the save
        // on leaving would store it as on again and the library would count
        // it as watching.
        m_coordinator->disarm(m_flow->id());
        m_flow->setEnabled(false);
    }
    // The switch shows the outcome, also of a cancelled or refused arm.
    emit headerChanged();
}

// --- toolbar ---

void EditorPresenter::runFlow()
{
    commitPendingEdits();
    m_workflowVM->run(std::nullopt, Payload{}, false);
}

void EditorPresenter::runFromShortcut()
{
    // The user started nothing here, yet the followed run hides the Run
    // button: without this the key would do nothing and say nothing.
    const RunSession& session = m_workflowVM->session();
    if (session.isRunning() && !session.isMirroringExternalRun())
        return;
    runFlow();
}

void EditorPresenter::stop()
{
    m_workflowVM->session().stopRun();
}

bool EditorPresenter::canDeleteSelection() const
{
    return !m_workflowVM->selection().nodeIDs().isEmpty() || !m_workflowVM->selection().connectionIDs().isEmpty();
}

void EditorPresenter::deleteSelection()
{
    m_workflowVM->deleteSelection();
}

WorkflowNodePtr EditorPresenter::selectedNoteNode() const
{
    WorkflowNodePtr node = m_workflowVM->singleSelectedNode();
    if (node && node->typeID() == NodeTypeID::note)
        return node;
    return nullptr;
}

QPointF EditorPresenter::canvasCenter() const
{
    const QSizeF size = m_canvasVM->viewSize();
    return QPointF(size.width() * 0.5, size.height() * 0.5);
}

void EditorPresenter::zoom(double step)
{
    m_canvasVM->zoom(step, canvasCenter());
}

void EditorPresenter::zoomToFit()
{
    const QList<WorkflowNodePtr> nodes = m_flow->nodes().values();
    m_canvasVM->zoomToFit(nodes, std::nullopt, m_canvasVM->viewSize());
}

void EditorPresenter::animatedZoomToFit()
{
    const QList<WorkflowNodePtr> nodes = m_flow->nodes().values();
    if (m_reduceMotion.reduceMotion()) {
        if (m_fit)
            m_fit->stop();
        zoomToFit();
        return;
    }
    const CanvasViewModel::Camera from{m_canvasVM->scale(), m_canvasVM->offset()};
    const CanvasViewModel::Camera to = m_canvasVM->fittedCamera(nodes, std::nullopt, m_canvasVM->viewSize());
    // Whoever animates the camera last answers the canvas's gestures.
    m_canvasVM->cameraAnimationInterrupter = [this] {
        if (m_fit)
            m_fit->stop();
    };
    m_fit = std::make_unique<UiTween>(m_uiClock, [this, from, to](double t) {
        m_canvasVM->setScale(from.scale + (to.scale - from.scale) * t);
        m_canvasVM->setOffset(from.offset + (to.offset - from.offset) * t);
    });
    m_fit->start(0, 1, kFitSeconds);
}

bool EditorPresenter::isFitting() const
{
    return m_fit && m_fit->isRunning();
}

QString EditorPresenter::zoomChipText(double scale)
{
    // std::lround rounds halves away from zero.
    return QString::number(std::lround(scale * 100.0)) + QLatin1Char('%');
}

// --- banners ---

QString EditorPresenter::displayName(const QString& typeID)
{
    const QStringList parts = typeID.split(QLatin1Char('.'), Qt::SkipEmptyParts);
    QString last = parts.isEmpty() ? typeID : parts.last();
    last.replace(QLatin1Char('_'), QLatin1Char(' '));
    QStringList words = last.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    for (QString& word : words)
        word = word.left(1).toUpper() + word.mid(1);
    return words.join(QLatin1Char(' '));
}

std::optional<QString> EditorPresenter::removedTypesMessage() const
{
    const QStringList ids = m_flow->unknownTypeIDs();
    if (ids.isEmpty())
        return std::nullopt;
    QStringList names;
    for (const QString& id : ids)
        names << displayName(id);
    return QStringLiteral("This workflow uses %1 removed %2 (%3).")
        .arg(ids.size())
        .arg(ids.size() == 1 ? QStringLiteral("node") : QStringLiteral("nodes"), names.join(QStringLiteral(", ")));
}

QString EditorPresenter::removeDeprecatedButtonTitle() const
{
    return m_flow->unknownTypeIDs().size() == 1 ? QStringLiteral("Remove deprecated node")
                                                : QStringLiteral("Remove deprecated nodes");
}

std::optional<QString> EditorPresenter::missingSubflowWarning() const
{
    if (m_flow->referencedFlowIDs().isEmpty())
        return std::nullopt;
    QSet<QUuid> existing;
    for (const Workflow* flow : m_homeVM.workflows())
        existing.insert(flow->id());
    return RunFerrowispValidation::summary(*m_flow, existing);
}

std::optional<QString> EditorPresenter::validationMessage() const
{
    const QStringList& errors = m_workflowVM->validationErrors();
    if (errors.isEmpty())
        return std::nullopt;
    return errors.join(QStringLiteral(" | "));
}

void EditorPresenter::removeDeprecatedNodes()
{
    if (m_flow->removeUnknownTypeNodes() == 0)
        return;
    m_workflowVM->refreshCanvas();
    m_autoSave->scheduleSave(*m_flow);
    announceNodes();
}

void EditorPresenter::dismissLastError()
{
    m_workflowVM->setLastError(std::nullopt);
}

void EditorPresenter::dismissValidationErrors()
{
    m_workflowVM->setValidationErrors(QStringList());
}

// --- run indicators ---

std::optional<QString> EditorPresenter::viewedRunText() const
{
    const std::optional<ExecutionRun> run = m_workflowVM->history().selectedRun();
    if (!run)
        return std::nullopt;
    return viewedRunText(run->startTime, QLocale());
}

QString EditorPresenter::viewedRunText(const QDateTime& startTime, const QLocale& locale)
{
    const QDateTime local = startTime.toLocalTime();
    return QStringLiteral("Viewing run from %1, %2")
        .arg(locale.toString(local.date(), QStringLiteral("MMM d")),
             locale.toString(local.time(), hourMinuteFormat(locale)));
}

std::optional<EditorPresenter::QueueView> EditorPresenter::queueView() const
{
    const auto& pending = m_workflowVM->session().pendingTriggers();
    if (pending.isEmpty())
        return std::nullopt;
    QueueView view;
    view.header = QStringLiteral("Queued: %1").arg(pending.size());
    for (qsizetype i = 0; i < std::min<qsizetype>(pending.size(), kQueueRows); ++i) {
        view.entries << pending[i];
        view.rows << RunSession::pendingTriggerLabel(pending[i]);
    }
    if (pending.size() > kQueueRows)
        view.overflow = QStringLiteral("+%1 more").arg(pending.size() - kQueueRows);
    return view;
}

// --- called flows ---

QString EditorPresenter::calledFlowsSignature() const
{
    QList<QUuid> ids = m_flow->referencedFlowIDs();
    if (ids.isEmpty())
        return {};
    std::sort(ids.begin(), ids.end(), [](const QUuid& a, const QUuid& b) {
        return a.toString(QUuid::WithoutBraces).toUpper() < b.toString(QUuid::WithoutBraces).toUpper();
    });
    ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
    QStringList parts;
    for (const QUuid& id : ids) {
        const Workflow* flow = m_homeVM.workflow(id);
        parts << id.toString(QUuid::WithoutBraces).toUpper() + QLatin1Char(':')
                     + (flow ? flow->name() : QString(QChar(0x2205)));
    }
    return parts.join(QLatin1Char('|'));
}

void EditorPresenter::recomputeSignature()
{
    for (const auto& watch : std::as_const(m_calledFlowWatches))
        disconnect(watch);
    m_calledFlowWatches.clear();
    // A rename of a called flow in the library changes the signature.
    for (const QUuid& id : m_flow->referencedFlowIDs()) {
        if (Workflow* called = m_homeVM.workflow(id))
            m_calledFlowWatches << connect(called, &Workflow::nameChanged, this, [this] {
                recomputeSignature();
                emit missingFlowsChanged();
            });
    }
    const QString signature = calledFlowsSignature();
    if (signature == m_signature)
        return;
    m_signature = signature;
    if (m_shown)
        refreshCalledFlowNames();
}

void EditorPresenter::refreshCalledFlowNames()
{
    if (m_flow->referencedFlowIDs().isEmpty())
        return;
    QHash<QUuid, QString> names;
    for (const Workflow* flow : m_homeVM.workflows()) {
        if (!names.contains(flow->id()))
            names.insert(flow->id(), flow->name());
    }
    if (!RunFerrowispValidation::refreshCachedNames(*m_flow, names).isEmpty())
        m_autoSave->scheduleSave(*m_flow);
}

// --- sizes ---

double EditorPresenter::inspectorWidth() const
{
    bool ok = false;
    const double width = m_preferences->value(inspectorWidthKey).toDouble(&ok);
    return ok ? width : kDefaultInspectorWidth;
}

void EditorPresenter::dragInspector(double translation)
{
    const double width = std::min(kMaxInspectorWidth, std::max(kMinInspectorWidth, inspectorWidth() - translation));
    m_preferences->setValue(inspectorWidthKey, width);
}

double EditorPresenter::drawerHeight() const
{
    bool ok = false;
    const double height = m_preferences->value(drawerHeightKey).toDouble(&ok);
    return ok ? height : kDefaultDrawerHeight;
}

bool EditorPresenter::openOnRun() const
{
    return m_preferences->boolValue(openOnRunKey, true);
}

double EditorPresenter::runListWidth() const
{
    bool ok = false;
    const double width = m_preferences->value(runListWidthKey).toDouble(&ok);
    return ok ? width : kDefaultRunListWidth;
}

bool EditorPresenter::isDrawerExpanded() const
{
    return m_uiState->isDrawerExpanded();
}

void EditorPresenter::setDrawerExpanded(bool expanded)
{
    if (expanded != m_uiState->isDrawerExpanded())
        m_uiState->setDrawerExpanded(expanded);
}

void EditorPresenter::setDrawerHeight(double height)
{
    m_preferences->setValue(drawerHeightKey, height);
}

void EditorPresenter::setRunListWidth(double width)
{
    m_preferences->setValue(runListWidthKey, width);
}

void EditorPresenter::setOpenOnRun(bool on)
{
    m_preferences->setValue(openOnRunKey, on);
}

// --- flow menu ---

QString EditorPresenter::deleteConfirmationMessage() const
{
    return QStringLiteral("Are you sure you want to delete \"") + m_flow->name()
           + QStringLiteral("\"? This cannot be undone.");
}

std::expected<void, QString> EditorPresenter::deleteFlow()
{
    const QUuid id = m_flow->id();
    // No save may write the flow back once its row is gone.
    m_autoSave->cancel();
    m_deleted = true;
    m_workflowVM->takePendingRearm();
    m_coordinator->disarm(id);
    auto deleted = m_homeVM.deleteWorkflows({id});
    if (!deleted) {
        // The flow stays: keep its edits.
        m_deleted = false;
        m_autoSave->scheduleSave(*m_flow);
        qCWarning(lcEditor).noquote() << "Deleting flow" << id.toString(QUuid::WithoutBraces) << "failed:"
                                      << deleted.error();
        return std::unexpected(deleted.error());
    }
    m_router.goHome();
    return {};
}

QString EditorPresenter::suggestedExportFileName() const
{
    QString name = WorkflowSharer::safeName(m_flow->name());
    if (name.trimmed().isEmpty())
        name = QStringLiteral("Untitled Flow");
    return name + QStringLiteral(".json");
}

QString EditorPresenter::fileDialogFolder()
{
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    return !documents.isEmpty() && QFileInfo(documents).isDir() ? documents : QDir::homePath();
}

QString EditorPresenter::suggestedExportPath() const
{
    return QDir(fileDialogFolder()).filePath(suggestedExportFileName());
}

std::expected<void, QString> EditorPresenter::exportFlow(const QString& path) const
{
    auto data = WorkflowExporter(m_flow->types()).exportData(*m_flow);
    if (!data)
        return std::unexpected(QStringLiteral("The flow could not be encoded: ") + jsonWriteErrorText(data.error()));
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(*data) != data->size() || !file.commit())
        return std::unexpected(QStringLiteral("The file could not be written: ") + file.errorString());
    return {};
}

std::expected<bool, QString> EditorPresenter::importFlow(const QString& path)
{
    const WorkflowExporter exporter(m_flow->types());
    auto read = FlowFileImport::read(path, exporter);
    if (!read)
        return std::unexpected(read.error());
    if (read->flows.isEmpty())
        return true;
    // The library's questions, asked through this screen's confirmations.
    ConfirmationPresenter* confirmations = m_confirmations;
    const auto ask = [confirmations](ConfirmationPresenter::Request request) {
        return confirmations && confirmations->confirm(request);
    };
    const FlowFileImport::Questions questions{
        [ask](const QString& fileName, qsizetype flowCount) {
            ConfirmationPresenter::Request request;
            request.message = QStringLiteral("Import %1 flows from \u201C%2\u201D?").arg(flowCount).arg(fileName);
            request.informativeText = QStringLiteral("The first replaces this flow; each other flow is added to "
                                                     "your library.");
            request.confirmButton = QStringLiteral("Import");
            request.cancelButton = QStringLiteral("Cancel");
            return ask(request);
        },
        // A file from elsewhere may carry nodes that delete files or run scripts.
        [ask](const QString&, const QStringList& riskyNodeLines) {
            ConfirmationPresenter::Request request;
            request.message = QStringLiteral("This file contains nodes that can change your system");
            request.informativeText = riskyNodeLines.join(QLatin1Char('\n'));
            request.confirmButton = QStringLiteral("Import Anyway");
            request.cancelButton = QStringLiteral("Cancel");
            request.iconName = QStringLiteral("exclamationmark.shield.fill");
            request.iconDescription = QStringLiteral("Destructive action");
            return ask(request);
        },
    };
    if (!FlowFileImport::confirm(*read, questions))
        return false;

    // No trigger may run the old nodes, nor the new ones unasked.
    // A flow disarmed only for a burst of trigger edits counts as armed.
    const bool wasArmed = m_workflowVM->takePendingRearm() || isArmed();
    if (wasArmed)
        m_coordinator->disarm(m_flow->id());

    const WorkflowSnapshot& first = read->flows.first();
    m_flow->setName(first.name);
    m_flow->setNodes({});
    for (const WorkflowNodeData& node : first.nodes)
        m_flow->putNode(std::make_shared<WorkflowNode>(node));
    m_flow->setConnections({});
    for (const Connection& connection : first.connections)
        m_flow->putConnection(connection);
    m_flow->touch();
    m_workflowVM->refreshCanvas();

    // The other flows go to the library, which stores them as it stores
    // every import.
    if (read->flows.size() > 1) {
        m_imports.hand(read->flows.mid(1));
    }
    if (wasArmed)
        m_workflowVM->rearmTriggersIfNeeded();
    emit headerChanged();
    announceNodes();
    return true;
}

std::expected<QString, QString> EditorPresenter::shareFlow() const
{
    auto shared = WorkflowSharer::share(*m_flow, *m_handoff);
    if (!shared)
        return std::unexpected(shared.error().message);
    return *shared;
}

// --- other flows ---

Workflow* EditorPresenter::lookUp(const QUuid& flowID) const
{
    // The cache loads the flow when it has to; the hold is given back at
    // once, as the library's object is opened: the process's live one, which
    // the cache's previews show and edit too, so an edit made in a preview
    // card is what the flow's editor opens and saves.
    if (!m_previewCache->workflow(flowID))
        return nullptr;
    m_previewCache->release(flowID);
    return m_homeVM.workflow(flowID);
}

void EditorPresenter::openFlow(const QUuid& flowID)
{
    if (Workflow* flow = lookUp(flowID))
        m_router.open(flow);
}

void EditorPresenter::jumpToFlow(const QUuid& flowID)
{
    if (Workflow* flow = lookUp(flowID))
        m_router.jump(flow);
}

// --- AI flow builder ---

void EditorPresenter::refreshFlowBuilderService()
{
    const std::optional<AIProviderConfig> desired
        = m_aiProviders ? m_aiProviders->defaultProvider() : std::optional<AIProviderConfig>();
    const std::optional<AIProviderConfig> current
        = m_builder ? std::optional<AIProviderConfig>(m_builder->provider()) : std::nullopt;
    const int change = FlowBuilderService::providerChange(desired, current);
    if (change == 1)
        return;
    FlowBuilderService* old = std::exchange(m_builder, nullptr);
    if (change == 2 && desired) {
        AutoSaveManager* saver = m_autoSave.get();
        std::function<bool()> reduceMotion = [motion = QPointer<ReduceMotionProvider>(&m_reduceMotion)] {
            return motion && motion->reduceMotion();
        };
        FlowBuilderService::Dependencies deps{
            .registry = m_flow->types(),
            .clock = *m_clock,
            .requests = m_reads,
            .saver = [saver](Workflow& flow) {
                saver->scheduleSave(flow);
                saver->flush();
            },
            .disarm = [coordinator = m_coordinator](const QUuid& id) { coordinator->disarm(id); },
            .cardSize = [types = &m_flow->types()](const WorkflowNode& node) { return measuredCardSize(node, *types); },
            .playerFactory = FlowBuilderChoreographer::factory(m_uiClock, std::move(reduceMotion)),
            .clientFactory = m_builderClients,
        };
        if (AIProviderManager* providers = m_aiProviders)
            deps.currentProvider = [providers = QPointer<AIProviderManager>(providers)](const QUuid& id) {
                return providers ? providers->provider(id) : std::nullopt;
            };
        m_builder = new FlowBuilderService(*m_chatSession, *m_workflowVM, *desired, std::move(deps), this);
    }
    // The capsule lets go of the old service before it goes.
    emit builderChanged();
    emit headerChanged();
    if (old) {
        // A turn under way finishes on the old service, which then goes.
        if (old->isTurnRunning())
            connect(old, &FlowBuilderService::turnEnded, old, &QObject::deleteLater);
        else
            delete old;
    }
}

bool EditorPresenter::showsBuilderCapsule() const
{
    return m_builder && m_aiProviders && m_aiProviders->defaultProvider()
        && m_preferences->boolValue(PreferenceKeys::experimentalAIFlowBuilder, true);
}
