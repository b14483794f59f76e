#include "engine/liveexecutioncontext.h"

LiveExecutionContext::LiveExecutionContext(Setup setup)
    : m_setup(std::move(setup)), m_stopSource(m_setup.stopSource.value_or(std::stop_source()))
{
    if (!m_setup.invocationBudget)
        m_setup.invocationBudget = InvocationBudget::make();
}

void LiveExecutionContext::reportStatus(const QUuid& nodeID, const NodeExecutionStatus& status)
{
    if (m_setup.statusHandler)
        m_setup.statusHandler(nodeID, status);
}

void LiveExecutionContext::log(const LogLine& line)
{
    if (m_setup.logHandler)
        m_setup.logHandler(line);
}

void LiveExecutionContext::setNodeAnnotation(const QUuid& nodeID, const std::optional<QString>& text)
{
    if (m_setup.annotationHandler)
        m_setup.annotationHandler(nodeID, text);
}
