#include "ui/menubar/menubarpopovermodel.h"

#include "model/workflow.h"
#include "ai/aiprovidermanager.h"
#include "engine/runregistry.h"
#include "platform/backgroundqueue.h"
#include "platform/keepawakemanager.h"
#include "platform/preferences.h"
#include "store/executionstore.h"
#include "triggers/triggercoordinator.h"
#include "triggers/webhooktrigger.h"
#include "ui/menubar/menubarflowfilter.h"
#include "ui/common/sharedflowlist.h"

#include <QFutureWatcher>

#include <utility>

MenuBarPopoverModel::MenuBarPopoverModel(Dependencies dependencies, QObject* parent)
    : QObject(parent), m_flows(*dependencies.flows), m_executionStore(dependencies.executions.shared()),
      m_preferences(*dependencies.preferences), m_reads(*dependencies.reads), m_types(*dependencies.types),
      m_clock(*dependencies.clock), m_providers(dependencies.providers), m_runs(dependencies.runs),
      m_coordinator(dependencies.coordinator), m_keepAwake(dependencies.keepAwake.shared()),
      m_setAgentAccess(std::move(dependencies.setAgentAccess)),
      m_updateLoginItem(std::move(dependencies.updateLoginItem)),
      m_globalPause(m_preferences.boolValue(PreferenceKeys::allTriggersDisabled, false))
{
    connect(&m_flows, &SharedFlowList::loaded, this,
            [this](const SharedFlowList::Flows& flows) { takeFlows(*flows); });
    if (m_providers) {
        connect(m_providers, &AIProviderManager::changed, this, [this] {
            const auto provider = m_providers->defaultProvider();
            const std::optional<QUuid> id = provider ? std::optional(provider->id) : std::nullopt;
            if (id != m_modelsFor)
                loadModels();
            emit quickControlsChanged();
        });
    }
    connect(&m_preferences, &Preferences::changed, this, [this](const QString& key) {
        if (key == PreferenceKeys::menuBarToggledSections)
            emit sectionsChanged();
        emit quickControlsChanged();
    });
    // A node's progress changes the registry too: only a change of which
    // flows run is announced.
    if (m_runs) {
        m_running = m_runs->runningWorkflowIDs();
        connect(m_runs, &RunRegistry::activeRunsChanged, this, [this] {
            QSet<QUuid> running = m_runs->runningWorkflowIDs();
            if (running == m_running)
                return;
            m_running = std::move(running);
            emit runningChanged();
        });
    }
    loadModels();
}

MenuBarPopoverModel::~MenuBarPopoverModel() = default;

QList<const Workflow*> MenuBarPopoverModel::workflows() const
{
    QList<const Workflow*> list;
    list.reserve(qsizetype(m_workflows.size()));
    for (const auto& flow : m_workflows)
        list.append(flow.get());
    return list;
}

const Workflow* MenuBarPopoverModel::workflow(const QUuid& id) const
{
    for (const auto& flow : m_workflows)
        if (flow->id() == id)
            return flow.get();
    return nullptr;
}

QList<Workflow*> MenuBarPopoverModel::liveWorkflows()
{
    QList<Workflow*> list;
    list.reserve(qsizetype(m_workflows.size()));
    for (const auto& flow : m_workflows)
        list.append(flow.get());
    return list;
}

void MenuBarPopoverModel::setLoading(bool loading)
{
    if (loading == m_isLoading)
        return;
    m_isLoading = loading;
    emit isLoadingChanged(loading);
}

namespace {

// Assigns and announces only a value that differs from the one held.
template <typename T, typename Signal>
void assign(MenuBarPopoverModel* model, T& field, T value, Signal signal)
{
    if (field == value)
        return;
    field = std::move(value);
    emit(model->*signal)();
}

}  // namespace

void MenuBarPopoverModel::load()
{
    setLoading(true);
    m_flowsArrived = false;
    m_awaitingFlows.clear();
    // Another screen's read of the list serves this one too.
    m_flows.refresh();
    if (!m_flows.isReading())
        takeFlows(*m_flows.flows());
    readCounts();
}

void MenuBarPopoverModel::takeFlows(const QList<WorkflowSnapshot>& snapshots)
{
    std::vector<std::unique_ptr<Workflow>> flows;
    flows.reserve(size_t(snapshots.size()));
    for (const WorkflowSnapshot& snapshot : snapshots)
        flows.push_back(Workflow::fromSnapshot(snapshot, m_types, m_clock));
    // The flows shown so far outlive the announcement: the view's rows point
    // at them until it has built its rows anew.
    const std::vector<std::unique_ptr<Workflow>> shown = std::exchange(m_workflows, std::move(flows));
    m_byID.clear();
    m_groups.clear();
    for (const auto& flow : m_workflows) {
        m_byID.insert(flow->id(), flow.get());
        m_groups.insert(flow->id(), MenuBarFlowSection::triggerGroup(*flow));
    }
    emit workflowsChanged();
    m_flowsArrived = true;
    for (const auto& apply : std::exchange(m_awaitingFlows, {}))
        apply();
}

