#include "nodes/system/scriptexecutor.h"

#include "engine/executionerror.h"
#include "nodes/system/systemactionsupport.h"
#include "platform/processrunner.h"

namespace {

const QString defaultShell = QStringLiteral("/bin/bash");

} // namespace

std::optional<QString> ScriptExecutor::variableText(const Payload& input, const QString& key)
{
    // A dotted key is read as a path first, the way placeholders read it.
    if (const std::optional<PayloadValue> found = input.valueAtPath(key)) {
        if (std::optional<QString> text = found->stringValue())
            return text;
    }
    const auto entry = input.data.constFind(key);
    if (entry == input.data.cend() || entry->isNull())
        return std::nullopt;
    switch (entry->type()) {
    case PayloadValue::Type::Json:
    case PayloadValue::Type::Array: {
        const auto text = writeJson(entry->plainJson(), { .layout = JsonLayout::Compact, .sortKeys = true, .escapeSlashes = true });
        if (text)
            return QString::fromUtf8(*text);
        return entry->previewText();
    }
    case PayloadValue::Type::String:
    case PayloadValue::Type::File:
    case PayloadValue::Type::BlobRef:
        return entry->text();
    default:
        return entry->previewText();
    }
}

QHash<QString, QString> ScriptExecutor::payloadVariables(const Payload& input)
{
    QHash<QString, QString> variables;
    for (auto it = input.data.cbegin(); it != input.data.cend(); ++it) {
        const QString& key = it.key();
        if (key.contains(QLatin1Char('=')) || key.contains(QChar(0)))
            continue;
        const std::optional<QString> text = variableText(input, key);
        if (!text || text->contains(QChar(0)))
            continue;
        variables.insert(QStringLiteral("PAYLOAD_") + key, *text);
    }
    return variables;
}

NodeOutput ScriptExecutor::execute(const WorkflowNodeData& node, const Payload& input, ExecutionContext& context)
{
    ProcessSpec spec;
    spec.program = nodeconfig::text(node.config, QStringLiteral("shell")).value_or(defaultShell);
    spec.arguments = { QStringLiteral("-c"), nodeconfig::text(node.config, QStringLiteral("script")).value_or(QString()) };
    QHash<QString, QString> environment = currentProcessEnvironment();
    const QHash<QString, QString> variables = payloadVariables(input);
    for (auto it = variables.cbegin(); it != variables.cend(); ++it)
        environment.insert(it.key(), it.value());
    spec.environment = std::move(environment);

    const RunStopToken stop(context);
    const auto outcome = runProcess(spec, stop.token());
    if (!outcome)
        throw SystemActionError(outcome.error().message());
    if (outcome->stopped)
        throw ExecutionError::cancelled();
    if (outcome->terminationStatus != 0)
        throw ExecutionError::scriptFailed(outcome->terminationStatus,
                                           decodeUtf8Strictly(outcome->standardError).trimmed());
    return NodeOutput::payload(Payload {
        { QStringLiteral("output"), PayloadValue::parsingJSON(decodeUtf8Strictly(outcome->standardOutput).trimmed()) },
        { QStringLiteral("exitCode"), PayloadValue::number(0) },
    });
}
