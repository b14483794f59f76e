#include "model/anycodable.h"

#include <QJsonArray>
#include <QJsonObject>

#include <charconv>
#include <cmath>

namespace {

// Shortest text that reads back as the same double, kept in positional form
// for everyday magnitudes and with ".0" on whole values (2 gives 2.0), the
// way configuration values are shown elsewhere in the application.
QString doubleText(double value)
{
    if (std::isnan(value))
        return QStringLiteral("nan");
    if (std::isinf(value))
        return value > 0 ? QStringLiteral("inf") : QStringLiteral("-inf");
    char buffer[64];
    const double magnitude = std::fabs(value);
    const bool positional = magnitude == 0 || (magnitude >= 1e-4 && magnitude < 1e16);
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value,
                                      positional ? std::chars_format::fixed : std::chars_format::scientific);
    QString text = QString::fromLatin1(buffer, result.ptr - buffer);
    if (positional && !text.contains(QLatin1Char('.')))
        text += QStringLiteral(".0");
    return text;
}

QString quoted(const QString& text)
{
    QString out;
    out.reserve(text.size() + 2);
    out += QLatin1Char('"');
    for (const QChar c : text) {
        switch (c.unicode()) {
        case '"': out += QStringLiteral("\\\""); break;
        case '\\': out += QStringLiteral("\\\\"); break;
        case '\n': out += QStringLiteral("\\n"); break;
        case '\r': out += QStringLiteral("\\r"); break;
        case '\t': out += QStringLiteral("\\t"); break;
        default: out += c;
        }
    }
    out += QLatin1Char('"');
    return out;
}

// Inside a container a text is shown quoted; everything else as on its own.
QString elementDescription(const AnyCodable& value)
{
    if (const auto text = value.stringValue())
        return quoted(*text);
    return value.description();
}

bool textsEquivalent(const QString& a, const QString& b)
{
    if (a == b)
        return true;
    return a.normalized(QString::NormalizationForm_D) == b.normalized(QString::NormalizationForm_D);
}

} // namespace

AnyCodable::AnyCodable(const QStringList& values)
{
    List list;
    list.reserve(values.size());
    for (const QString& value : values)
        list.append(AnyCodable(value));
    m_value = std::make_shared<const List>(std::move(list));
}

AnyCodable AnyCodable::fromVariant(const QVariant& value)
{
    if (!value.isValid() || value.typeId() == QMetaType::Nullptr)
        return AnyCodable();
    switch (value.typeId()) {
    case QMetaType::Bool:
        return AnyCodable(value.toBool());
    case QMetaType::Int:
    case QMetaType::Short:
    case QMetaType::Long:
    case QMetaType::LongLong:
    case QMetaType::SChar:
    case QMetaType::UInt:
    case QMetaType::UShort:
    case QMetaType::UChar:
        return AnyCodable(value.toLongLong());
    case QMetaType::ULong:
    case QMetaType::ULongLong:
        return AnyCodable(value.toULongLong());
    case QMetaType::Double:
    case QMetaType::Float:
        return AnyCodable(value.toDouble());
    case QMetaType::QString:
    case QMetaType::QChar:
        return AnyCodable(value.toString());
    case QMetaType::QStringList:
        return AnyCodable(value.toStringList());
    case QMetaType::QVariantList: {
        List list;
        for (const QVariant& element : value.toList())
            list.append(fromVariant(element));
        return AnyCodable(list);
    }
    case QMetaType::QVariantMap:
    case QMetaType::QVariantHash: {
        Map map;
        const QVariantMap source = value.toMap();
        for (auto it = source.cbegin(); it != source.cend(); ++it)
            map.insert(it.key(), fromVariant(it.value()));
        return AnyCodable(map);
    }
    case QMetaType::QJsonValue:
    case QMetaType::QJsonArray:
    case QMetaType::QJsonObject: {
        const auto decoded = fromJson(value.toJsonValue());
        return decoded ? *decoded : AnyCodable();
    }
    default: {
        AnyCodable other;
        other.m_value = value;
        return other;
    }
    }
}

