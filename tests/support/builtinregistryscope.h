#pragma once

#include "catalog/builtinnodetypes.h"
#include "catalog/nodetyperegistry.h"

// Installs a registry holding the built-in catalogue as the shared registry
// for the lifetime of the scope, so code that reads the shared registry sees
// the real catalogue without one test's registry leaking into another.
class BuiltInRegistryScope {
public:
    BuiltInRegistryScope()
        : m_registry([](const SystemDependency&) { return true; })
    {
        registerBuiltInNodeTypes(m_registry);
        m_previous = NodeTypeRegistry::exchangeShared(&m_registry);
    }
    ~BuiltInRegistryScope() { NodeTypeRegistry::exchangeShared(m_previous); }

    BuiltInRegistryScope(const BuiltInRegistryScope&) = delete;
    BuiltInRegistryScope& operator=(const BuiltInRegistryScope&) = delete;

    const NodeTypeRegistry& registry() const { return m_registry; }

private:
    NodeTypeRegistry m_registry;
    NodeTypeRegistry* m_previous = nullptr;
};
