#include "ui/common/approuter.h"

#include "model/workflow.h"

QList<Workflow*> AppRouter::jumpStack() const
{
    QList<Workflow*> flows;
    for (const QPointer<Workflow>& flow : m_jumpStack)
        if (flow)
            flows.append(flow.data());
    return flows;
}

void AppRouter::setPendingRunID(const std::optional<QUuid>& runID)
{
    if (runID == m_pendingRunID)
        return;
    m_pendingRunID = runID;
    emit pendingRunIDChanged();
}

void AppRouter::setJumpStack(QList<QPointer<Workflow>> stack)
{
    m_jumpStack = std::move(stack);
    emit jumpStackChanged();
}

void AppRouter::select(Workflow* flow)
{
    m_selectedWorkflow = flow;
    emit selectedWorkflowChanged(flow);
}

void AppRouter::open(Workflow* flow)
{
    setPendingRunID(std::nullopt);
    setJumpStack({});
    select(flow);
}

void AppRouter::open(Workflow* flow, const QUuid& runID)
{
    setPendingRunID(runID);
    setJumpStack({});
    select(flow);
}

void AppRouter::jump(Workflow* target)
{
    setPendingRunID(std::nullopt);
    QList<QPointer<Workflow>> stack = m_jumpStack;
    if (m_selectedWorkflow && target && m_selectedWorkflow->id() != target->id())
        stack.append(m_selectedWorkflow);
    setJumpStack(std::move(stack));
    select(target);
}

void AppRouter::jumpBack()
{
    setPendingRunID(std::nullopt);
    QList<QPointer<Workflow>> stack = m_jumpStack;
    QPointer<Workflow> previous;
    // A flow deleted meanwhile is skipped over.
    while (!stack.isEmpty() && !previous)
        previous = stack.takeLast();
    setJumpStack(std::move(stack));
    if (previous)
        select(previous);
    else
        goHome();
}

void AppRouter::goHome()
{
    setPendingRunID(std::nullopt);
    setJumpStack({});
    select(nullptr);
}
