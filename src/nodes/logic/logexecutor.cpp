#include "nodes/logic/logexecutor.h"

#include <cstdio>

QString LogExecutor::line(const Payload& payload)
{
    const QString body = payload.isEmpty() ? QStringLiteral("(empty)") : payload.keyValueLines().join(QStringLiteral(", "));
    return QStringLiteral("[Log] ") + body;
}

NodeOutput LogExecutor::execute(const WorkflowNodeData&, const Payload& input, ExecutionContext&)
{
    // One write per line, so lines of nodes running at once never interleave.
    const QByteArray bytes = (line(input) + u'\n').toUtf8();
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stdout);
    return NodeOutput::payload(input);
}
