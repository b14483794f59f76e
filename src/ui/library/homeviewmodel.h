#pragma once

#include "model/workflowsnapshot.h"

#include <QList>
#include <QMetaType>
#include <QObject>
#include <QSet>
#include <QUuid>
#include <QString>

#include <expected>
#include <functional>
#include <memory>
#include <vector>

class ExecutionStore;
class RunRegistry;
class Workflow;
class WorkflowStore;

// Flows read from files that the user opened from outside, on their way to
// the library: the object of the "importWorkflowFiles" notification (under
// the user-info key "workflows"). New flows, stored nowhere yet.
struct ImportedWorkflows {
    QList<WorkflowSnapshot> flows;
};
Q_DECLARE_METATYPE(ImportedWorkflows)

namespace LibraryNotifications {
inline const QString importWorkflowFiles = QStringLiteral("importWorkflowFiles");
inline const QString workflowsKey = QStringLiteral("workflows");
}  // namespace LibraryNotifications

// The library: every flow, loaded from the store off the main thread, and
// whether a load is under way. Owns the live flow objects the windows show.
class HomeViewModel : public QObject {
    Q_OBJECT
public:
    HomeViewModel(WorkflowStore& store, ExecutionStore& executionStore, RunRegistry& runRegistry,
                  QObject* parent = nullptr);
    ~HomeViewModel() override;

    QList<Workflow*> workflows() const;
    qsizetype workflowCount() const { return qsizetype(m_workflows.size()); }
    Workflow* workflow(const QUuid& id) const;
    bool isLoading() const { return m_isLoading; }
    // The reason the last load failed; empty after a good one.
    QString loadError() const { return m_loadError; }
    RunRegistry& runRegistry() const { return m_runRegistry; }

    // Reads every flow again; the list is replaced when the read is done.
    void reload();
    // Stores the flows in one transaction and adds them; gives how many were
    // stored (all or none; importFailed says why none).
    int importWorkflows(const QList<WorkflowSnapshot>& flows);
    // The same with the store's work on a pool thread, so a large bundle
    // never holds the windows: the flows are added when the save is done,
    // then importFinished tells how many.
    void importWorkflowsInBackground(const QList<WorkflowSnapshot>& flows);

    // Deletes each flow: disarms it (through `disarmer`), deletes its runs and
    // its row, and takes it out of the list. A flow whose row the store
    // refused stays in the list; the first refusal is returned. The removed
    // flow objects are destroyed on the next turn of the event loop, so a
    // screen still showing one can close first.
    std::expected<void, QString> deleteWorkflows(const QSet<QUuid>& ids);
    // Stops a flow's triggers; the application sets the coordinator's disarm.
    std::function<void(const QUuid&)> disarmer;

signals:
    void isLoadingChanged(bool loading);
    void workflowsChanged();
    void importFailed(const QString& reason);
    void importFinished(int stored);

private:
    void setLoading(bool loading);
    void addImported(const QList<WorkflowSnapshot>& flows);

    WorkflowStore& m_store;
    ExecutionStore& m_executionStore;
    RunRegistry& m_runRegistry;
    std::vector<std::unique_ptr<Workflow>> m_workflows;
    bool m_isLoading = false;
    quint64 m_loadGeneration = 0;
    QString m_loadError;
};
