#include "ui/menubar/menubarpopovermodel.h"

#include "model/workflow.h"
#include "ai/aiprovidermanager.h"
#include "platform/backgroundqueue.h"
#include "platform/mainthreadcall.h"
#include "platform/preferences.h"
#include "store/executionstore.h"
#include "store/workflowstore.h"
#include "triggers/triggercoordinator.h"

#include <QPointer>

MenuBarPopoverModel::MenuBarPopoverModel(Dependencies dependencies, QObject* parent)
    : QObject(parent), m_store(std::move(dependencies.store)), m_executionStore(std::move(dependencies.executions)),
      m_preferences(dependencies.preferences), m_reads(dependencies.reads), m_types(dependencies.types),
      m_clock(dependencies.clock), m_providers(dependencies.providers),
      m_globalPause(m_preferences.boolValue(PreferenceKeys::allTriggersDisabled, false))
{
    if (m_providers) {
        connect(m_providers, &AIProviderManager::changed, this, [this] {
            const auto provider = m_providers->defaultProvider();
            const std::optional<QUuid> id = provider ? std::optional(provider->id) : std::nullopt;
            if (id != m_modelsFor)
                loadModels();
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
    QPointer<MenuBarPopoverModel> self(this);
    // The stores block; each result goes to this thread the moment it is
    // read. Posts from one thread arrive in order, so the flows land
    // before the counts and the loading flag clears last.
    m_reads.start([self, store = m_store, executionStore = m_executionStore, types = &m_types, clock = &m_clock] {
        // Through the main-thread queue, which keeps the posts in order and
        // outlives every model: the model may go between a check here and the
        // delivery, so only the main thread asks whether it is still there.
        const auto post = [](auto function) { postToMainThread(std::move(function)); };
        auto snapshots = store->loadAllSnapshots();
        post([self, types, clock, snapshots = std::move(snapshots)] {
            if (!self)
                return;
            std::vector<std::unique_ptr<Workflow>> flows;
            if (snapshots) {
                flows.reserve(size_t(snapshots->size()));
                for (const WorkflowSnapshot& snapshot : *snapshots)
                    flows.push_back(Workflow::fromSnapshot(snapshot, *types, *clock));
            }
            self->m_workflows = std::move(flows);
            emit self->workflowsChanged();
        });
        auto runCounts = executionStore->runCounts();
        post([self, counts = runCounts.value_or(QHash<QUuid, qint64>{})] {
            if (self)
                assign(self.data(), self->m_runCounts, counts, &MenuBarPopoverModel::runCountsChanged);
        });
        auto failureCounts = executionStore->failureCounts();
        post([self, counts = failureCounts.value_or(QHash<QUuid, qint64>{})] {
            if (self)
                assign(self.data(), self->m_failureCounts, counts, &MenuBarPopoverModel::failureCountsChanged);
        });
        auto samples = executionStore->recentStatusSamples(10);
        post([self, samples = samples.value_or(QHash<QUuid, QList<RunStatusSample>>{})] {
            if (!self)
                return;
            assign(self.data(), self->m_recentRunStatuses, samples, &MenuBarPopoverModel::recentRunStatusesChanged);
            qint64 total = 0;
            for (qint64 count : std::as_const(self->m_runCounts))
                total += count;
            assign(self.data(), self->m_totalRuns, total, &MenuBarPopoverModel::totalRunsChanged);
            self->setLoading(false);
        });
    });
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

void MenuBarPopoverModel::toggleAllTriggers(TriggerCoordinator& coordinator)
{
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