std::expected<AnyCodable, JsonDecodeError> AnyCodable::fromJson(const QJsonValue& json)
{
    switch (json.type()) {
    case QJsonValue::Null:
        return AnyCodable();
    case QJsonValue::Bool:
        return AnyCodable(json.toBool());
    case QJsonValue::Double: {
        // QJsonValue keeps integers that fit 64 bits as integers; toDouble()
        // would round those above 2^53, so the variant's type decides.
        const QVariant number = json.toVariant();
        if (number.typeId() == QMetaType::LongLong)
            return AnyCodable(number.toLongLong());
        return AnyCodable(number.toDouble());
    }
    case QJsonValue::String:
        return AnyCodable(wellFormedText(json.toString()));
    case QJsonValue::Array: {
        List list;
        const QJsonArray array = json.toArray();
        list.reserve(array.size());
        for (const QJsonValue& element : array) {
            auto decoded = fromJson(element);
            if (!decoded)
                return decoded;
            list.append(std::move(*decoded));
        }
        return AnyCodable(list);
    }
    case QJsonValue::Object: {
        Map map;
        const QJsonObject object = json.toObject();
        for (auto it = object.constBegin(); it != object.constEnd(); ++it) {
            auto decoded = fromJson(it.value());
            if (!decoded)
                return decoded;
            map.insert(wellFormedText(it.key()), std::move(*decoded));
        }
        return AnyCodable(map);
    }
    case QJsonValue::Undefined:
        break;
    }
    return std::unexpected(JsonDecodeError{QStringLiteral("Unsupported type")});
}

AnyCodable AnyCodable::fromJsonValue(const JsonValue& json)
{
    switch (json.type()) {
    case JsonValue::Type::Null:
        return AnyCodable();
    case JsonValue::Type::Bool:
        return AnyCodable(json.toBool());
    case JsonValue::Type::Integer:
        return AnyCodable(json.toInteger());
    case JsonValue::Type::Double:
        return AnyCodable(json.toDouble());
    case JsonValue::Type::String:
        return AnyCodable(json.toString());
    case JsonValue::Type::Array: {
        List list;
        list.reserve(qsizetype(json.toArray().size()));
        for (const JsonValue& element : json.toArray())
            list.append(fromJsonValue(element));
        return AnyCodable(list);
    }
    case JsonValue::Type::Object: {
        Map map;
        // A repeated member: the last one wins, as with a parsed document.
        for (const auto& [key, value] : json.toObject())
            map.insert(key, fromJsonValue(value));
        return AnyCodable(map);
    }
    }
    return AnyCodable();
}

std::expected<AnyCodable, JsonDecodeError> AnyCodable::fromJsonText(const QByteArray& text)
{
    const auto parsed = parseJson(text);
    if (!parsed)
        return std::unexpected(JsonDecodeError{parsed.error()});
    return fromJsonValue(*parsed);
}

JsonValue AnyCodable::toJson() const
{
    switch (kind()) {
    case Kind::Null:
    case Kind::Other:
        return JsonValue();
    case Kind::Boolean:
        return JsonValue(std::get<bool>(m_value));
    case Kind::Integer:
        return JsonValue(std::int64_t(std::get<qint64>(m_value)));
    case Kind::Double: {
        const double value = std::get<double>(m_value);
        // JSON has no spelling for NaN or the infinities.
        if (!std::isfinite(value))
            return JsonValue();
        return JsonValue(value);
    }
    case Kind::String:
        return JsonValue(std::get<QString>(m_value));
    case Kind::List: {
        JsonValue::Array array;
        const List& list = *std::get<std::shared_ptr<const List>>(m_value);
        array.reserve(size_t(list.size()));
        for (const AnyCodable& element : list)
            array.push_back(element.toJson());
        return JsonValue(std::move(array));
    }
    case Kind::Map: {
        JsonValue::Object object;
        const Map& map = *std::get<std::shared_ptr<const Map>>(m_value);
        object.reserve(size_t(map.size()));
        for (auto it = map.cbegin(); it != map.cend(); ++it)
            object.emplace_back(it.key(), it.value().toJson());
        return JsonValue(std::move(object));
    }
    }
    return JsonValue();
}

