#include "engine/internal/rungraphcache.h"

#include "catalog/nodetyperegistry.h"

#include <algorithm>

RunGraphCache::RunGraphCache(int capacity) : m_capacity(std::max(1, capacity)), m_receiver(std::make_unique<QObject>())
{
}

RunGraphCache::~RunGraphCache() = default;

RunGraphCache& RunGraphCache::shared()
{
    // Never destroyed: runs may still be going when the process exits.
    static RunGraphCache* cache = new RunGraphCache();
    return *cache;
}

std::shared_ptr<const RunGraph> RunGraphCache::graph(const WorkflowSnapshot& snapshot, const NodeTypeRegistry& types)
{
    Entry cached;
    std::uint64_t generation = 0;
    bool watchNow = false;
    {
        std::lock_guard lock(m_mutex);
        if (!m_watched.contains(&types)) {
            m_watched.insert(&types);
            watchNow = true;
        }
        generation = m_generation;
        const auto found = m_entries.constFind(snapshot.id);
        if (found != m_entries.constEnd())
            cached = *found;
    }
    if (watchNow)
        watch(types);
    // Compared outside the lock: copies of one snapshot share their maps, so
    // that comparison is a few pointer checks; a snapshot taken afresh is
    // compared entry by entry, still far less work than a build.
    if (cached.graph && cached.types == &types && cached.snapshot == snapshot) {
        std::lock_guard lock(m_mutex);
        const auto found = m_entries.find(snapshot.id);
        if (found != m_entries.end() && found->graph == cached.graph)
            found->lastUse = ++m_uses;
        return cached.graph;
    }

    std::shared_ptr<const RunGraph> built = RunGraph::fromSnapshot(snapshot, types);
    std::lock_guard lock(m_mutex);
    ++m_builds;
    // Definitions that changed during the build may not be in it: use it
    // for this run only.
    if (generation != m_generation)
        return built;
    if (!m_entries.contains(snapshot.id) && m_entries.size() >= m_capacity) {
        auto oldest = m_entries.begin();
        for (auto it = m_entries.begin(); it != m_entries.end(); ++it) {
            if (it->lastUse < oldest->lastUse)
                oldest = it;
        }
        m_entries.erase(oldest);
    }
    m_entries.insert(snapshot.id, Entry { &types, snapshot, built, ++m_uses });
    return built;
}

// Graphs hold facts of the node types (names, entry kinds, pass-through
// outlets): a new definition, or the registry's end, drops the graphs
// built from it. The signals come on the registering thread, at once.
void RunGraphCache::watch(const NodeTypeRegistry& types)
{
    const NodeTypeRegistry* key = &types;
    QObject::connect(&types, &NodeTypeRegistry::definitionsChanged, m_receiver.get(), [this, key] { forget(key); },
                     Qt::DirectConnection);
    QObject::connect(&types, &QObject::destroyed, m_receiver.get(), [this, key] {
        forget(key);
        std::lock_guard lock(m_mutex);
        m_watched.remove(key);
    }, Qt::DirectConnection);
}

void RunGraphCache::forget(const NodeTypeRegistry* types)
{
    std::lock_guard lock(m_mutex);
    ++m_generation;
    for (auto it = m_entries.begin(); it != m_entries.end();) {
        if (it->types == types)
            it = m_entries.erase(it);
        else
            ++it;
    }
}

std::uint64_t RunGraphCache::builds() const
{
    std::lock_guard lock(m_mutex);
    return m_builds;
}
