#include "nodes/logic/payloadexecutors.h"

#include "engine/executionerror.h"
#include "model/templateresolver.h"
#include "model/nodeconfig.h"

NodeOutput TemplateExecutor::execute(const WorkflowNodeData& node, const Payload& input, ExecutionContext&)
{
    const QString templateText = nodeconfig::text(node.config, QStringLiteral("template"), QString());
    const QString outputKey = nodeconfig::text(node.config, QStringLiteral("outputKey"), QStringLiteral("text"));
    return NodeOutput::payload(Payload({ { outputKey, PayloadValue::string(resolveTemplate(templateText, input)) } }));
}

namespace {

[[noreturn]] void fail(const QString& message)
{
    throw ExecutionError::scriptFailed(1, message);
}

} // namespace

NodeOutput SetValueExecutor::execute(const WorkflowNodeData& node, const Payload& input, ExecutionContext&)
{
    const QString key = nodeconfig::text(node.config, QStringLiteral("key"), QString());
    if (key.isEmpty())
        fail(QStringLiteral("Variable name is required"));
    const QString targetKey = resolveTemplate(key, input);
    const QString type = nodeconfig::text(node.config, QStringLiteral("type"), QStringLiteral("string"));

    PayloadValue value;
    if (type == u"number") {
        const QString filled = resolveTemplate(nodeconfig::text(node.config, QStringLiteral("value"), QStringLiteral("0")), input);
        const std::optional<double> number = PayloadValue::string(filled).doubleValue();
        if (!number)
            fail(QStringLiteral("Invalid number: ") + filled);
        value = PayloadValue::number(*number);
    } else if (type == u"boolean") {
        value = PayloadValue::boolean(nodeconfig::flag(node.config, QStringLiteral("boolValue"), false));
    } else if (type == u"json") {
        const QString filled = resolveTemplate(nodeconfig::text(node.config, QStringLiteral("value"), QStringLiteral("{}")), input);
        const std::expected<JsonValue, QString> parsed = parseJson(filled.toUtf8());
        // Deeper values could not be stored and read back: they come out null.
        if (parsed && (parsed->isObject() || parsed->isArray()))
            value = PayloadValue::fromPlainJson(*parsed);
        if (value.isNull())
            fail(QStringLiteral("Invalid JSON: ") + filled);
    } else {
        value = PayloadValue::string(resolveTemplate(nodeconfig::text(node.config, QStringLiteral("value"), QString()), input));
    }
    return NodeOutput::payload(Payload({ { targetKey, value } }));
}

QList<QPair<QString, QString>> MapKeysExecutor::mappings(const WorkflowNodeData& node)
{
    QList<QPair<QString, QString>> pairs;
    const std::optional<AnyCodable::Map> map = nodeconfig::value(node.config, QStringLiteral("mappings")).mapValue();
    if (!map)
        return pairs;
    for (auto it = map->cbegin(); it != map->cend(); ++it) {
        const std::optional<QString> target = it.value().stringValue();
        if (!it.key().isEmpty() && target && !target->isEmpty())
            pairs.append({ it.key(), *target });
    }
    return pairs;
}

NodeOutput MapKeysExecutor::execute(const WorkflowNodeData& node, const Payload& input, ExecutionContext&)
{
    Payload output = nodeconfig::flag(node.config, QStringLiteral("passthrough"), true) ? input : Payload();
    for (const auto& [source, target] : mappings(node)) {
        if (const std::optional<PayloadValue> found = input.valueAtPath(source)) {
            if (const std::optional<QString> text = found->stringValue()) {
                output.data.insert(target, PayloadValue::string(*text));
                continue;
            }
        }
        // No text form (a blob reference, a null, an unwritable container):
        // a plain top-level key is copied as it is.
        const auto plain = input.data.constFind(source);
        if (plain != input.data.constEnd() && !plain->isNull())
            output.data.insert(target, *plain);
    }
    return NodeOutput::payload(output);
}