void MenuBarPopoverModel::afterFlows(std::function<void()> apply)
{
    if (m_flowsArrived)
        apply();
    else
        m_awaitingFlows.push_back(std::move(apply));
}

void MenuBarPopoverModel::readCounts()
{
    struct Counts {
        QHash<QUuid, qint64> runs;
        QHash<QUuid, qint64> failures;
        QHash<QUuid, QList<RunStatusSample>> samples;
    };
    // The store blocks. The figures are stored once the flows are (the rows
    // show before their figures), the loading flag cleared last.
    const bool started = m_reads.run(
        this,
        [executionStore = m_executionStore] {
            return Counts{executionStore->runCounts().value_or(QHash<QUuid, qint64>{}),
                          executionStore->failureCounts().value_or(QHash<QUuid, qint64>{}),
                          executionStore->recentStatusSamples(10).value_or(QHash<QUuid, QList<RunStatusSample>>{})};
        },
        [this](Counts counts) {
            afterFlows([this, counts = std::move(counts)] {
                assign(this, m_runCounts, counts.runs, &MenuBarPopoverModel::runCountsChanged);
                assign(this, m_failureCounts, counts.failures, &MenuBarPopoverModel::failureCountsChanged);
                assign(this, m_recentRunStatuses, counts.samples, &MenuBarPopoverModel::recentRunStatusesChanged);
                qint64 total = 0;
                for (qint64 count : std::as_const(m_runCounts))
                    total += count;
                assign(this, m_totalRuns, total, &MenuBarPopoverModel::totalRunsChanged);
                setLoading(false);
            });
        });
    if (!started)
        afterFlows([this] { setLoading(false); });
}

void MenuBarPopoverModel::loadModels()
{
    const auto provider = m_providers ? m_providers->defaultProvider() : std::nullopt;
    const quint64 generation = ++m_modelGeneration;
    if (!provider) {
        m_modelsFor.reset();
        if (!m_availableModels.isEmpty()) {
            m_availableModels.clear();
            emit availableModelsChanged();
        }
        return;
    }
    m_modelsFor = provider->id;
    // Asking the provider blocks. The manager outlives the job: the root
    // waits for its reads before the manager goes, and starts none once the
    // application quits.
    AIProviderManager* manager = m_providers;
    m_reads.run(
        this, [manager, id = provider->id] { return manager->fetchModels(id); },
        [this, generation](QStringList models) {
            if (generation != m_modelGeneration || models == m_availableModels)
                return;
            m_availableModels = std::move(models);
            emit availableModelsChanged();
        });
}

void MenuBarPopoverModel::selectProvider(const QUuid& id)
{
    if (m_providers)
        m_providers->setDefaultProvider(id);
}

void MenuBarPopoverModel::selectModel(const QString& model)
{
    if (!m_providers)
        return;
    auto provider = m_providers->defaultProvider();
    if (!provider)
        return;
    provider->defaultModel = model;
    m_providers->updateProvider(*provider);
}

void MenuBarPopoverModel::toggleAllTriggers()
{
    if (!m_coordinator)
        return;
    TriggerCoordinator& coordinator = *m_coordinator;
    if (!m_preferences.boolValue(PreferenceKeys::allTriggersDisabled, false)) {
        coordinator.disarmAll();
        m_preferences.setValue(PreferenceKeys::allTriggersDisabled, true);
        return;
    }
    // Cleared first, so arming does not take the path that arms every
    // stored flow: only the enabled flows loaded at this opening are.
    m_preferences.setValue(PreferenceKeys::allTriggersDisabled, false);
    for (const auto& flow : m_workflows) {
        if (!flow->isEnabled())
            continue;
        // The coordinator keeps a copy of its own for as long as it stays armed.
        (void)coordinator.arm(
            std::shared_ptr<Workflow>(Workflow::fromSnapshot(flow->snapshot(), flow->types(), coordinator.clock())));
    }
}

void MenuBarPopoverModel::runManually(const QUuid& id)
{
    if (!m_coordinator)
        return;
    // The run leaves the coordinator's manual runs after the registry, so the
    // rows read again when it has.
    auto* watcher = new QFutureWatcher<void>(this);
    connect(watcher, &QFutureWatcher<void>::finished, this, [this, watcher] {
        watcher->deleteLater();
        emit manualRunsChanged();
    });
    watcher->setFuture(m_coordinator->runManually(id));
    emit manualRunsChanged();
}

