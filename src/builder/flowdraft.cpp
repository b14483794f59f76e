#include "builder/flowdraft.h"

namespace {

using Error = std::unexpected<JsonDecodeError>;

Error failure(const QString& path, const QString& what)
{
    return Error(JsonDecodeError{path.isEmpty() ? what : what + QStringLiteral(" at ") + path});
}

std::expected<const JsonValue*, JsonDecodeError> required(const JsonValue& object, const QString& key,
                                                          const QString& path)
{
    const JsonValue* value = object.member(key);
    if (!value)
        return failure(path, QStringLiteral("Key '%1' not found").arg(key));
    return value;
}

std::expected<QString, JsonDecodeError> requiredText(const JsonValue& object, const QString& key,
                                                     const QString& path)
{
    auto value = required(object, key, path);
    if (!value)
        return Error(value.error());
    if (!(*value)->isString())
        return failure(path, QStringLiteral("Type mismatch for '%1': expected a text").arg(key));
    return (*value)->toString();
}

std::expected<QStringList, JsonDecodeError> textList(const JsonValue& value, const QString& path)
{
    if (!value.isArray())
        return failure(path, QStringLiteral("Type mismatch: expected an array of texts"));
    QStringList texts;
    for (const JsonValue& element : value.toArray()) {
        if (!element.isString())
            return failure(path, QStringLiteral("Type mismatch: expected a text element"));
        texts.append(element.toString());
    }
    return texts;
}

std::expected<DraftConfig, JsonDecodeError> configMap(const JsonValue& value, const QString& path)
{
    if (!value.isObject())
        return failure(path, QStringLiteral("Type mismatch for 'config': expected an object"));
    DraftConfig config;
    for (const auto& [key, entry] : value.toObject()) {
        if (!entry.isString())
            return failure(path, QStringLiteral("Type mismatch for config key '%1': expected a text").arg(key));
        config.insert(key, entry.toString());
    }
    return config;
}

JsonValue configJson(const DraftConfig& config)
{
    JsonValue::Object object;
    object.reserve(config.size());
    for (auto it = config.begin(); it != config.end(); ++it)
        object.emplace_back(it.key(), JsonValue(it.value()));
    return JsonValue(std::move(object));
}

JsonValue textListJson(const QStringList& texts)
{
    JsonValue::Array array;
    array.reserve(texts.size());
    for (const QString& text : texts)
        array.emplace_back(text);
    return JsonValue(std::move(array));
}

std::expected<FlowDraftDelta::Op, JsonDecodeError> decodeOp(const JsonValue& json, const QString& path)
{
    if (!json.isObject())
        return failure(path, QStringLiteral("Type mismatch: expected an op object"));
    auto op = requiredText(json, QStringLiteral("op"), path);
    if (!op)
        return Error(op.error());
    const auto ref = [&] { return requiredText(json, QStringLiteral("ref"), path); };
    const auto nodeFields = [&]() -> std::expected<std::pair<QString, std::pair<QString, DraftConfig>>,
                                                   JsonDecodeError> {
        auto r = ref();
        if (!r)
            return Error(r.error());
        auto type = requiredText(json, QStringLiteral("typeID"), path);
        if (!type)
            return Error(type.error());
        DraftConfig config;
        if (const JsonValue* value = json.member(QStringLiteral("config")); value && !value->isNull()) {
            auto decoded = configMap(*value, path);
            if (!decoded)
                return Error(decoded.error());
            config = *decoded;
        }
        return std::pair{*r, std::pair{*type, config}};
    };
    const auto connection = [&]() -> std::expected<QStringList, JsonDecodeError> {
        auto value = required(json, QStringLiteral("connection"), path);
        if (!value)
            return Error(value.error());
        return textList(**value, path + QStringLiteral(".connection"));
    };

    if (*op == u"add_node" || *op == u"replace_node") {
        auto fields = nodeFields();
        if (!fields)
            return Error(fields.error());
        if (*op == u"add_node")
            return FlowDraftDelta::AddNode{fields->first, fields->second.first, fields->second.second};
        return FlowDraftDelta::ReplaceNode{fields->first, fields->second.first, fields->second.second};
    }
    if (*op == u"remove_node") {
        auto r = ref();
        if (!r)
            return Error(r.error());
        return FlowDraftDelta::RemoveNode{*r};
    }
    if (*op == u"set_config") {
        auto r = ref();
        if (!r)
            return Error(r.error());
        auto key = requiredText(json, QStringLiteral("key"), path);
        if (!key)
            return Error(key.error());
        auto value = requiredText(json, QStringLiteral("value"), path);
        if (!value)
            return Error(value.error());
        return FlowDraftDelta::SetConfig{*r, *key, *value};
    }
    if (*op == u"connect" || *op == u"disconnect") {
        auto list = connection();
        if (!list)
            return Error(list.error());
        if (*op == u"connect")
            return FlowDraftDelta::Connect{*list};
        return FlowDraftDelta::Disconnect{*list};
    }
    return Error(JsonDecodeError{QStringLiteral("Unknown op '%1'").arg(*op)});
}

} // namespace