QByteArray AnyCodable::jsonText() const
{
    // toJson() holds only finite numbers; the depth limit is the one way
    // writing can fail, and such a tree could not have been read either.
    return writeJson(toJson()).value_or(QByteArrayLiteral("null"));
}

QJsonValue AnyCodable::toQJsonValue() const
{
    switch (kind()) {
    case Kind::Null:
    case Kind::Other:
        return QJsonValue(QJsonValue::Null);
    case Kind::Boolean:
        return QJsonValue(std::get<bool>(m_value));
    case Kind::Integer:
        return QJsonValue(std::get<qint64>(m_value));
    case Kind::Double: {
        const double value = std::get<double>(m_value);
        // JSON has no spelling for NaN or the infinities.
        if (!std::isfinite(value))
            return QJsonValue(QJsonValue::Null);
        return QJsonValue(value);
    }
    case Kind::String:
        return QJsonValue(std::get<QString>(m_value));
    case Kind::List: {
        QJsonArray array;
        for (const AnyCodable& element : *std::get<std::shared_ptr<const List>>(m_value))
            array.append(element.toQJsonValue());
        return array;
    }
    case Kind::Map: {
        QJsonObject object;
        const Map& map = *std::get<std::shared_ptr<const Map>>(m_value);
        for (auto it = map.cbegin(); it != map.cend(); ++it)
            object.insert(it.key(), it.value().toQJsonValue());
        return object;
    }
    }
    return QJsonValue(QJsonValue::Null);
}

QVariant AnyCodable::toVariant() const
{
    switch (kind()) {
    case Kind::Null:
        return QVariant::fromValue(nullptr);
    case Kind::Boolean:
        return QVariant(std::get<bool>(m_value));
    case Kind::Integer:
        return QVariant(std::get<qint64>(m_value));
    case Kind::Double:
        return QVariant(std::get<double>(m_value));
    case Kind::String:
        return QVariant(std::get<QString>(m_value));
    case Kind::List: {
        QVariantList list;
        for (const AnyCodable& element : *std::get<std::shared_ptr<const List>>(m_value))
            list.append(element.toVariant());
        return list;
    }
    case Kind::Map: {
        QVariantMap map;
        const Map& source = *std::get<std::shared_ptr<const Map>>(m_value);
        for (auto it = source.cbegin(); it != source.cend(); ++it)
            map.insert(it.key(), it.value().toVariant());
        return map;
    }
    case Kind::Other:
        return std::get<QVariant>(m_value);
    }
    return {};
}

std::optional<bool> AnyCodable::boolValue() const
{
    if (const bool* value = std::get_if<bool>(&m_value))
        return *value;
    return std::nullopt;
}

std::optional<QString> AnyCodable::stringValue() const
{
    if (const QString* value = std::get_if<QString>(&m_value))
        return *value;
    return std::nullopt;
}

std::optional<AnyCodable::List> AnyCodable::listValue() const
{
    if (const auto* value = std::get_if<std::shared_ptr<const List>>(&m_value))
        return **value;
    return std::nullopt;
}

std::optional<AnyCodable::Map> AnyCodable::mapValue() const
{
    if (const auto* value = std::get_if<std::shared_ptr<const Map>>(&m_value))
        return **value;
    return std::nullopt;
}

QVariant AnyCodable::otherValue() const
{
    if (const QVariant* value = std::get_if<QVariant>(&m_value))
        return *value;
    return {};
}

std::optional<double> AnyCodable::doubleValue() const
{
    if (const double* value = std::get_if<double>(&m_value))
        return *value;
    if (const qint64* value = std::get_if<qint64>(&m_value))
        return static_cast<double>(*value);
    return std::nullopt;
}

std::optional<qint64> AnyCodable::intValue() const
{
    if (const qint64* value = std::get_if<qint64>(&m_value))
        return *value;
    if (const double* value = std::get_if<double>(&m_value)) {
        // 2^63 itself is out of range; -2^63 is the smallest value in it.
        constexpr double limit = 9223372036854775808.0;
        if (std::isfinite(*value) && *value >= -limit && *value < limit)
            return static_cast<qint64>(std::trunc(*value));
    }
    return std::nullopt;
}

