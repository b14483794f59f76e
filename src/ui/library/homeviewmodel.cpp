#include "ui/library/homeviewmodel.h"

#include "catalog/nodetypeids.h"
#include "engine/runregistry.h"
#include "model/flowfolder.h"
#include "model/workflow.h"
#include "platform/notificationcenter.h"
#include "platform/preferences.h"
#include "platform/wallclock.h"
#include "store/executionstore.h"
#include "store/liveflows.h"
#include "store/workflowstore.h"
#include "triggers/timertrigger.h"
#include "ui/common/sharedflowlist.h"
#include "ui/library/libraryimport.h"
#include "ui/library/librarystoreworker.h"
#include "model/observablefield.h"

#include <QLoggingCategory>
#include <QPointer>

#include <algorithm>
#include <map>

Q_LOGGING_CATEGORY(lcHomeViewModel, "com.ferrowisps.app.home-viewmodel")

namespace {

// A folder row read on the store worker; the folder objects are made on the
// main thread, which owns them.
struct FolderRecord {
    QUuid id;
    QString name;
    QString colorHex;
    qint64 sortOrder = 0;
    QDateTime createdAt;
    QDateTime updatedAt;
};

void refreshFromSnapshot(Workflow& flow, const WorkflowSnapshot& stored)
{
    flow.setName(stored.name);
    if (flow.snapshot().nodes != stored.nodes) {
        Workflow::NodeMap nodes;
        for (const WorkflowNodeData& data : stored.nodes)
            nodes.insert(data.id, std::make_shared<WorkflowNode>(data));
        flow.setNodes(nodes);
    }
    flow.setConnections(stored.connections);
    flow.setEnabled(stored.isEnabled);
    flow.setFavorite(stored.isFavorite);
    flow.setFolderID(stored.folderID);
    flow.setAllowAgentRuns(stored.allowAgentRuns);
    flow.setLocked(stored.isLocked);
    flow.setResultNodeID(stored.resultNodeID);
    flow.setCreatedAt(stored.createdAt);
    flow.setUpdatedAt(stored.updatedAt);
    flow.noteRead(stored.basis.revision);
}

}  // namespace

struct HomeViewModel::Activity {
    std::optional<QHash<QUuid, qint64>> runCounts;
    std::optional<QHash<QUuid, qint64>> failureCounts;
    std::optional<QHash<QUuid, QList<RunStatusSample>>> samples;
    std::optional<QList<ExecutionRunSummary>> recent;
    QString error;

    // Each step in turn; the first failure ends the reading.
    static Activity read(ExecutionStore& store)
    {
        Activity activity;
        auto counts = store.runCounts();
        if (!counts) {
            activity.error = counts.error().errorDescription();
            return activity;
        }
        activity.runCounts = *counts;
        auto failures = store.failureCounts();
        if (!failures) {
            activity.error = failures.error().errorDescription();
            return activity;
        }
        activity.failureCounts = *failures;
        auto samples = store.recentStatusSamples(10);
        if (!samples) {
            activity.error = samples.error().errorDescription();
            return activity;
        }
        activity.samples = *samples;
        auto recent = store.recentRuns(15);
        if (!recent) {
            activity.error = recent.error().errorDescription();
            return activity;
        }
        activity.recent = *recent;
        return activity;
    }
};

// What a load reads on the writer, in order, behind the library's own
// folder writes; the first failure ends the reading.
struct HomeViewModel::LoadedRest {
    std::optional<QList<FolderRecord>> folders;
    Activity activity;
    QString error;
};

struct HomeViewModel::Loaded {
    // From the shared list: the flows, or why they could not be read, and
    // the number of the read they come from.
    std::optional<SharedFlowList::Flows> flows;
    QString flowsError;
    quint64 flowsRead = 0;
    bool flowsArrived = false;
    std::optional<LoadedRest> rest;
};

