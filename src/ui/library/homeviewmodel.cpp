#include "ui/library/homeviewmodel.h"

#include "engine/runregistry.h"
#include "model/workflow.h"
#include "store/executionstore.h"
#include "store/workflowstore.h"
#include "ui/common/updateavailability.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QPointer>
#include <QThreadPool>

#include <algorithm>

HomeViewModel::HomeViewModel(WorkflowStore& store, ExecutionStore& executionStore, RunRegistry& runRegistry,
                             QObject* parent)
    : QObject(parent), m_store(store), m_executionStore(executionStore), m_runRegistry(runRegistry)
{
}

HomeViewModel::~HomeViewModel() = default;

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

void HomeViewModel::setLoading(bool loading)
{
    if (loading == m_isLoading)
        return;
    m_isLoading = loading;
    emit isLoadingChanged(loading);
}

void HomeViewModel::reload()
{
    const quint64 generation = ++m_loadGeneration;
    setLoading(true);
    QPointer<HomeViewModel> self(this);
    WorkflowStore* store = &m_store;
    // The store blocks; the windows keep painting while it reads.
    QThreadPool::globalInstance()->start([self, store, generation] {
        auto snapshots = store->loadAllSnapshots();
        if (!self)
            return;
        QMetaObject::invokeMethod(
            self.data(),
            [self, generation, snapshots = std::move(snapshots)]() mutable {
                if (!self || generation != self->m_loadGeneration)
                    return;
                if (snapshots) {
                    self->m_loadError.clear();
                    // Names in the order people expect ("Flow 2" before
                    // "Flow 10"), whatever the locale's collation offers.
                    std::stable_sort(snapshots->begin(), snapshots->end(),
                                     [](const WorkflowSnapshot& a, const WorkflowSnapshot& b) {
                                         return compareVersions(a.name.toCaseFolded(), b.name.toCaseFolded()) < 0;
                                     });
                    std::vector<std::unique_ptr<Workflow>> flows;
                    flows.reserve(size_t(snapshots->size()));
                    for (const WorkflowSnapshot& snapshot : *snapshots)
                        flows.push_back(Workflow::fromSnapshot(snapshot));
                    self->m_workflows = std::move(flows);
                    emit self->workflowsChanged();
                } else {
                    self->m_loadError = snapshots.error().errorDescription();
                }
                self->setLoading(false);
            },
            Qt::QueuedConnection);
    });
}

std::expected<void, QString> HomeViewModel::deleteWorkflows(const QSet<QUuid>& ids)
{
    std::expected<void, QString> outcome;
    QSet<QUuid> removed;
    for (const QUuid& id : ids) {
        if (disarmer)
            disarmer(id);
        // Runs first, then the row; a flow either step refused stays listed.
        if (auto runs = m_executionStore.deleteRuns(id); !runs) {
            if (outcome)
                outcome = std::unexpected(runs.error().errorDescription());
            continue;
        }
        if (auto row = m_store.deleteWorkflow(id); !row) {
            if (outcome)
                outcome = std::unexpected(row.error().errorDescription());
            continue;
        }
        removed.insert(id);
    }
    if (removed.isEmpty())
        return outcome;
    for (auto it = m_workflows.begin(); it != m_workflows.end();) {
        if (removed.contains((*it)->id())) {
            (*it).release()->deleteLater();
            it = m_workflows.erase(it);
        } else {
            ++it;
        }
    }
    emit workflowsChanged();
    return outcome;
}

int HomeViewModel::importWorkflows(const QList<WorkflowSnapshot>& flows)
{
    if (flows.isEmpty())
        return 0;
    if (auto saved = m_store.saveAll(flows); !saved) {
        emit importFailed(saved.error().errorDescription());
        return 0;
    }
    addImported(flows);
    return int(flows.size());
}

void HomeViewModel::importWorkflowsInBackground(const QList<WorkflowSnapshot>& flows)
{
    if (flows.isEmpty())
        return;
    QPointer<HomeViewModel> self(this);
    WorkflowStore* store = &m_store;
    QThreadPool::globalInstance()->start([self, store, flows] {
        auto saved = store->saveAll(flows);
        QMetaObject::invokeMethod(
            qApp,
            [self, flows, saved = std::move(saved)] {
                if (!self)
                    return;
                if (!saved) {
                    emit self->importFailed(saved.error().errorDescription());
                    emit self->importFinished(0);
                    return;
                }
                self->addImported(flows);
                emit self->importFinished(int(flows.size()));
            },
            Qt::QueuedConnection);
    });
}

void HomeViewModel::addImported(const QList<WorkflowSnapshot>& flows)
{
    for (const WorkflowSnapshot& snapshot : flows)
        m_workflows.push_back(Workflow::fromSnapshot(snapshot));
    emit workflowsChanged();
}
