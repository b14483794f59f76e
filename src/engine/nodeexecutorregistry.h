#pragma once

#include <QHash>
#include <QString>
#include <QStringList>

#include <memory>
#include <shared_mutex>

class NodeExecutor;

// Maps a node type id to the executor of its nodes. Executor libraries fill
// it through their registration functions at start-up (and tests fill their
// own); the engine asks it for every node it runs. A type without an
// executor of its own gets the pass-through executor, so trigger, emitter
// and note nodes and types whose executor is not built pass their input on.
class NodeExecutorRegistry {
public:
    static const QString passthroughKey; // "__passthrough"

    // An empty registry: not even the pass-through fallback.
    NodeExecutorRegistry() = default;

    // A registry with the engine's own executors: the pass-through fallback,
    // the pass-through triggers and the breakpoint.
    static std::unique_ptr<NodeExecutorRegistry> makeWithEngineExecutors();

    // The application's registry, empty until start-up: the application's
    // registration function fills it once, before the first run.
    static NodeExecutorRegistry& shared();

    // Adds or replaces the executor of a type.
    void registerExecutor(const QString& typeID, std::shared_ptr<NodeExecutor> executor);

    // The type's own executor, else the pass-through fallback, else none.
    std::shared_ptr<NodeExecutor> executor(const QString& typeID) const;

    // Whether the type has an executor of its own (not the fallback).
    bool hasOwnExecutor(const QString& typeID) const;
    QStringList registeredTypeIDs() const;

private:
    mutable std::shared_mutex m_mutex;
    QHash<QString, std::shared_ptr<NodeExecutor>> m_executors;
};

// Registers what the engine itself executes: "__passthrough", the triggers
// that pass their payload on, and "action.breakpoint".
void registerEngineExecutors(NodeExecutorRegistry& registry);
