#include "model/connection.h"

#include "model/uuidtext.h"

#include <QJsonValue>

namespace {

std::expected<QString, QString> member(const JsonValue& object, const char* name)
{
    const JsonValue* found = object.member(QLatin1String(name));
    const JsonValue value = found ? *found : JsonValue();
    if (!value.isString())
        return std::unexpected(!found
                                   ? QStringLiteral("Connection is missing \"%1\"").arg(QLatin1String(name))
                                   : QStringLiteral("Connection member \"%1\" is not text").arg(QLatin1String(name)));
    return value.toString();
}

std::expected<QUuid, QString> uuidMember(const JsonValue& object, const char* name)
{
    auto text = member(object, name);
    if (!text)
        return std::unexpected(text.error());
    // Stored ids are bare 36-character UUID texts; braces are not a stored form.
    const QUuid id = text->size() == 36 ? uuidFromText(*text) : QUuid();
    if (id.isNull() && *text != QLatin1String("00000000-0000-0000-0000-000000000000"))
        return std::unexpected(QStringLiteral("Connection member \"%1\" is not a UUID: %2")
                                   .arg(QLatin1String(name), *text));
    return id;
}

} // namespace

std::expected<Connection, QString> Connection::fromJson(const QJsonObject& object)
{
    return fromJson(JsonValue::fromQJsonValue(object));
}

std::expected<Connection, QString> Connection::fromJson(const JsonValue& object)
{
    if (!object.isObject())
        return std::unexpected(QStringLiteral("A connection must be a JSON object"));
    auto id = uuidMember(object, "id");
    if (!id) return std::unexpected(id.error());
    auto source = uuidMember(object, "sourceNodeID");
    if (!source) return std::unexpected(source.error());
    auto sourcePort = member(object, "sourcePortID");
    if (!sourcePort) return std::unexpected(sourcePort.error());
    auto target = uuidMember(object, "targetNodeID");
    if (!target) return std::unexpected(target.error());
    auto targetPort = member(object, "targetPortID");
    if (!targetPort) return std::unexpected(targetPort.error());
    return Connection{*id, *source, *sourcePort, *target, *targetPort};
}

JsonValue Connection::toJson() const
{
    return JsonValue(JsonValue::Object{
        {QStringLiteral("id"), uuidText(id)},
        {QStringLiteral("sourceNodeID"), uuidText(sourceNodeID)},
        {QStringLiteral("sourcePortID"), sourcePortID},
        {QStringLiteral("targetNodeID"), uuidText(targetNodeID)},
        {QStringLiteral("targetPortID"), targetPortID},
    });
}

size_t qHash(const Connection& connection, size_t seed)
{
    return qHashMulti(seed, connection.id, connection.sourceNodeID, connection.sourcePortID,
                      connection.targetNodeID, connection.targetPortID);
}
