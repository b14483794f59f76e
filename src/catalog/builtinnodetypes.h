#pragma once

#include "catalog/nodetypedefinition.h"

#include <QList>

class NodeTypeRegistry;

// The built-in node types, in the catalogue's fixed registration order.
QList<NodeTypeDefinition> builtInNodeTypes();

// Registers every built-in node type with `registry`, one at a time in the
// order of builtInNodeTypes(). Start-up runs it once on the shared registry;
// tests run it on registries of their own.
void registerBuiltInNodeTypes(NodeTypeRegistry& registry);

// Makes sure the shared registry holds the built-in catalogue: the first call
// in a process registers it, every later call does nothing. The application
// calls it while starting, before any window or trigger reads the registry.
void ensureBuiltInNodeTypesRegistered();