HomeViewModel::HomeViewModel(Dependencies dependencies, QObject* parent)
    : QObject(parent), m_deps(std::move(dependencies)), m_worker(std::make_unique<LibraryStoreWorker>(*m_deps.writes))
{
    m_import = std::make_unique<LibraryImport>(LibraryImport::Dependencies{
        .store = m_deps.store,
        .worker = *m_worker,
        .types = m_deps.types,
        .imports = m_deps.imports,
        .isListed = [this](const QUuid& id) { return workflow(id) != nullptr; },
        .list =
            [this](const WorkflowSnapshot& snapshot) {
                bool made = false;
                std::shared_ptr<Workflow> flow = liveFlow(snapshot, &made);
                // The store holds the import now: a preview's object of that id
                // shows it too.
                if (!made)
                    refreshFromSnapshot(*flow, snapshot);
                insertFront(std::move(flow));
            },
    });
    m_lists = std::make_unique<LibraryLists>(*this, *m_deps.preferences);
    // Connected before any view is: a view reading the lists on a change
    // signal reads them anew.
    LibraryLists* lists = m_lists.get();
    for (auto signal : {&HomeViewModel::workflowsChanged, &HomeViewModel::foldersChanged,
                        &HomeViewModel::flowsEdited, &HomeViewModel::runCountsChanged,
                        &HomeViewModel::failureCountsChanged, &HomeViewModel::allTriggersDisabledChanged})
        connect(this, signal, lists, &LibraryLists::invalidate);
    connect(this, &HomeViewModel::runningChanged, lists, &LibraryLists::invalidate);
    connect(this, &HomeViewModel::runningSectionChanged, lists, &LibraryLists::invalidate);
    // A run's progress changes nothing the library's lists or cards show but
    // its pipeline dots (which follow the registry themselves): only a flow
    // starting or stopping to run is passed on.
    m_running = m_deps.runRegistry->runningWorkflowIDs();
    m_runningSection = m_running;
    m_inRunningSection = m_running;
    m_runningNowAnnounced = m_running;
    connect(m_deps.runRegistry.get(), &RunRegistry::activeRunsChanged, this, &HomeViewModel::noteRunningFlows);
    Preferences& preferences = *m_deps.preferences;
    m_allTriggersDisabled = preferences.boolValue(PreferenceKeys::allTriggersDisabled);

    // Whoever changed the preference elsewhere (the tray) has acted on the
    // triggers already: the model only mirrors it.
    connect(&preferences, &Preferences::changed, this, [this](const QString& key) {
        if (key == PreferenceKeys::allTriggersDisabled)
            readPreferences();
    });
    for (const QString& name : {Notifications::workflowRunStarted, Notifications::workflowRunFinished})
        m_deps.notifications->addObserver(name, this, [this](const Notification&) { scheduleActivityRefresh(); });
}

HomeViewModel::~HomeViewModel()
{
    m_deps.clock.scheduler->cancel(m_activityTimer);
    m_deps.clock.scheduler->cancel(m_sectionTimer);
    // Jobs in flight still use the stores; their results are dropped.
    m_worker.reset();
    m_import.reset();
}

// --- state ---

QList<Workflow*> HomeViewModel::workflows() const
{
    QList<Workflow*> flows;
    flows.reserve(qsizetype(m_workflows.size()));
    for (const auto& flow : m_workflows)
        flows.append(flow.get());
    return flows;
}

Workflow* HomeViewModel::workflow(const QUuid& id) const
{
    for (const auto& flow : m_workflows)
        if (flow->id() == id)
            return flow.get();
    return nullptr;
}

QList<FlowFolder*> HomeViewModel::folders() const
{
    QList<FlowFolder*> list;
    list.reserve(qsizetype(m_folders.size()));
    for (const auto& folder : m_folders)
        list.append(folder.get());
    return list;
}

FlowFolder* HomeViewModel::folder(const QUuid& id) const
{
    for (const auto& folder : m_folders)
        if (folder->id() == id)
            return folder.get();
    return nullptr;
}

void HomeViewModel::setOpenFolderID(const std::optional<QUuid>& id)
{
    if (storeChanged(m_openFolderID, id))
        emit openFolderIDChanged();
}

void HomeViewModel::setDraggingWorkflowID(const std::optional<QUuid>& id)
{
    if (storeChanged(m_draggingWorkflowID, id))
        emit draggingWorkflowIDChanged();
}

void HomeViewModel::setArmRefusalMessage(const std::optional<QString>& message)
{
    if (storeChanged(m_armRefusalMessage, message))
        emit armRefusalMessageChanged();
}

void HomeViewModel::setErrorMessage(const std::optional<QString>& message)
{
    if (storeChanged(m_errorMessage, message))
        emit errorMessageChanged();
}

void HomeViewModel::setAllTriggersDisabled(bool disabled)
{
    if (!storeChanged(m_allTriggersDisabled, disabled))
        return;
    m_deps.preferences->setValue(PreferenceKeys::allTriggersDisabled, disabled);
    emit allTriggersDisabledChanged();
}

void HomeViewModel::setLoading(bool loading)
{
    if (storeChanged(m_isLoading, loading))
        emit isLoadingChanged(loading);
}

void HomeViewModel::setRunCounts(const QHash<QUuid, qint64>& counts)
{
    if (storeChanged(m_runCounts, counts))
        emit runCountsChanged();
}

void HomeViewModel::setFailureCounts(const QHash<QUuid, qint64>& counts)
{
    if (storeChanged(m_failureCounts, counts))
        emit failureCountsChanged();
}

void HomeViewModel::setRecentRunStatuses(const QHash<QUuid, QList<RunStatusSample>>& samples)
{
    if (storeChanged(m_recentRunStatuses, samples))
        emit recentRunStatusesChanged();
}

void HomeViewModel::setRecentActivity(const QList<ExecutionRunSummary>& runs)
{
    m_recentActivity = runs;
    emit recentActivityChanged();
}