bool MenuBarPopoverModel::isManualRunGoing(const QUuid& id) const
{
    return m_coordinator && m_coordinator->isManualRunGoing(id);
}

void MenuBarPopoverModel::toggleSection(const QString& id)
{
    m_preferences.setValue(PreferenceKeys::menuBarToggledSections,
                           MenuBarFlowFilter::toggleSection(
                               m_preferences.stringValue(PreferenceKeys::menuBarToggledSections), id));
}

void MenuBarPopoverModel::setAgentAccess(bool enabled)
{
    if (m_setAgentAccess)
        m_setAgentAccess(enabled);
}

void MenuBarPopoverModel::setLoginItemEnabled(bool enabled)
{
    m_preferences.setValue(PreferenceKeys::mcpLoginItemEnabled, enabled);
    if (m_updateLoginItem)
        m_updateLoginItem(enabled && m_preferences.boolValue(PreferenceKeys::mcpAgentRunsEnabled, false));
}

void MenuBarPopoverModel::setWebhookEnabled(bool enabled)
{
    m_preferences.setValue(PreferenceKeys::webhookEnabled, enabled);
}

void MenuBarPopoverModel::setWebhookBinding(const QString& binding)
{
    m_preferences.setValue(PreferenceKeys::webhookBinding, binding);
}

void MenuBarPopoverModel::letComputerSleep()
{
    if (m_keepAwake)
        (void)m_keepAwake->releaseAll();
}

void MenuBarPopoverModel::setSearchText(const QString& text)
{
    if (text == m_searchText)
        return;
    m_searchText = text;
    emit filtersChanged();
}

void MenuBarPopoverModel::chooseStatusFilter(MenuBarFlowFilter::StatusFilter filter)
{
    m_statusFilter = m_statusFilter == filter ? MenuBarFlowFilter::StatusFilter::All : filter;
    emit filtersChanged();
}

void MenuBarPopoverModel::toggleCategory(NodeCategory category)
{
    if (!m_categoryFilters.erase(category))
        m_categoryFilters.insert(category);
    emit filtersChanged();
}

QList<const Workflow*> MenuBarPopoverModel::filteredFlows() const
{
    MenuBarFlowFilter::Criteria criteria;
    criteria.searchText = m_searchText;
    criteria.status = m_statusFilter;
    criteria.categories = m_categoryFilters;
    return MenuBarFlowFilter::apply(workflows(), criteria, m_failureCounts, m_types);
}

QList<MenuBarFlowSection> MenuBarPopoverModel::sections() const
{
    return MenuBarFlowSection::build(
        filteredFlows(), runningIDs(), [](const Workflow& flow) { return flow.isFavorite(); },
        [this](const Workflow& flow) {
            const auto it = m_groups.constFind(flow.id());
            return it != m_groups.cend() ? *it : MenuBarFlowSection::triggerGroup(flow);
        });
}

QSet<QString> MenuBarPopoverModel::toggledSections() const
{
    return MenuBarFlowFilter::parseToggledSections(m_preferences.stringValue(PreferenceKeys::menuBarToggledSections));
}

QString MenuBarPopoverModel::webhookBinding() const
{
    return m_preferences.stringValue(PreferenceKeys::webhookBinding, WebhookTrigger::loopbackBinding);
}

MenuBarPopoverModel::QuickControls MenuBarPopoverModel::quickControls() const
{
    QuickControls controls;
    controls.toggledSections = toggledSections();
    controls.agentAccess = m_preferences.boolValue(PreferenceKeys::mcpAgentRunsEnabled, false);
    controls.loginItemEnabled = m_preferences.boolValue(PreferenceKeys::mcpLoginItemEnabled, false);
    if (m_providers) {
        controls.provider = m_providers->defaultProvider();
        controls.anyProvider = !m_providers->providers().isEmpty();
    }
    controls.webhookEnabled = m_preferences.boolValue(PreferenceKeys::webhookEnabled, true);
    controls.webhookBinding = webhookBinding();
    // The port triggers really use: a stored value outside 1–65535 falls back.
    controls.webhookPort = WebhookTrigger::configuredPort(m_preferences);
    if (m_keepAwake) {
        controls.keepAwakeHolds = m_keepAwake->holdCount();
        if (controls.keepAwakeHolds > 0) {
            controls.keepAwakeRemaining = m_keepAwake->longestRemaining();
            controls.keepAwakeDetailHolds =
                controls.keepAwakeRemaining ? controls.keepAwakeHolds : m_keepAwake->holdCount();
        }
    }
    controls.triggersPaused = m_preferences.boolValue(PreferenceKeys::allTriggersDisabled, false);
    return controls;
}

QList<AIProviderConfig> MenuBarPopoverModel::providerChoices() const
{
    return m_providers ? m_providers->providers() : QList<AIProviderConfig>{};
}
