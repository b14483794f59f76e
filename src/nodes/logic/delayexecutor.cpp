#include "nodes/logic/delayexecutor.h"

#include "engine/executioncontext.h"
#include "engine/executionerror.h"
#include "platform/wallclock.h"
#include "model/formatduration.h"
#include "model/nodeconfig.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <optional>

NodeOutput DelayExecutor::execute(const WorkflowNodeData& node, const Payload& input, ExecutionContext& context)
{
    double seconds = nodeconfig::number(node.config, QStringLiteral("seconds")).value_or(1.0);
    if (std::isnan(seconds))
        seconds = 0;
    seconds = std::min(seconds, maxSeconds);

    const WallClock& clock = context.clock();
    // Fixed once; every pass measures against the monotonic clock (a wall
    // clock set back would stretch the wait), so the wait ends on the first
    // pass after the deadline. Measured finer than milliseconds, the first
    // pass already reads a little under the whole wait.
    using Seconds = std::chrono::duration<double>;
    const auto start = clock.monotonicNow();
    const double wait = std::max(seconds, 0.0);
    std::optional<QString> shown;
    for (;;) {
        const double remaining = wait - Seconds(clock.monotonicNow() - start).count();
        if (remaining <= 0) {
            context.setNodeAnnotation(node.id, std::nullopt);
            return NodeOutput::payload(input);
        }
        const auto remainingMs = std::int64_t(remaining * 1000.0);
        const QString countdown = formatDuration(remainingMs);
        if (countdown != shown) {
            context.setNodeAnnotation(node.id, countdown);
            shown = countdown;
        }
        if (!clock.sleepFor(refreshSeconds, context.stopToken()))
            throw ExecutionError::cancelled();
    }
}
