#pragma once

#include <QList>
#include <QObject>
#include <QPointer>
#include <QUuid>

#include <optional>

#include "model/workflow.h"

// What the main window shows: the library (no flow selected) or one flow's
// editor, a run the editor should select when it opens, and the flows to go
// back to after jumping from one flow into another. Main thread; the flows
// belong to the library model.
class AppRouter : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    Workflow* selectedWorkflow() const { return m_selectedWorkflow; }
    std::optional<QUuid> pendingRunID() const { return m_pendingRunID; }
    QList<Workflow*> jumpStack() const;

    // Opens the flow, forgetting the jump history.
    void open(Workflow* flow);
    // Opens the flow and asks its editor to select that run.
    void open(Workflow* flow, const QUuid& runID);
    // Opens another flow, remembering the current one.
    void jump(Workflow* target);
    // Back to the flow remembered last, or to the library.
    void jumpBack();
    void goHome();

    // The editor takes the pending run once it has used it.
    void setPendingRunID(const std::optional<QUuid>& runID);

signals:
    // Every assignment, also of the same flow.
    void selectedWorkflowChanged(Workflow* flow);
    void pendingRunIDChanged();
    void jumpStackChanged();

private:
    void select(Workflow* flow);
    void setJumpStack(QList<QPointer<Workflow>> stack);

    QPointer<Workflow> m_selectedWorkflow;
    std::optional<QUuid> m_pendingRunID;
    QList<QPointer<Workflow>> m_jumpStack;
};
