#include "catalog/nodetyperegistry.h"

#include "model/codepointorder.h"

#include <QMutexLocker>

#include <algorithm>
#include <atomic>

namespace {

std::atomic<NodeTypeRegistry*> sharedRegistry{nullptr};

} // namespace

NodeTypeRegistry::NodeTypeRegistry(DependencyCheck dependencyCheck, QObject* parent)
    : QObject(parent)
    , m_dependencyCheck(dependencyCheck ? std::move(dependencyCheck)
                                        : DependencyCheck([](const SystemDependency& d) { return d.isInstalled(); }))
{
}

NodeTypeRegistry& NodeTypeRegistry::shared()
{
    NodeTypeRegistry* current = sharedRegistry.load(std::memory_order_acquire);
    if (current)
        return *current;
    // Made once and kept for the life of the process; a racing second maker
    // drops its own copy and takes the winner's.
    static NodeTypeRegistry* const processRegistry = new NodeTypeRegistry();
    NodeTypeRegistry* expected = nullptr;
    sharedRegistry.compare_exchange_strong(expected, processRegistry, std::memory_order_acq_rel);
    return *sharedRegistry.load(std::memory_order_acquire);
}

NodeTypeRegistry* NodeTypeRegistry::exchangeShared(NodeTypeRegistry* replacement)
{
    return sharedRegistry.exchange(replacement, std::memory_order_acq_rel);
}

void NodeTypeRegistry::registerDefinition(const NodeTypeDefinition& definition)
{
    {
        QMutexLocker lock(&m_mutex);
        m_definitions.insert(definition.id, definition);
    }
    emit definitionsChanged();
}

std::optional<NodeTypeDefinition> NodeTypeRegistry::definition(const QString& typeID) const
{
    QMutexLocker lock(&m_mutex);
    const auto it = m_definitions.constFind(typeID);
    if (it == m_definitions.constEnd())
        return std::nullopt;
    return *it;
}

QList<NodeTypeDefinition> NodeTypeRegistry::allDefinitions() const
{
    QList<NodeTypeDefinition> all;
    {
        QMutexLocker lock(&m_mutex);
        all = m_definitions.values();
    }
    std::stable_sort(all.begin(), all.end(), [](const NodeTypeDefinition& a, const NodeTypeDefinition& b) {
        return lessByCodePoints(a.name, b.name);
    });
    return all;
}

QList<std::pair<NodeCategory, QList<NodeTypeDefinition>>> NodeTypeRegistry::definitionsByCategory() const
{
    const QList<NodeTypeDefinition> sorted = allDefinitions();
    QList<std::pair<NodeCategory, QList<NodeTypeDefinition>>> result;
    for (const NodeCategory category : allNodeCategories()) {
        QList<NodeTypeDefinition> kept;
        for (const NodeTypeDefinition& definition : sorted) {
            if (definition.category == category)
                kept.append(definition);
        }
        if (!kept.isEmpty())
            result.append({category, kept});
    }
    return result;
}

bool NodeTypeRegistry::isDependencyAvailable(const QString& typeID) const
{
    std::optional<SystemDependency> dependency;
    {
        QMutexLocker lock(&m_mutex);
        if (const auto cached = m_dependencyCache.constFind(typeID); cached != m_dependencyCache.constEnd())
            return *cached;
        const auto it = m_definitions.constFind(typeID);
        if (it == m_definitions.constEnd())
            return true;
        dependency = it->systemDependency;
    }
    // The lookup may block on the file system, so it runs without the lock.
    const bool available = dependency ? m_dependencyCheck(*dependency) : true;
    {
        QMutexLocker lock(&m_mutex);
        m_dependencyCache.insert(typeID, available);
    }
    emit dependencyCacheChanged();
    return available;
}

QHash<QString, NodeTypeDefinition> NodeTypeRegistry::definitions() const
{
    QMutexLocker lock(&m_mutex);
    return m_definitions;
}

QHash<QString, bool> NodeTypeRegistry::dependencyCache() const
{
    QMutexLocker lock(&m_mutex);
    return m_dependencyCache;
}

void NodeTypeRegistry::setDependencyCache(const QHash<QString, bool>& cache)
{
    {
        QMutexLocker lock(&m_mutex);
        if (m_dependencyCache == cache)
            return;
        m_dependencyCache = cache;
    }
    emit dependencyCacheChanged();
}