void HomeViewModel::readPreferences()
{
    setAllTriggersDisabled(m_deps.preferences->boolValue(PreferenceKeys::allTriggersDisabled));
}

// --- loading and run figures ---

void HomeViewModel::load()
{
    readPreferences();
    const quint64 generation = ++m_loadGeneration;
    setLoading(true);
    m_loads.emplace(generation, Loaded{});
    // The flows come from the root's one read, one begun after this call:
    // every flow stored before it is listed.
    if (!m_flowsAwaited)
        m_flowsAwaited = connect(m_deps.flowList.get(), &SharedFlowList::loaded, this, &HomeViewModel::takeFlows);
    m_deps.flowList->refreshFromNow();
    WorkflowStore* store = m_deps.store.get();
    ExecutionStore* executions = m_deps.executionStore.get();
    m_worker->run<LoadedRest>(
        [store, executions] {
            LoadedRest loaded;
            auto folders = store->loadFolders();
            if (!folders) {
                loaded.error = folders.error().errorDescription();
                return loaded;
            }
            QList<FolderRecord> records;
            for (const auto& folder : *folders)
                records.append({folder->id(), folder->name(), folder->colorHex(), folder->sortOrder(),
                                folder->createdAt(), folder->updatedAt()});
            loaded.folders = std::move(records);
            // A failed clean-up of old runs does not stop the load.
            (void)executions->deleteOrphanedRuns();
            loaded.activity = Activity::read(*executions);
            loaded.error = loaded.activity.error;
            return loaded;
        },
        [this, generation](LoadedRest rest) {
            if (auto waiting = m_loads.find(generation); waiting != m_loads.end())
                waiting->second.rest = std::move(rest);
            finishLoads();
        });
}

void HomeViewModel::takeFlows()
{
    const SharedFlowList& list = *m_deps.flowList;
    // A read began after this one (a flow was saved meanwhile, or a load
    // asked after it began): that read answers.
    if (list.isReading())
        return;
    for (auto& [generation, loaded] : m_loads) {
        if (loaded.flowsArrived)
            continue;
        loaded.flowsArrived = true;
        loaded.flowsRead = list.listRead();
        if (list.error().isEmpty())
            loaded.flows = list.flows();
        else
            loaded.flowsError = list.error();
    }
    // The library reads the list when it loads; between loads the screens
    // that show the list keep it read.
    disconnect(m_flowsAwaited);
    m_flowsAwaited = {};
    finishLoads();
}

void HomeViewModel::finishLoads()
{
    // In the order begun: each load's parts arrive in that order.
    while (!m_loads.empty()) {
        auto first = m_loads.begin();
        if (!first->second.flowsArrived || !first->second.rest)
            return;
        const quint64 generation = first->first;
        const Loaded loaded = std::move(first->second);
        m_loads.erase(first);
        finishLoad(generation, loaded);
    }
}

bool HomeViewModel::wroteAfterRead(const QUuid& id, quint64 read) const
{
    if (m_flowWritesInFlight.contains(id))
        return true;
    const auto written = m_flowWrittenAtRead.constFind(id);
    return written != m_flowWrittenAtRead.constEnd() && *written >= read;
}

void HomeViewModel::wroteNow(const QUuid& id)
{
    m_flowWrittenAtRead.insert(id, m_deps.flowList->readsBegun());
}

