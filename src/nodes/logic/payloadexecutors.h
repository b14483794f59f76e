#pragma once

#include "engine/nodeexecutor.h"

#include <QList>
#include <QPair>

// Executors that reshape the payload and touch nothing outside it; none holds
// state. The template and set value nodes return only the key they set: the
// engine sets a result over the node's incoming payload, so copying the whole
// payload here would only be undone there.

// Renders `template` with the payload's values into `outputKey` (default "text").
class TemplateExecutor final : public NodeExecutor {
public:
    NodeOutput execute(const WorkflowNodeData& node, const Payload& input, ExecutionContext& context) override;
};

// Puts one typed value ("string", "number", "boolean" or "json") under the
// key named by `key`; both the key and the value text may hold placeholders.
// Throws scriptFailed(1, …) for an empty name, a text that is not one number,
// and a text that is not a JSON object or list.
class SetValueExecutor final : public NodeExecutor {
public:
    NodeOutput execute(const WorkflowNodeData& node, const Payload& input, ExecutionContext& context) override;
};

// Copies values from source paths to new keys (`mappings`: source path →
// target key), as their text form; a value without one is copied unchanged
// when its source is a plain top-level key. With `passthrough` false the
// result starts from an empty payload.
class MapKeysExecutor final : public NodeExecutor {
public:
    NodeOutput execute(const WorkflowNodeData& node, const Payload& input, ExecutionContext& context) override;

    // The (source path, target key) pairs, both non-empty, in key order.
    static QList<QPair<QString, QString>> mappings(const WorkflowNodeData& node);
};
