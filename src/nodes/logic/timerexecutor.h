#pragma once

#include "engine/nodeexecutor.h"

#include <QDateTime>

#include <optional>

// A named stopwatch inside a flow. A start node (`mode` exactly "start")
// stamps the current time under "_timer_" + name; a stop node further down
// the same path reads the stamp back and adds `durationMs` and
// `durationFormatted`, also shown on its card. The start travels only in the
// payload. A stop without a usable start throws AIExecutionError::apiError.
// Returns only the keys it sets; the engine sets them over the input.
class TimerExecutor final : public NodeExecutor {
public:
    static constexpr QLatin1StringView keyPrefix { "_timer_" };

    NodeOutput execute(const WorkflowNodeData& node, const Payload& input, ExecutionContext& context) override;

    // The stamp's form: UTC with milliseconds, 2025-03-04T09:15:02.417Z.
    static QString startText(const QDateTime& time);
    // An internet date-time with or without fractional seconds; a zone
    // (Z or an offset) is required.
    static std::optional<QDateTime> parseStartText(const QString& text);

private:
    static NodeOutput start(const WorkflowNodeData& node, const Payload& input, ExecutionContext& context);
    static NodeOutput stop(const WorkflowNodeData& node, const Payload& input, ExecutionContext& context);
};
