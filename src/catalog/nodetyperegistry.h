#pragma once

#include "catalog/nodetypedefinition.h"

#include <QHash>
#include <QList>
#include <QMutex>
#include <QObject>
#include <QString>

#include <functional>
#include <optional>
#include <utility>

// The one table of node types in the process, plus a cache of "is this
// type's command-line tool installed". Filled on the main thread at start-up
// by the built-in catalogue and only read afterwards, also from worker
// threads; a mutex keeps those reads safe even while the cache grows.
//
// Tests make a registry of their own (or swap the shared one with
// exchangeShared) so that definitions never leak from one test into another.
class NodeTypeRegistry : public QObject {
    Q_OBJECT
public:
    using DependencyCheck = std::function<bool(const SystemDependency&)>;

    // `dependencyCheck` answers whether a tool is installed; tests pass a
    // counting stand-in. The default is SystemDependency::isInstalled.
    explicit NodeTypeRegistry(DependencyCheck dependencyCheck = {}, QObject* parent = nullptr);

    // The process-wide registry, created empty on first use.
    static NodeTypeRegistry& shared();
    // Installs `replacement` as the shared registry and returns the previous
    // one (nullptr before first use); nullptr restores lazy creation. For
    // tests of code that reads the shared registry.
    static NodeTypeRegistry* exchangeShared(NodeTypeRegistry* replacement);

    // Stores the definition under its id, replacing any earlier one.
    void registerDefinition(const NodeTypeDefinition& definition);

    std::optional<NodeTypeDefinition> definition(const QString& typeID) const;
    // Every definition sorted by name, comparing Unicode scalar values
    // (capitals before small letters, no locale).
    QList<NodeTypeDefinition> allDefinitions() const;
    // Non-empty categories in allNodeCategories() order, each with its
    // definitions sorted by name.
    QList<std::pair<NodeCategory, QList<NodeTypeDefinition>>> definitionsByCategory() const;

    // Cached per type for the life of the process. Unknown types (and every
    // type of an empty registry) answer true without caching. A read: the
    // cache only remembers answers, so holders of a const registry ask too.
    bool isDependencyAvailable(const QString& typeID) const;

    QHash<QString, NodeTypeDefinition> definitions() const;
    QHash<QString, bool> dependencyCache() const;
    // Announces only when the new cache differs from the old one.
    void setDependencyCache(const QHash<QString, bool>& cache);

signals:
    void definitionsChanged();
    // Also announced by the const query when it remembers a new answer.
    void dependencyCacheChanged() const;

private:
    DependencyCheck m_dependencyCheck;
    mutable QMutex m_mutex;
    QHash<QString, NodeTypeDefinition> m_definitions;
    mutable QHash<QString, bool> m_dependencyCache;
};