void HomeViewModel::finishLoad(quint64 generation, const Loaded& loaded)
{
    // The new lists are made whole and swapped in before any flow or folder
    // is refreshed: a refresh announces changes, and a listener (the sidebar
    // counting flows) reads the lists then. Entries moved out of the old list
    // would be null under it.
    if (loaded.flows) {
        const QList<WorkflowSnapshot>& flows = **loaded.flows;
        const quint64 read = loaded.flowsRead;
        const std::optional<QUuid> open = editorFlowID ? editorFlowID() : std::nullopt;
        std::map<QUuid, std::shared_ptr<Workflow>> listed;
        std::vector<std::shared_ptr<Workflow>> next;
        std::vector<std::pair<QPointer<Workflow>, const WorkflowSnapshot*>> refreshes;
        QSet<QUuid> storedIDs;
        for (const WorkflowSnapshot& stored : flows)
            storedIDs.insert(stored.id);
        // Flows added since this read began (or open in an editor) stay even
        // though the store did not have them yet; every other flow that the
        // store no longer has goes.
        std::vector<std::shared_ptr<Workflow>> released;
        for (auto& flow : m_workflows) {
            const QUuid id = flow->id();
            if (storedIDs.contains(id)) {
                listed.emplace(id, std::move(flow));
            } else if (wroteAfterRead(id, read) || open == id) {
                next.push_back(std::move(flow));
            } else {
                released.push_back(std::move(flow));
            }
        }
        // Not the editor's flow, nor one the library changed after this read
        // began (its write may have landed after it), nor one with an edit
        // not stored yet (a preview's edit whose save had not landed), nor
        // one that has read or written a later revision than this read saw:
        // the live object is the newer then, and the one every view shows and
        // saves. Stamps say nothing here: a clock set back stamps an edit
        // before the stored flow's time.
        const auto refreshable = [&](const Workflow& flow, const WorkflowSnapshot& stored) {
            return open != stored.id && !wroteAfterRead(stored.id, read) && !flow.hasUnsavedEdits()
                   && flow.storedRevision() <= stored.basis.revision;
        };
        for (const WorkflowSnapshot& stored : flows) {
            if (auto found = listed.find(stored.id); found != listed.end()) {
                if (refreshable(*found->second, stored))
                    refreshes.emplace_back(found->second.get(), &stored);
                next.push_back(std::move(found->second));
                listed.erase(found);
            } else if (!wroteAfterRead(stored.id, read)) {
                // A flow the library deleted after this read began stays gone.
                // One a preview holds already is listed as that object.
                bool made = false;
                std::shared_ptr<Workflow> flow = liveFlow(stored, &made);
                if (!made && refreshable(*flow, stored))
                    refreshes.emplace_back(flow.get(), &stored);
                next.push_back(watched(std::move(flow)));
            }
        }
        // What this read saw is as new as the library's writes before it.
        for (auto it = m_flowWrittenAtRead.begin(); it != m_flowWrittenAtRead.end();)
            it = it.value() < read ? m_flowWrittenAtRead.erase(it) : std::next(it);
        m_workflows = std::move(next);
        releaseLater(std::move(released));
        for (const auto& [flow, stored] : refreshes)
            if (flow)
                refreshFromSnapshot(*flow, *stored);
        emit workflowsChanged();
    }
    // The first failure ends the reading: flows, then folders, then runs.
    const LoadedRest* rest = loaded.flows ? &*loaded.rest : nullptr;
    if (rest && rest->folders) {
        std::map<QUuid, std::unique_ptr<FlowFolder>> known;
        for (auto& folder : m_folders)
            known.emplace(folder->id(), std::move(folder));
        std::vector<std::unique_ptr<FlowFolder>> next;
        std::vector<std::pair<QPointer<FlowFolder>, const FolderRecord*>> refreshes;
        for (const FolderRecord& record : *rest->folders) {
            if (auto found = known.find(record.id); found != known.end()) {
                refreshes.emplace_back(found->second.get(), &record);
                next.push_back(std::move(found->second));
                known.erase(found);
            } else {
                next.push_back(std::make_unique<FlowFolder>(record.id, record.name, record.colorHex,
                                                            record.sortOrder, record.createdAt, record.updatedAt));
            }
        }
        // Folders made while this load ran stay, as new flows do.
        std::vector<std::unique_ptr<FlowFolder>> released;
        for (auto& gone : known) {
            if (m_folderAddedAtGeneration.value(gone.first, 0) >= generation) {
                next.push_back(std::move(gone.second));
            } else {
                m_folderAddedAtGeneration.remove(gone.first);
                released.push_back(std::move(gone.second));
            }
        }
        m_folders = std::move(next);
        for (auto& folder : released)
            folder.release()->deleteLater();
        for (const auto& [folder, record] : refreshes) {
            if (!folder)
                continue;
            folder->setName(record->name);
            folder->setColorHex(record->colorHex);
            folder->setSortOrder(record->sortOrder);
            folder->setCreatedAt(record->createdAt);
            folder->setUpdatedAt(record->updatedAt);
        }
        emit foldersChanged();
    }
    if (rest)
        applyActivity(rest->activity);
    const QString error = loaded.flows ? loaded.rest->error : loaded.flowsError;
    if (!error.isEmpty())
        qCWarning(lcHomeViewModel).noquote() << "Failed to load workflows:" << error;
    // The newest load's outcome is what the screen tells.
    if (generation == m_loadGeneration) {
        if (storeChanged(m_loadError, loaded.flows ? QString() : error))
            emit loadErrorChanged();
        setLoading(false);
    }
}

void HomeViewModel::applyActivity(const Activity& activity)
{
    if (activity.runCounts)
        setRunCounts(*activity.runCounts);
    if (activity.failureCounts)
        setFailureCounts(*activity.failureCounts);
    if (activity.samples)
        setRecentRunStatuses(*activity.samples);
    if (activity.recent)
        setRecentActivity(*activity.recent);
}