std::expected<FlowDraft, JsonDecodeError> FlowDraft::fromJson(const JsonValue& json)
{
    if (!json.isObject())
        return failure({}, QStringLiteral("Type mismatch: expected a draft object"));
    FlowDraft draft;
    auto name = requiredText(json, QStringLiteral("name"), {});
    if (!name)
        return Error(name.error());
    auto plan = requiredText(json, QStringLiteral("plan"), {});
    if (!plan)
        return Error(plan.error());
    auto nodes = required(json, QStringLiteral("nodes"), {});
    if (!nodes)
        return Error(nodes.error());
    auto connections = required(json, QStringLiteral("connections"), {});
    if (!connections)
        return Error(connections.error());
    draft.name = *name;
    draft.plan = *plan;
    if (!(*nodes)->isArray())
        return failure(QStringLiteral("nodes"), QStringLiteral("Type mismatch: expected an array"));
    int index = 0;
    for (const JsonValue& node : (*nodes)->toArray()) {
        const QString path = QStringLiteral("nodes[%1]").arg(index++);
        if (!node.isObject())
            return failure(path, QStringLiteral("Type mismatch: expected a node object"));
        auto ref = requiredText(node, QStringLiteral("ref"), path);
        if (!ref)
            return Error(ref.error());
        auto type = requiredText(node, QStringLiteral("typeID"), path);
        if (!type)
            return Error(type.error());
        auto configValue = required(node, QStringLiteral("config"), path);
        if (!configValue)
            return Error(configValue.error());
        auto config = configMap(**configValue, path);
        if (!config)
            return Error(config.error());
        draft.nodes.append(DraftNode{*ref, *type, *config});
    }
    if (!(*connections)->isArray())
        return failure(QStringLiteral("connections"), QStringLiteral("Type mismatch: expected an array"));
    index = 0;
    for (const JsonValue& connection : (*connections)->toArray()) {
        auto list = textList(connection, QStringLiteral("connections[%1]").arg(index++));
        if (!list)
            return Error(list.error());
        draft.connections.append(*list);
    }
    return draft;
}

JsonValue FlowDraft::toJson() const
{
    JsonValue::Array nodeArray;
    nodeArray.reserve(nodes.size());
    for (const DraftNode& node : nodes) {
        nodeArray.emplace_back(JsonValue::Object{
            {QStringLiteral("ref"), node.ref},
            {QStringLiteral("typeID"), node.typeID},
            {QStringLiteral("config"), configJson(node.config)},
        });
    }
    JsonValue::Array connectionArray;
    connectionArray.reserve(connections.size());
    for (const QStringList& connection : connections)
        connectionArray.push_back(textListJson(connection));
    return JsonValue(JsonValue::Object{
        {QStringLiteral("name"), name},
        {QStringLiteral("plan"), plan},
        {QStringLiteral("nodes"), JsonValue(std::move(nodeArray))},
        {QStringLiteral("connections"), JsonValue(std::move(connectionArray))},
    });
}

std::expected<FlowDraftDelta, JsonDecodeError> FlowDraftDelta::fromJson(const JsonValue& json)
{
    if (!json.isObject())
        return failure({}, QStringLiteral("Type mismatch: expected a change-set object"));
    auto plan = requiredText(json, QStringLiteral("plan"), {});
    if (!plan)
        return Error(plan.error());
    auto ops = required(json, QStringLiteral("ops"), {});
    if (!ops)
        return Error(ops.error());
    if (!(*ops)->isArray())
        return failure(QStringLiteral("ops"), QStringLiteral("Type mismatch: expected an array"));
    FlowDraftDelta delta;
    delta.plan = *plan;
    int index = 0;
    for (const JsonValue& op : (*ops)->toArray()) {
        auto decoded = decodeOp(op, QStringLiteral("ops[%1]").arg(index++));
        if (!decoded)
            return Error(decoded.error());
        delta.ops.append(*decoded);
    }
    return delta;
}

QString FlowDraftDelta::opName(const Op& op)
{
    static const char* const names[] = {"add_node", "replace_node", "remove_node", "set_config", "connect",
                                        "disconnect"};
    return QString::fromLatin1(names[op.index()]);
}

JsonValue FlowDraftDelta::toJson() const
{
    JsonValue::Array opArray;
    opArray.reserve(ops.size());
    for (const Op& op : ops) {
        JsonValue::Object object{{QStringLiteral("op"), opName(op)}};
        std::visit(
            [&](const auto& value) {
                using T = std::decay_t<decltype(value)>;
                if constexpr (std::is_same_v<T, AddNode> || std::is_same_v<T, ReplaceNode>) {
                    object.emplace_back(QStringLiteral("ref"), value.ref);
                    object.emplace_back(QStringLiteral("typeID"), value.typeID);
                    object.emplace_back(QStringLiteral("config"), configJson(value.config));
                } else if constexpr (std::is_same_v<T, RemoveNode>) {
                    object.emplace_back(QStringLiteral("ref"), value.ref);
                } else if constexpr (std::is_same_v<T, SetConfig>) {
                    object.emplace_back(QStringLiteral("ref"), value.ref);
                    object.emplace_back(QStringLiteral("key"), value.key);
                    object.emplace_back(QStringLiteral("value"), value.value);
                } else {
                    object.emplace_back(QStringLiteral("connection"), textListJson(value.connection));
                }
            },
            op);
        opArray.emplace_back(std::move(object));
    }
    return JsonValue(JsonValue::Object{
        {QStringLiteral("plan"), plan},
        {QStringLiteral("ops"), JsonValue(std::move(opArray))},
    });
}
