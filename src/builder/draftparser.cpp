#include "builder/draftparser.h"

#include "model/jsonwriter.h"

#include <QHash>

#include <charconv>

namespace {

const QString kFence = QStringLiteral("```");

// The first parsed candidate that is an object, or null.
JsonValue findObject(const QString& text)
{
    QStringList candidates;
    const QString fenced = DraftParser::fencedBlock(text);
    if (!fenced.isEmpty()) {
        candidates.append(fenced);
        const QString inner = DraftParser::balancedObject(fenced);
        if (!inner.isEmpty() && inner != fenced)
            candidates.append(inner);
    }
    const QString whole = DraftParser::balancedObject(text);
    if (!whole.isEmpty())
        candidates.append(whole);
    for (const QString& candidate : candidates) {
        auto parsed = parseJson(candidate.toUtf8());
        if (parsed && parsed->isObject())
            return *parsed;
    }
    return {};
}

std::optional<QString> nonEmptyMessage(const JsonValue& object)
{
    const JsonValue* message = object.member(QStringLiteral("message"));
    if (!message || !message->isString() || message->toString().isEmpty())
        return std::nullopt;
    return message->toString();
}

JsonValue textValue(const JsonValue& value)
{
    return value.isString() ? value : JsonValue(DraftParser::valueText(value));
}

JsonValue textConfig(const JsonValue& config)
{
    JsonValue::Object object;
    object.reserve(config.toObject().size());
    for (const auto& [key, value] : config.toObject())
        object.emplace_back(key, textValue(value));
    return JsonValue(std::move(object));
}

QString foldedOpName(const QString& op)
{
    static const QHash<QString, QString> canonical{
        {QStringLiteral("addnode"), QStringLiteral("add_node")},
        {QStringLiteral("replacenode"), QStringLiteral("replace_node")},
        {QStringLiteral("removenode"), QStringLiteral("remove_node")},
        {QStringLiteral("deletenode"), QStringLiteral("remove_node")},
        {QStringLiteral("setconfig"), QStringLiteral("set_config")},
        {QStringLiteral("updateconfig"), QStringLiteral("set_config")},
        {QStringLiteral("connect"), QStringLiteral("connect")},
        {QStringLiteral("addconnection"), QStringLiteral("connect")},
        {QStringLiteral("disconnect"), QStringLiteral("disconnect")},
        {QStringLiteral("removeconnection"), QStringLiteral("disconnect")},
    };
    QString folded = op.toLower();
    folded.remove(QLatin1Char('_'));
    folded.remove(QLatin1Char('-'));
    return canonical.value(folded, op);
}

JsonValue normalisedOp(const JsonValue& op)
{
    JsonValue::Object object;
    object.reserve(op.toObject().size());
    for (const auto& [key, value] : op.toObject()) {
        if (key == u"op" && value.isString()) {
            object.emplace_back(key, JsonValue(foldedOpName(value.toString())));
        } else if (key == u"config" && value.isObject()) {
            object.emplace_back(key, textConfig(value));
        } else if (key == u"value") {
            object.emplace_back(key, textValue(value));
        } else if (key == u"connection" && value.isArray()) {
            JsonValue::Array elements;
            for (const JsonValue& element : value.toArray())
                elements.push_back(textValue(element));
            object.emplace_back(key, JsonValue(std::move(elements)));
        } else {
            object.emplace_back(key, value);
        }
    }
    return JsonValue(std::move(object));
}

bool isNonEmptyArrayOfObjects(const JsonValue* value)
{
    if (!value || !value->isArray() || value->toArray().empty())
        return false;
    for (const JsonValue& entry : value->toArray()) {
        if (!entry.isObject())
            return false;
    }
    return true;
}

DraftParser::Parsed changeSet(const JsonValue& object, const QString& raw)
{
    const JsonValue* plan = object.member(QStringLiteral("plan"));
    JsonValue::Array ops;
    for (const JsonValue& op : object.member(QStringLiteral("ops"))->toArray())
        ops.push_back(normalisedOp(op));
    const JsonValue normalised(JsonValue::Object{
        {QStringLiteral("plan"), plan && plan->isString() ? *plan : JsonValue(QString())},
        {QStringLiteral("ops"), JsonValue(std::move(ops))},
    });
    auto delta = FlowDraftDelta::fromJson(normalised);
    if (!delta)
        return DraftParser::Malformed{raw, DraftParser::opsHint()};
    return DraftParser::BuildDelta{*delta};
}

DraftParser::Parsed newFlow(const JsonValue& object, const QString& raw)
{
    JsonValue::Object normalised;
    bool hasName = false, hasPlan = false, hasConnections = false;
    for (const auto& [key, value] : object.toObject()) {
        if (key == u"action")
            continue;
        if (key == u"name") {
            hasName = value.isString();
            if (!hasName)
                continue;
        } else if (key == u"plan") {
            hasPlan = value.isString();
            if (!hasPlan)
                continue;
        } else if (key == u"connections") {
            hasConnections = true;
        } else if (key == u"nodes" && isNonEmptyArrayOfObjects(&value)) {
            JsonValue::Array nodes;
            for (const JsonValue& node : value.toArray()) {
                JsonValue::Object fields;
                bool hasConfig = false;
                for (const auto& [field, fieldValue] : node.toObject()) {
                    if (field == u"config") {
                        hasConfig = true;
                        fields.emplace_back(field, fieldValue.isObject() ? textConfig(fieldValue) : fieldValue);
                    } else {
                        fields.emplace_back(field, fieldValue);
                    }
                }
                if (!hasConfig)
                    fields.emplace_back(QStringLiteral("config"), JsonValue(JsonValue::Object{}));
                nodes.emplace_back(std::move(fields));
            }
            normalised.emplace_back(key, JsonValue(std::move(nodes)));
            continue;
        }
        normalised.emplace_back(key, value);
    }
    // Several members of one name: the decoder reads the first, so the
    // defaults go after whatever the model wrote.
    if (!hasName)
        normalised.emplace_back(QStringLiteral("name"), JsonValue(QStringLiteral("AI Workflow")));
    if (!hasPlan)
        normalised.emplace_back(QStringLiteral("plan"), JsonValue(QString()));
    if (!hasConnections)
        normalised.emplace_back(QStringLiteral("connections"), JsonValue(JsonValue::Array{}));
    auto draft = FlowDraft::fromJson(JsonValue(std::move(normalised)));
    if (!draft)
        return DraftParser::Malformed{raw, DraftParser::nodesHint()};
    return DraftParser::Build{*draft};
}

} // namespace