void HomeViewModel::noteRunningFlows()
{
    QSet<QUuid> running = m_deps.runRegistry->runningWorkflowIDs();
    if (running == m_running)
        return;
    QSet<QUuid> changed = running;
    changed.unite(m_running);
    for (const QUuid& id : std::as_const(running))
        if (m_running.contains(id))
            changed.remove(id);

    // A flow joins the section with its first run and leaves it a while
    // after its last: the cards move once per burst of runs, not per run.
    const double now = m_deps.clock.now();
    for (const QUuid& id : std::as_const(changed)) {
        if (running.contains(id)) {
            // The rest since its last run tells the flow's cadence; a long
            // rest is none.
            const auto ended = m_lastRunEndedAt.constFind(id);
            if (ended != m_lastRunEndedAt.constEnd() && now - *ended <= kRunningSectionCadenceLimit)
                m_restBeforeRun.insert(id, now - *ended);
            else
                m_restBeforeRun.remove(id);
            m_leavesSectionAt.remove(id);
            m_inRunningSection.insert(id);
        } else {
            m_lastRunEndedAt.insert(id, now);
            if (m_inRunningSection.contains(id))
                m_leavesSectionAt.insert(id, now + lingerFor(id));
        }
    }
    m_running = std::move(running);
    emit runningChanged(changed);
    dropLingeringFlows();
}

double HomeViewModel::lingerFor(const QUuid& id) const
{
    double cadence = m_restBeforeRun.value(id, 0);
    // A switched-on flow's schedule says when it runs next before any rest
    // is seen: its first run does not leave the section before its second.
    if (const Workflow* flow = workflow(id); flow && flow->isEnabled()) {
        for (const WorkflowNodePtr& node : flow->nodes()) {
            if (node->typeID() != NodeTypeID::triggerSchedule || node->isDisabled())
                continue;
            const double interval = TimerTrigger::intervalFor(*node);
            if (interval > 0 && interval <= kRunningSectionCadenceLimit)
                cadence = std::max(cadence, interval);
        }
    }
    return std::max(kRunningSectionLinger, 1.5 * cadence);
}

void HomeViewModel::dropLingeringFlows()
{
    // A timer may wake a hair before its time (or the sum of the clock's
    // steps round below it): within a millisecond counts as due, so a
    // flow's leaving is never put off by a wait too short to pass.
    const double now = m_deps.clock.now();
    std::optional<double> next;
    for (auto it = m_leavesSectionAt.begin(); it != m_leavesSectionAt.end();) {
        if (it.value() <= now + 0.001) {
            m_inRunningSection.remove(it.key());
            it = m_leavesSectionAt.erase(it);
            continue;
        }
        next = next ? std::min(*next, it.value()) : it.value();
        ++it;
    }
    if (next)
        m_deps.clock.scheduler->schedule(m_sectionTimer, *next - now, [this] { dropLingeringFlows(); });
    else
        m_deps.clock.scheduler->cancel(m_sectionTimer);
    publishRunningSection();
}

void HomeViewModel::publishRunningSection()
{
    if (m_runningNowAnnounced != m_inRunningSection) {
        m_runningNowAnnounced = m_inRunningSection;
        emit runningNowChanged();
    }
    if (!m_sectionHolders.isEmpty() || m_runningSection == m_inRunningSection)
        return;
    m_runningSection = m_inRunningSection;
    emit runningSectionChanged();
}

void HomeViewModel::setListHovered(const QObject* list, bool hovered)
{
    if (hovered) {
        if (!m_sectionHolders.contains(list))
            m_sectionHolders.insert(list, connect(list, &QObject::destroyed, this,
                                                  [this, list] { setListHovered(list, false); }));
        return;
    }
    const auto holder = m_sectionHolders.constFind(list);
    if (holder == m_sectionHolders.constEnd())
        return;
    disconnect(*holder);
    m_sectionHolders.erase(holder);
    publishRunningSection();
}

FlowStatus HomeViewModel::status(const Workflow& flow) const
{
    if (m_deps.runRegistry->runningWorkflowIDs().contains(flow.id()))
        return FlowStatus::Running;
    if (m_failureCounts.value(flow.id(), 0) > 0)
        return FlowStatus::NeedsAttention;
    if (!flow.isEnabled())
        return FlowStatus::Draft;
    return m_allTriggersDisabled ? FlowStatus::Paused : FlowStatus::Active;
}

std::optional<QString> HomeViewModel::listenerProblem(const Workflow& flow) const
{
    if (!flow.isEnabled() || m_allTriggersDisabled)
        return std::nullopt;
    return m_deps.arming->listenerProblem(flow);
}

bool HomeViewModel::isWatching(const Workflow& flow) const
{
    // With every trigger switched off nothing listens, whatever each flow says.
    return flow.isEnabled() && !m_allTriggersDisabled && !m_deps.arming->listenerProblem(flow);
}

void HomeViewModel::scheduleActivityRefresh()
{
    const double now = m_deps.clock.now();
    if (!m_activityRefreshPendingSince)
        m_activityRefreshPendingSince = now;
    const double deadline = std::min(now + 0.5, *m_activityRefreshPendingSince + 2.0);
    m_deps.clock.scheduler->schedule(m_activityTimer, std::max(0.0, deadline - now), [this] {
        m_activityRefreshPendingSince.reset();
        refreshActivity();
    });
}

