#include "nodes/logic/logexecutor.h"

#include "model/secretmasking.h"

#include <cstdio>

QString LogExecutor::line(const Payload& payload)
{
    if (payload.isEmpty())
        return QStringLiteral("[Log] (empty)");
    // Standard output ends up in terminals and system journals: it hides
    // credentials as the run log does (secret-looking keys, and the token
    // after "Bearer" or "Basic").
    QStringList entries;
    entries.reserve(payload.data.size());
    for (auto it = payload.data.cbegin(); it != payload.data.cend(); ++it)
        entries.append(it.key() + QStringLiteral(": ") + maskedEntryText(it.key(), it.value()));
    return QStringLiteral("[Log] ") + entries.join(QStringLiteral(", "));
}

NodeOutput LogExecutor::execute(const WorkflowNodeData&, const Payload& input, ExecutionContext&)
{
    // One write per line, so lines of nodes running at once never interleave.
    const QByteArray bytes = (line(input) + u'\n').toUtf8();
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stdout);
    return NodeOutput::payload(input);
}
