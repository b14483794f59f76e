#include "ui/menubar/menubarpopovermodel.h"

#include "model/workflow.h"
#include "platform/mainthreadcall.h"
#include "platform/preferences.h"
#include "store/executionstore.h"
#include "store/workflowstore.h"

#include <QPointer>
#include <QThreadPool>

MenuBarPopoverModel::MenuBarPopoverModel(std::shared_ptr<WorkflowStore> store,
                                         std::shared_ptr<ExecutionStore> executionStore, Preferences& preferences,
                                         QObject* parent)
    : QObject(parent), m_store(std::move(store)), m_executionStore(std::move(executionStore)),
      m_globalPause(preferences.boolValue(PreferenceKeys::allTriggersDisabled, false))
{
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
    QThreadPool::globalInstance()->start([self, store = m_store, executionStore = m_executionStore] {
        // Through the main-thread queue, which keeps the posts in order and
        // outlives every model: the model may go between a check here and the
        // delivery, so only the main thread asks whether it is still there.
        const auto post = [](auto function) { postToMainThread(std::move(function)); };
        auto snapshots = store->loadAllSnapshots();
        post([self, snapshots = std::move(snapshots)] {
            if (!self)
                return;
            std::vector<std::unique_ptr<Workflow>> flows;
            if (snapshots) {
                flows.reserve(size_t(snapshots->size()));
                for (const WorkflowSnapshot& snapshot : *snapshots)
                    flows.push_back(Workflow::fromSnapshot(snapshot));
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