void HomeViewModel::refreshActivity()
{
    ExecutionStore* executions = m_deps.executionStore.get();
    m_worker->run<Activity>([executions] { return Activity::read(*executions); },
                            [this](Activity activity) {
                                applyActivity(activity);
                                if (!activity.error.isEmpty())
                                    qCWarning(lcHomeViewModel).noquote()
                                        << "Failed to refresh activity:" << activity.error;
                            });
}

// --- operations ---

void HomeViewModel::storeFailed(const QString& what, const QString& reason)
{
    qCWarning(lcHomeViewModel).noquote() << what << reason;
    load();
}

void HomeViewModel::writeInBackground(const QString& what, const QList<QUuid>& flowIDs,
                                      std::function<std::expected<void, QString>()> write,
                                      std::function<void()> landed)
{
    for (const QUuid& id : flowIDs)
        ++m_flowWritesInFlight[id];
    m_worker->run<std::expected<void, QString>>(
        std::move(write), [this, what, flowIDs, landed = std::move(landed)](std::expected<void, QString> result) {
            for (const QUuid& id : flowIDs) {
                if (--m_flowWritesInFlight[id] <= 0)
                    m_flowWritesInFlight.remove(id);
                wroteNow(id);
            }
            if (!result)
                storeFailed(what, result.error());
            else if (landed)
                landed();
        });
}

void HomeViewModel::storeNewFlow(const QString& what, Workflow& flow)
{
    const WorkflowSnapshot snapshot = flow.snapshot();
    const quint64 edits = flow.editCount();
    WorkflowStore* store = m_deps.store.get();
    // Written on the worker, read here after the write has come back.
    auto revision = std::make_shared<qint64>(0);
    writeInBackground(
        what, {snapshot.id},
        [store, snapshot, revision]() -> std::expected<void, QString> {
            auto written = store->saveRevision(snapshot);
            if (!written)
                return std::unexpected(written.error().errorDescription());
            *revision = *written;
            return {};
        },
        [flow = QPointer<Workflow>(&flow), edits, revision] {
            if (flow)
                flow->noteSaved(edits, *revision);
        });
}

namespace {

std::expected<void, QString> described(const std::expected<void, DatabaseError>& result)
{
    if (result)
        return {};
    return std::unexpected(result.error().errorDescription());
}

}  // namespace

std::shared_ptr<Workflow> HomeViewModel::watched(std::shared_ptr<Workflow> flow)
{
    // Unique: a flow released by a load and listed again (a preview held it
    // meanwhile) is connected once.
    for (auto signal : {&Workflow::nameChanged, &Workflow::isEnabledChanged, &Workflow::isFavoriteChanged,
                        &Workflow::folderIDChanged, &Workflow::nodesChanged, &Workflow::allowAgentRunsChanged,
                        &Workflow::updatedAtChanged})
        connect(flow.get(), signal, this, &HomeViewModel::flowsEdited, Qt::UniqueConnection);
    // A stamp that keeps the time still means a node changed in place.
    connect(flow.get(), &Workflow::stamped, m_lists.get(), &LibraryLists::invalidate, Qt::UniqueConnection);
    return flow;
}

std::shared_ptr<Workflow> HomeViewModel::liveFlow(const WorkflowSnapshot& stored, bool* made)
{
    std::shared_ptr<Workflow> flow = m_deps.liveFlows->find(stored.id);
    if (made)
        *made = !flow;
    return flow ? flow : m_deps.liveFlows->adopt(makeWorkflow(stored));
}

namespace {

// Flows the library let go of, held until this object's deferred deletion
// (or the library's end, which takes it along).
class LibraryReleasedFlows final : public QObject {
public:
    LibraryReleasedFlows(std::vector<std::shared_ptr<Workflow>> flows, QObject* parent)
        : QObject(parent), m_flows(std::move(flows))
    {
    }

private:
    std::vector<std::shared_ptr<Workflow>> m_flows;
};

}  // namespace

void HomeViewModel::releaseLater(std::vector<std::shared_ptr<Workflow>> flows)
{
    if (!flows.empty())
        (new LibraryReleasedFlows(std::move(flows), this))->deleteLater();
}

void HomeViewModel::insertFront(std::shared_ptr<Workflow> flow)
{
    // Stored or on its way: a read begun before this does not list it yet.
    wroteNow(flow->id());
    m_workflows.insert(m_workflows.begin(), watched(std::move(flow)));
    emit workflowsChanged();
}

std::unique_ptr<Workflow> HomeViewModel::makeWorkflow(const WorkflowSnapshot& snapshot) const
{
    return Workflow::fromSnapshot(snapshot, *m_deps.types, *m_deps.wallClock);
}

std::unique_ptr<Workflow> HomeViewModel::makeWorkflow(const QString& name) const
{
    return std::make_unique<Workflow>(QUuid::createUuid(), name, *m_deps.types, *m_deps.wallClock);
}

