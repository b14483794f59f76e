#pragma once

#include "engine/internal/rungraph.h"
#include "model/workflowsnapshot.h"

#include <QHash>
#include <QObject>
#include <QSet>
#include <QUuid>

#include <cstdint>
#include <memory>
#include <mutex>

class NodeTypeRegistry;

// The run graphs of the flows run lately, one per flow: a graph is built once
// per version of a flow and shared, read-only, by every run of that version
// (its loop bodies and the child runs of sub-flow nodes included). A version
// is the flow's whole value, so any edit (nodes, connections, a node's
// configuration, disabled flag or custom name, the flow's name) makes the
// next run build afresh, and so does a change to the node type definitions
// the graph was built from. Safe to use from any thread.
class RunGraphCache {
public:
    explicit RunGraphCache(int capacity = 64);
    ~RunGraphCache();
    RunGraphCache(const RunGraphCache&) = delete;
    RunGraphCache& operator=(const RunGraphCache&) = delete;

    // The cache every engine shares.
    static RunGraphCache& shared();

    std::shared_ptr<const RunGraph> graph(const WorkflowSnapshot& snapshot, const NodeTypeRegistry& types);

    // How many graphs were built so far (cache misses); for tests.
    std::uint64_t builds() const;

private:
    struct Entry {
        const NodeTypeRegistry* types = nullptr;
        WorkflowSnapshot snapshot;
        std::shared_ptr<const RunGraph> graph;
        std::uint64_t lastUse = 0;
    };

    void watch(const NodeTypeRegistry& types);
    void forget(const NodeTypeRegistry* types);

    const int m_capacity;
    // Receives the registries' signals; its end ends the connections.
    std::unique_ptr<QObject> m_receiver;
    mutable std::mutex m_mutex;
    QHash<QUuid, Entry> m_entries;
    QSet<const NodeTypeRegistry*> m_watched;
    std::uint64_t m_uses = 0;
    std::uint64_t m_builds = 0;
    std::uint64_t m_generation = 0; // goes up whenever entries are forgotten
};
