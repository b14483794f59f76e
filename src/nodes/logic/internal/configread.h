#pragma once

#include "model/workflowsnapshot.h"

#include <optional>

// The executors read each configuration key by the kind of its value: a value
// of another kind counts as absent and takes the key's default, so a number
// stored under a text key reads as the default text.
namespace logicconfig {

inline const AnyCodable& value(const WorkflowNodeData& node, QLatin1StringView key)
{
    static const AnyCodable absent;
    const auto found = node.config.constFind(QString(key));
    return found == node.config.constEnd() ? absent : found.value();
}

inline QString text(const WorkflowNodeData& node, QLatin1StringView key, const QString& fallback = {})
{
    return value(node, key).stringValue().value_or(fallback);
}

inline bool flag(const WorkflowNodeData& node, QLatin1StringView key, bool fallback = false)
{
    return value(node, key).boolValue().value_or(fallback);
}

// A floating-point number or an integer converted to one.
inline std::optional<double> number(const WorkflowNodeData& node, QLatin1StringView key)
{
    return value(node, key).doubleValue();
}

} // namespace logicconfig