Workflow* HomeViewModel::createWorkflow()
{
    std::shared_ptr<Workflow> flow = m_deps.liveFlows->adopt(makeWorkflow(untitledName));
    Workflow* made = flow.get();
    storeNewFlow(QStringLiteral("Failed to save the new flow:"), *made);
    insertFront(std::move(flow));
    return made;
}

bool HomeViewModel::addWorkflow(std::unique_ptr<Workflow> flow)
{
    if (!flow)
        return false;
    if (workflow(flow->id())) {
        qCWarning(lcHomeViewModel).noquote() << "Not adding a flow whose id is listed already:" << flow->id();
        return false;
    }
    std::shared_ptr<Workflow> added(std::move(flow));
    if (m_deps.liveFlows->adopt(added) != added) {
        qCWarning(lcHomeViewModel).noquote() << "Not adding a second object for a live flow:" << added->id();
        return false;
    }
    storeNewFlow(QStringLiteral("Failed to save the added flow:"), *added);
    insertFront(std::move(added));
    return true;
}

void HomeViewModel::toggleEnabled(const QUuid& id)
{
    Workflow* flow = workflow(id);
    if (!flow)
        return;
    flow->setEnabled(!flow->isEnabled());
    if (!m_allTriggersDisabled) {
        if (!flow->isEnabled()) {
            m_deps.arming->disarm(id);
        } else if (m_deps.arming->arm(*flow) == LibraryArming::ArmOutcome::NoEnabledTrigger) {
            flow->setEnabled(false);
            setArmRefusalMessage(armRefusalText);
        }
    }
    const bool enabled = flow->isEnabled();
    WorkflowStore* store = m_deps.store.get();
    writeInBackground(QStringLiteral("Failed to store whether the flow is on:"), {id},
                      [store, enabled, id] { return described(store->setEnabled(enabled, id)); });
}

void HomeViewModel::toggleFavorite(const QUuid& id)
{
    Workflow* flow = workflow(id);
    if (!flow)
        return;
    flow->setFavorite(!flow->isFavorite());
    const bool favorite = flow->isFavorite();
    WorkflowStore* store = m_deps.store.get();
    writeInBackground(QStringLiteral("Failed to store the favourite:"), {id},
                      [store, favorite, id] { return described(store->setFavorite(favorite, id)); });
}

std::expected<void, QString> HomeViewModel::deleteWorkflows(const QSet<QUuid>& ids)
{
    if (ids.isEmpty())
        return {};
    // The worker may hold a write of one of these flows: it lands first.
    m_worker->waitForIdle();
    QSet<QUuid> wasEnabled;
    for (const QUuid& id : ids) {
        if (const Workflow* flow = workflow(id); flow && flow->isEnabled())
            wasEnabled.insert(id);
    }
    for (const QUuid& id : ids)
        m_deps.arming->disarm(id);

    std::expected<void, QString> outcome;
    QSet<QUuid> removed;
    for (const QUuid& id : ids) {
        const auto runs = m_deps.executionStore->runIDs(id);
        // One statement: the row, its nodes, connections and runs go together
        // or not at all.
        if (auto row = m_deps.store->deleteWorkflow(id); !row) {
            const QString reason = row.error().errorDescription();
            qCWarning(lcHomeViewModel).noquote() << "The flow could not be deleted:" << id << reason;
            if (outcome)
                outcome = std::unexpected(reason);
            // The flow stays, armed and stored as it was.
            if (Workflow* flow = workflow(id); flow && wasEnabled.contains(id)) {
                flow->setEnabled(true);
                if (!m_allTriggersDisabled)
                    (void)m_deps.arming->arm(*flow);
                wroteNow(id);
                if (auto stored = m_deps.store->setEnabled(flow->isEnabled(), id); !stored)
                    qCWarning(lcHomeViewModel).noquote()
                        << "Failed to store whether the flow is on:" << stored.error().errorDescription();
            }
            continue;
        }
        // Events accepted for it and not run yet would run a flow that is
        // gone; a run still going ends, and its record is not stored.
        m_deps.arming->forgetDeleted(id);
        // The values of its runs are files: removed once their rows are gone.
        if (runs)
            m_deps.executionStore->removeRunFolders(*runs);
        removed.insert(id);
    }
    if (!outcome)
        setErrorMessage(QStringLiteral("The flow could not be deleted: ") + outcome.error());
    if (removed.isEmpty())
        return outcome;

    std::vector<std::shared_ptr<Workflow>> gone;
    for (auto it = m_workflows.begin(); it != m_workflows.end();) {
        if (removed.contains((*it)->id())) {
            // A read begun before the deletion still lists it.
            wroteNow((*it)->id());
            gone.push_back(std::move(*it));
            it = m_workflows.erase(it);
        } else {
            ++it;
        }
    }
    releaseLater(std::move(gone));
    emit workflowsChanged();
    QList<ExecutionRunSummary> activity = m_recentActivity;
    activity.removeIf([&](const ExecutionRunSummary& run) { return removed.contains(run.workflowID); });
    setRecentActivity(activity);
    QHash<QUuid, qint64> counts = m_runCounts;
    QHash<QUuid, qint64> failures = m_failureCounts;
    QHash<QUuid, QList<RunStatusSample>> samples = m_recentRunStatuses;
    for (const QUuid& id : removed) {
        counts.remove(id);
        failures.remove(id);
        samples.remove(id);
    }
    setRunCounts(counts);
    setFailureCounts(failures);
    setRecentRunStatuses(samples);
    return outcome;
}

