#include "store/nodeconfigjson.h"

#include "model/jsonwriter.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>

QByteArray nodeConfigJson(const AnyCodable::Map& config)
{
    return writeJson(AnyCodable(config).toJson()).value_or(QByteArrayLiteral("{}"));
}

AnyCodable::Map nodeConfigFromJson(QByteArrayView utf8)
{
    if (utf8.isNull())
        return {};
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(utf8.toByteArray(), &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return {};
    auto decoded = AnyCodable::fromJson(QJsonValue(document.object()));
    if (!decoded)
        return {};
    return decoded->mapValue().value_or(AnyCodable::Map());
}
