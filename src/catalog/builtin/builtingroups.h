#pragma once

#include "catalog/nodetypedefinition.h"

#include <QList>

// The built-in node types, one function per group. Each returns its group's
// definitions in registration order; registerBuiltInNodeTypes interleaves the
// groups into the catalogue's one fixed order.
QList<NodeTypeDefinition> builtInTriggerTypes();
QList<NodeTypeDefinition> builtInEmitterAndConditionTypes();
QList<NodeTypeDefinition> builtInScriptWebSystemTypes();
QList<NodeTypeDefinition> builtInTimingValueFileTypes();
QList<NodeTypeDefinition> builtInFileDocumentTypes();
QList<NodeTypeDefinition> builtInSystemAppSubflowTypes();
QList<NodeTypeDefinition> builtInAITypes();
QList<NodeTypeDefinition> builtInLoopTransformerTypes();
QList<NodeTypeDefinition> builtInUtilityTypes();
