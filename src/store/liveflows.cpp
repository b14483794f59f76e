#include "store/liveflows.h"

#include "model/workflow.h"

#include <QThread>

#include <algorithm>

std::shared_ptr<Workflow> LiveFlows::find(const QUuid& id) const
{
    const auto found = m_flows.find(id);
    if (found == m_flows.end())
        return nullptr;
    std::shared_ptr<Workflow> flow = found->lock();
    if (!flow)
        m_flows.erase(found);
    return flow;
}

std::shared_ptr<Workflow> LiveFlows::adopt(std::shared_ptr<Workflow> flow)
{
    if (!flow)
        return nullptr;
    Q_ASSERT(QThread::currentThread() == flow->thread());
    if (std::shared_ptr<Workflow> living = find(flow->id()))
        return living;
    // Entries of flows gone meanwhile are swept out whenever the table has
    // doubled, so it stays within twice the flows living at once.
    if (m_flows.size() >= m_sweepAt) {
        for (auto it = m_flows.begin(); it != m_flows.end();)
            it = it->expired() ? m_flows.erase(it) : std::next(it);
        m_sweepAt = std::max<qsizetype>(64, 2 * m_flows.size());
    }
    m_flows.insert(flow->id(), flow);
    return flow;
}