QString DraftParser::opsHint()
{
    return QStringLiteral("The \"ops\" array could not be decoded. Every op needs its required keys \u2014 "
                          "add_node/replace_node: ref+typeID; remove_node: ref; set_config: ref+key+value; "
                          "connect/disconnect: a 4-element connection array [sourceRef, outlet, targetRef, inlet]. "
                          "Respond with one corrected JSON object.");
}

QString DraftParser::nodesHint()
{
    return QStringLiteral("The \"nodes\" build could not be decoded. Every node needs a ref and a known typeID; "
                          "connections must be 4-element arrays [sourceRef, outlet, targetRef, inlet]. "
                          "Respond with one corrected JSON object.");
}

QString DraftParser::valueText(const JsonValue& value)
{
    switch (value.type()) {
    case JsonValue::Type::String:
        return value.toString();
    case JsonValue::Type::Bool:
        return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    case JsonValue::Type::Integer:
        return QString::number(value.toInteger());
    case JsonValue::Type::Double: {
        char buffer[64];
        const auto result = std::to_chars(buffer, buffer + sizeof buffer, value.toDouble());
        return QString::fromLatin1(buffer, result.ptr - buffer);
    }
    case JsonValue::Type::Null:
    case JsonValue::Type::Array:
    case JsonValue::Type::Object:
        break;
    }
    return QString::fromUtf8(writeJson(value).value_or(QByteArray("null")));
}

QString DraftParser::fencedBlock(const QString& text)
{
    QString last;
    qsizetype from = 0;
    while (true) {
        const qsizetype open = text.indexOf(kFence, from);
        if (open < 0)
            break;
        qsizetype start = open + kFence.size();
        const qsizetype lineEnd = text.indexOf(QLatin1Char('\n'), start);
        if (lineEnd >= 0)
            start = lineEnd + 1;
        const qsizetype close = text.indexOf(kFence, start);
        if (close < 0)
            break;
        const QString content = text.mid(start, close - start).trimmed();
        if (!content.isEmpty())
            last = content;
        from = close + kFence.size();
    }
    return last;
}

QString DraftParser::balancedObject(const QString& text)
{
    int depth = 0;
    bool inString = false;
    bool escaped = false;
    qsizetype start = -1;
    qsizetype lastStart = -1, lastEnd = -1;
    const QChar* chars = text.constData();
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = chars[i].unicode();
        if (inString) {
            if (escaped)
                escaped = false;
            else if (c == u'\\')
                escaped = true;
            else if (c == u'"')
                inString = false;
            continue;
        }
        if (c == u'{') {
            if (depth == 0)
                start = i;
            ++depth;
        } else if (c == u'}') {
            if (depth == 0)
                continue;
            if (--depth == 0) {
                lastStart = start;
                lastEnd = i;
            }
        } else if (c == u'"' && depth > 0) {
            inString = true;
        }
    }
    if (lastStart < 0)
        return {};
    return text.mid(lastStart, lastEnd - lastStart + 1);
}

DraftParser::Parsed DraftParser::parse(const QString& reply)
{
    const JsonValue object = findObject(reply);
    if (!object.isObject() || object.toObject().empty())
        return Unparseable{reply};

    const JsonValue* action = object.member(QStringLiteral("action"));
    const bool actionIsText = action && action->isString();
    const QString actionText = actionIsText ? action->toString() : QString();

    if (actionText == u"ask") {
        const auto message = nonEmptyMessage(object);
        if (!message)
            return Unparseable{reply};
        QStringList quickReplies;
        if (const JsonValue* replies = object.member(QStringLiteral("quickReplies")); replies && replies->isArray()) {
            for (const JsonValue& entry : replies->toArray()) {
                if (quickReplies.size() == 3)
                    break;
                if (entry.isString())
                    quickReplies.append(entry.toString());
            }
        }
        return Ask{*message, quickReplies};
    }
    if (actionText == u"reply") {
        const auto message = nonEmptyMessage(object);
        if (!message)
            return Unparseable{reply};
        return Reply{*message};
    }
    if (actionIsText && actionText != u"build")
        return Unparseable{reply};

    if (isNonEmptyArrayOfObjects(object.member(QStringLiteral("ops"))))
        return changeSet(object, reply);
    if (actionText == u"build" || object.member(QStringLiteral("nodes")))
        return newFlow(object, reply);
    return Unparseable{reply};
}
