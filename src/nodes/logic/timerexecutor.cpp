#include "nodes/logic/timerexecutor.h"

#include "engine/aiexecutionerror.h"
#include "engine/executioncontext.h"
#include "platform/wallclock.h"
#include "model/formatduration.h"
#include "model/nodeconfig.h"

#include <QRegularExpression>

#include <cmath>
#include <limits>

QString TimerExecutor::startText(const QDateTime& time)
{
    return time.toUTC().toString(Qt::ISODateWithMs);
}

std::optional<QDateTime> TimerExecutor::parseStartText(const QString& text)
{
    static const QRegularExpression form(QStringLiteral(
        "\\A\\d{4}-\\d{2}-\\d{2}T\\d{2}:\\d{2}:\\d{2}(\\.\\d+)?(Z|[+-]\\d{2}:\\d{2})\\z"));
    if (!form.match(text).hasMatch())
        return std::nullopt;
    const QDateTime time = QDateTime::fromString(text, Qt::ISODateWithMs);
    if (!time.isValid())
        return std::nullopt;
    return time;
}

NodeOutput TimerExecutor::execute(const WorkflowNodeData& node, const Payload& input, ExecutionContext& context)
{
    if (nodeconfig::text(node.config, QStringLiteral("mode"), QStringLiteral("start")) == u"start")
        return start(node, input, context);
    return stop(node, input, context);
}

NodeOutput TimerExecutor::start(const WorkflowNodeData& node, const Payload& input, ExecutionContext& context)
{
    const QString name = nodeconfig::text(node.config, QStringLiteral("timerName"), QStringLiteral("Timer 1"));
    return NodeOutput::payload(Payload({ { keyPrefix + name, PayloadValue::string(startText(context.clock().now())) },
                                         { QStringLiteral("timerName"), PayloadValue::string(name) } }));
}

NodeOutput TimerExecutor::stop(const WorkflowNodeData& node, const Payload& input, ExecutionContext& context)
{
    QString name = nodeconfig::text(node.config, QStringLiteral("stopTimerName"), QString());
    if (name.isEmpty())
        name = nodeconfig::text(node.config, QStringLiteral("timerName"), QString());
    if (name.isEmpty()) {
        // Without a name the only running timer is taken: the first stamp key.
        for (auto it = input.data.cbegin(); it != input.data.cend(); ++it) {
            if (it.key().startsWith(keyPrefix)) {
                name = it.key().mid(keyPrefix.size());
                break;
            }
        }
    }
    if (name.isEmpty())
        throw AIExecutionError::apiError(QStringLiteral("No timer name configured. Select a Timer (Start) to stop."));

    // The stamp's exact key first: a name holding a point would otherwise be
    // read as a path and its timer could never be stopped.
    const QString key = keyPrefix + name;
    std::optional<PayloadValue> stamp;
    if (const auto exact = input.data.constFind(key); exact != input.data.constEnd())
        stamp = *exact;
    else
        stamp = input.valueAtPath(key);
    const std::optional<QString> stampText = stamp ? stamp->stringValue() : std::nullopt;
    const std::optional<QDateTime> started = stampText ? parseStartText(*stampText) : std::nullopt;
    if (!started) {
        throw AIExecutionError::apiError(QStringLiteral("Timer '") + name
                                         + QStringLiteral("' was never started. Add a Timer (Start) node with the "
                                                          "same name upstream."));
    }

    const std::int64_t elapsed = started->msecsTo(context.clock().now());
    const QString formatted = formatDuration(elapsed);
    context.setNodeAnnotation(node.id, formatted);

    return NodeOutput::payload(Payload({ { key, PayloadValue::string(*stampText) },
                                         { QStringLiteral("timerName"), PayloadValue::string(name) },
                                         { QStringLiteral("durationMs"), PayloadValue::number(double(elapsed)) },
                                         { QStringLiteral("durationFormatted"), PayloadValue::string(formatted) } }));
}
