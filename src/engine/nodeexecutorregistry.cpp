#include "engine/nodeexecutorregistry.h"

#include "catalog/nodetypeids.h"
#include "engine/breakpointexecutor.h"
#include "engine/passthroughexecutor.h"

const QString NodeExecutorRegistry::passthroughKey = QStringLiteral("__passthrough");

std::unique_ptr<NodeExecutorRegistry> NodeExecutorRegistry::makeWithEngineExecutors()
{
    auto registry = std::make_unique<NodeExecutorRegistry>();
    registerEngineExecutors(*registry);
    return registry;
}

NodeExecutorRegistry& NodeExecutorRegistry::shared()
{
    static NodeExecutorRegistry* registry = new NodeExecutorRegistry;
    return *registry;
}

void NodeExecutorRegistry::registerExecutor(const QString& typeID, std::shared_ptr<NodeExecutor> executor)
{
    std::unique_lock lock(m_mutex);
    m_executors.insert(typeID, std::move(executor));
}

std::shared_ptr<NodeExecutor> NodeExecutorRegistry::executor(const QString& typeID) const
{
    std::shared_lock lock(m_mutex);
    auto found = m_executors.constFind(typeID);
    if (found != m_executors.constEnd())
        return found.value();
    return m_executors.value(passthroughKey);
}

bool NodeExecutorRegistry::hasOwnExecutor(const QString& typeID) const
{
    std::shared_lock lock(m_mutex);
    return typeID != passthroughKey && m_executors.contains(typeID);
}

QStringList NodeExecutorRegistry::registeredTypeIDs() const
{
    std::shared_lock lock(m_mutex);
    QStringList ids = m_executors.keys();
    ids.sort();
    return ids;
}

void registerEngineExecutors(NodeExecutorRegistry& registry)
{
    registry.registerExecutor(NodeExecutorRegistry::passthroughKey, std::make_shared<PassthroughExecutor>());
    for (const QString& trigger :
         {NodeTypeID::triggerFileChanged, NodeTypeID::triggerSchedule, NodeTypeID::triggerClipboard,
          NodeTypeID::triggerAppEvent, NodeTypeID::triggerWebhook})
        registry.registerExecutor(trigger, std::make_shared<PassthroughExecutor>());
    registry.registerExecutor(NodeTypeID::actionBreakpoint, BreakpointExecutor::shared());
}
