#include "model/workflowagenttool.h"

#include "catalog/nodetyperegistry.h"
#include "model/asciislug.h"
#include "model/nodeconfig.h"

namespace WorkflowAgentTool {

namespace {

const QString kInputTypeID = QStringLiteral("trigger.input");

enum class InputKind { text, json, file };

const WorkflowNodeData* inputNode(const WorkflowSnapshot& flow, const NodeTypeRegistry& types)
{
    const QList<QUuid> entries = flow.entryNodeIDs(types);
    for (const QUuid& id : entries) {
        const WorkflowNodeData* node = flow.node(id);
        if (node && !node->isDisabled)
            return node;
    }
    return entries.isEmpty() ? nullptr : flow.node(entries.first());
}

InputKind inputKind(const WorkflowNodeData& node)
{
    const std::optional<QString> kind = nodeconfig::text(node.config, QStringLiteral("inputType"));
    if (kind == QStringLiteral("file"))
        return InputKind::file;
    if (kind == QStringLiteral("json"))
        return InputKind::json;
    return InputKind::text;
}

std::optional<QString> argumentText(const Arguments& arguments, const QString& key)
{
    const auto it = arguments.constFind(key);
    if (it == arguments.cend() || !it->isString())
        return std::nullopt;
    return it->toString();
}

Payload inputNodePayload(const Arguments& arguments, const WorkflowNodeData& node)
{
    const QString contentType = QStringLiteral("contentType");
    switch (inputKind(node)) {
    case InputKind::text: {
        const QString text = argumentText(arguments, QStringLiteral("text"))
                                 .value_or(nodeconfig::text(node.config, QStringLiteral("textInput")).value_or(QString()));
        return Payload({{QStringLiteral("text"), PayloadValue::string(text)},
                        {contentType, PayloadValue::string(QStringLiteral("text"))},
                        {QStringLiteral("data"), PayloadValue::string(text)}});
    }
    case InputKind::file: {
        std::optional<QString> path = argumentText(arguments, QStringLiteral("filePath"));
        if (!path)
            path = argumentText(arguments, QStringLiteral("text"));
        if (!path)
            path = nodeconfig::text(node.config, QStringLiteral("fileInput"));
        const QString p = path.value_or(QString());
        return Payload({{QStringLiteral("text"), PayloadValue::string(p)},
                        {contentType, PayloadValue::string(QStringLiteral("file"))},
                        {QStringLiteral("data"), PayloadValue::file(p)},
                        {QStringLiteral("filePath"), PayloadValue::file(p)}});
    }
    case InputKind::json: {
        auto given = arguments.constFind(QStringLiteral("data"));
        if (given == arguments.cend())
            given = arguments.constFind(QStringLiteral("json"));
        if (given != arguments.cend()) {
            // A text argument stays text: only the sample is parsed.
            return Payload({{QStringLiteral("text"), PayloadValue::string(given->toString())},
                            {contentType, PayloadValue::string(QStringLiteral("json"))},
                            {QStringLiteral("data"), payloadValue(*given)}});
        }
        if (const auto sample = nodeconfig::text(node.config, QStringLiteral("jsonInput"))) {
            PayloadValue data = PayloadValue::string(*sample);
            if (const auto parsed = parseJson(sample->toUtf8()); parsed && (parsed->isObject() || parsed->isArray()))
                data = payloadValue(*parsed);
            return Payload({{QStringLiteral("text"), PayloadValue::string(*sample)},
                            {contentType, PayloadValue::string(QStringLiteral("json"))},
                            {QStringLiteral("data"), data}});
        }
        return Payload({{contentType, PayloadValue::string(QStringLiteral("json"))}});
    }
    }
    return {};
}

} // namespace

QList<InputParam> inputParams(const WorkflowSnapshot& flow, const NodeTypeRegistry& types)
{
    const WorkflowNodeData* node = inputNode(flow, types);
    if (!node)
        return {};
    if (node->typeID != kInputTypeID)
        return {{QStringLiteral("payload"), QStringLiteral("object"),
                 QStringLiteral("Optional run payload passed to the workflow's trigger."), std::nullopt}};
    switch (inputKind(*node)) {
    case InputKind::file:
        return {{QStringLiteral("filePath"), QStringLiteral("string"), QStringLiteral("Absolute path to the input file."),
                 nodeconfig::text(node->config, QStringLiteral("fileInput"))}};
    case InputKind::json:
        return {{QStringLiteral("data"), QStringLiteral("object"), QStringLiteral("JSON input object for the workflow."),
                 nodeconfig::text(node->config, QStringLiteral("jsonInput"))}};
    case InputKind::text:
        break;
    }
    return {{QStringLiteral("text"), QStringLiteral("string"), QStringLiteral("Text input for the workflow."),
             nodeconfig::text(node->config, QStringLiteral("textInput"))}};
}

QList<InputParam> inputParams(const WorkflowSnapshot& flow)
{
    return inputParams(flow, NodeTypeRegistry::shared());
}

JsonValue inputSchema(const WorkflowSnapshot& flow, const NodeTypeRegistry& types)
{
    JsonValue::Object properties;
    for (const InputParam& param : inputParams(flow, types)) {
        JsonValue::Object property{{QStringLiteral("type"), param.type},
                                   {QStringLiteral("description"), param.description}};
        if (param.example && !param.example->isEmpty())
            property.emplace_back(QStringLiteral("examples"), JsonValue::Array{*param.example});
        properties.emplace_back(param.key, std::move(property));
    }
    return JsonValue::Object{{QStringLiteral("type"), QStringLiteral("object")},
                             {QStringLiteral("properties"), std::move(properties)}};
}

JsonValue inputSchema(const WorkflowSnapshot& flow)
{
    return inputSchema(flow, NodeTypeRegistry::shared());
}

QString slug(const QString& flowName)
{
    const QString base = asciiSlug(flowName, /*nulSeparates=*/false);
    return base.isEmpty() ? QStringLiteral("workflow") : base;
}

QString slug(const WorkflowSnapshot& flow)
{
    return slug(flow.name);
}

QHash<QUuid, QString> toolNames(const QList<WorkflowSnapshot>& flows, const QSet<QString>& reserved)
{
    QHash<QString, int> counts;
    for (const QString& name : reserved)
        counts.insert(name, 1);
    // Names handed out are taken as well as slugs seen: without this a flow
    // named like an earlier numbered name ("Backup 2" after two "Backup"s)
    // would get the same tool name, and one of the two flows could not be
    // called.
    QSet<QString> taken = reserved;
    QHash<QUuid, QString> names;
    for (const WorkflowSnapshot& flow : flows) {
        const QString base = slug(flow);
        int count = counts.value(base) + 1;
        QString name = count == 1 ? base : base + QLatin1Char('_') + QString::number(count);
        while (taken.contains(name)) {
            ++count;
            name = base + QLatin1Char('_') + QString::number(count);
        }
        counts.insert(base, count);
        taken.insert(name);
        names.insert(flow.id, name);
    }
    return names;
}

Payload payload(const Arguments& arguments, const WorkflowSnapshot& flow, const NodeTypeRegistry& types)
{
    const WorkflowNodeData* node = inputNode(flow, types);
    if (node && node->typeID == kInputTypeID)
        return inputNodePayload(arguments, *node);
    if (const auto given = arguments.constFind(QStringLiteral("payload")); given != arguments.cend()) {
        const PayloadValue value = payloadValue(*given);
        if (value.type() == PayloadValue::Type::Json)
            return Payload(value.jsonData());
    }
    Payload out;
    for (auto it = arguments.cbegin(); it != arguments.cend(); ++it)
        out.data.insert(it.key(), payloadValue(it.value()));
    return out;
}

Payload payload(const Arguments& arguments, const WorkflowSnapshot& flow)
{
    return payload(arguments, flow, NodeTypeRegistry::shared());
}

Arguments arguments(const JsonValue& object)
{
    Arguments out;
    for (const auto& [key, value] : object.toObject()) {
        if (!out.contains(key))
            out.insert(key, value);
    }
    return out;
}

PayloadValue payloadValue(const JsonValue& value)
{
    return PayloadValue::fromPlainJson(value);
}

PayloadValue payloadValue(const AnyCodable& value)
{
    switch (value.kind()) {
    case AnyCodable::Kind::Other:
        return PayloadValue::string(value.otherValue().toString());
    default:
        return PayloadValue::fromPlainJson(value.toJson());
    }
}

} // namespace WorkflowAgentTool