void HomeViewModel::toggleAllTriggers()
{
    if (!m_allTriggersDisabled) {
        m_deps.arming->disarmAll();
        setAllTriggersDisabled(true);
        return;
    }
    setAllTriggersDisabled(false);
    for (const auto& flow : m_workflows)
        if (flow->isEnabled())
            (void)m_deps.arming->arm(*flow);
}

void HomeViewModel::createFolder(const QString& name, const QString& colorHex, const QList<QUuid>& workflowIDs)
{
    const QDateTime createdAt = m_deps.wallClock->now().toUTC();
    auto folder = std::make_unique<FlowFolder>(QUuid::createUuid(), name, colorHex, qint64(m_folders.size()),
                                               createdAt, createdAt);
    const QUuid folderID = folder->id();
    WorkflowStore* store = m_deps.store.get();
    // The folder's values go to the worker before the object is shared.
    auto* stored = folder.get();
    const auto saveFolder = [store, folderRecord = FolderRecord{folderID, stored->name(), stored->colorHex(),
                                                                stored->sortOrder(), stored->createdAt(),
                                                                stored->updatedAt()},
                             workflowIDs]() -> std::expected<void, QString> {
        const FlowFolder copy(folderRecord.id, folderRecord.name, folderRecord.colorHex, folderRecord.sortOrder,
                              folderRecord.createdAt, folderRecord.updatedAt);
        if (auto saved = store->saveFolder(copy); !saved)
            return described(saved);
        // Flows move only into a stored folder.
        std::expected<void, QString> outcome;
        for (const QUuid& flowID : workflowIDs)
            if (auto moved = store->setFolderID(folderRecord.id, flowID); !moved && outcome)
                outcome = described(moved);
        return outcome;
    };
    m_folderAddedAtGeneration.insert(folderID, m_loadGeneration);
    m_folders.push_back(std::move(folder));
    emit foldersChanged();
    for (const QUuid& flowID : workflowIDs)
        if (Workflow* flow = workflow(flowID))
            flow->setFolderID(folderID);
    writeInBackground(QStringLiteral("Failed to store the new folder:"), workflowIDs, saveFolder);
}

void HomeViewModel::renameFolder(const QUuid& id, const QString& name)
{
    FlowFolder* found = folder(id);
    if (!found)
        return;
    found->setName(name);
    // The name the folder took: one line, or the one it had when the new
    // one was nothing but control characters.
    const QString kept = found->name();
    WorkflowStore* store = m_deps.store.get();
    writeInBackground(QStringLiteral("Failed to rename the folder:"), {},
                      [store, id, kept] { return described(store->renameFolder(id, kept)); });
}

void HomeViewModel::setFolderColor(const QUuid& id, const QString& hex)
{
    FlowFolder* found = folder(id);
    if (!found)
        return;
    found->setColorHex(hex);
    WorkflowStore* store = m_deps.store.get();
    writeInBackground(QStringLiteral("Failed to store the folder's colour:"), {},
                      [store, id, hex] { return described(store->setFolderColor(id, hex)); });
}

void HomeViewModel::deleteFolder(const QUuid& id)
{
    // The store takes the folder off its flows with it.
    QList<QUuid> emptied;
    for (const auto& flow : m_workflows)
        if (flow->folderID() == id) {
            emptied.append(flow->id());
            flow->setFolderID(std::nullopt);
        }
    bool removed = false;
    for (auto it = m_folders.begin(); it != m_folders.end();) {
        if ((*it)->id() == id) {
            (*it).release()->deleteLater();
            it = m_folders.erase(it);
            removed = true;
        } else {
            ++it;
        }
    }
    if (removed)
        emit foldersChanged();
    if (m_openFolderID == id)
        setOpenFolderID(std::nullopt);
    WorkflowStore* store = m_deps.store.get();
    writeInBackground(QStringLiteral("Failed to delete the folder:"), emptied,
                      [store, id] { return described(store->deleteFolder(id)); });
}

void HomeViewModel::moveWorkflow(const QUuid& id, const std::optional<QUuid>& folderID)
{
    Workflow* flow = workflow(id);
    if (!flow)
        return;
    flow->setFolderID(folderID);
    WorkflowStore* store = m_deps.store.get();
    const QUuid target = folderID.value_or(QUuid());
    writeInBackground(QStringLiteral("Failed to move the flow:"), {id},
                      [store, id, target] { return described(store->setFolderID(target, id)); });
}