QString AnyCodable::description() const
{
    switch (kind()) {
    case Kind::Null:
        return QStringLiteral("<null>");
    case Kind::Boolean:
        return std::get<bool>(m_value) ? QStringLiteral("true") : QStringLiteral("false");
    case Kind::Integer:
        return QString::number(std::get<qint64>(m_value));
    case Kind::Double:
        return doubleText(std::get<double>(m_value));
    case Kind::String:
        return std::get<QString>(m_value);
    case Kind::List: {
        QStringList parts;
        for (const AnyCodable& element : *std::get<std::shared_ptr<const List>>(m_value))
            parts.append(elementDescription(element));
        return QLatin1Char('[') + parts.join(QStringLiteral(", ")) + QLatin1Char(']');
    }
    case Kind::Map: {
        const Map& map = *std::get<std::shared_ptr<const Map>>(m_value);
        if (map.isEmpty())
            return QStringLiteral("[:]");
        QStringList parts;
        for (auto it = map.cbegin(); it != map.cend(); ++it)
            parts.append(quoted(it.key()) + QStringLiteral(": ") + elementDescription(it.value()));
        return QLatin1Char('[') + parts.join(QStringLiteral(", ")) + QLatin1Char(']');
    }
    case Kind::Other: {
        // A hand-built value of a type JSON cannot carry: its own text when Qt
        // has one (a date gives its ISO form), otherwise its type name.
        const QVariant& other = std::get<QVariant>(m_value);
        if (other.canConvert<QString>()) {
            const QString text = other.toString();
            if (!text.isEmpty())
                return text;
        }
        return QLatin1Char('<') + QString::fromLatin1(other.typeName()) + QLatin1Char('>');
    }
    }
    return {};
}

bool configEquals(const AnyCodable& a, const AnyCodable& b)
{
    if (a.kind() != b.kind())
        return false;
    switch (a.kind()) {
    case AnyCodable::Kind::Null:
        return true;
    case AnyCodable::Kind::Boolean:
        return a.boolValue() == b.boolValue();
    case AnyCodable::Kind::Integer:
    case AnyCodable::Kind::Double:
    case AnyCodable::Kind::String:
        return a == b && !(a.kind() == AnyCodable::Kind::Double && std::isnan(*a.doubleValue()));
    case AnyCodable::Kind::List:
    case AnyCodable::Kind::Map:
    case AnyCodable::Kind::Other:
        return false;
    }
    return false;
}

bool AnyCodable::operator==(const AnyCodable& other) const
{
    if (m_value.index() != other.m_value.index())
        return false;
    switch (kind()) {
    case Kind::Null:
        return true;
    case Kind::Boolean:
        return std::get<bool>(m_value) == std::get<bool>(other.m_value);
    case Kind::Integer:
        return std::get<qint64>(m_value) == std::get<qint64>(other.m_value);
    case Kind::String:
        return textsEquivalent(std::get<QString>(m_value), std::get<QString>(other.m_value));
    case Kind::Double: {
        const double a = std::get<double>(m_value);
        const double b = std::get<double>(other.m_value);
        return a == b || (std::isnan(a) && std::isnan(b));
    }
    case Kind::List: {
        const List& a = *std::get<std::shared_ptr<const List>>(m_value);
        const List& b = *std::get<std::shared_ptr<const List>>(other.m_value);
        if (a.size() != b.size())
            return false;
        for (qsizetype i = 0; i < a.size(); ++i) {
            if (!(a[i] == b[i]))
                return false;
        }
        return true;
    }
    case Kind::Map: {
        const Map& a = *std::get<std::shared_ptr<const Map>>(m_value);
        const Map& b = *std::get<std::shared_ptr<const Map>>(other.m_value);
        if (a.size() != b.size())
            return false;
        for (auto ia = a.cbegin(), ib = b.cbegin(); ia != a.cend(); ++ia, ++ib) {
            if (ia.key() != ib.key() || !(ia.value() == ib.value()))
                return false;
        }
        return true;
    }
    case Kind::Other:
        return std::get<QVariant>(m_value) == std::get<QVariant>(other.m_value);
    }
    return false;
}
