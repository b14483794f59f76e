#include "model/payloadvalue.h"

#include "model/codepointorder.h"
#include "model/graphemes.h"
#include "model/secretmasking.h"
#include "platform/appdatadirectory.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <ostream>

namespace {

// ---------------------------------------------------------------- helpers

QStringList keysInCodePointOrder(const PayloadMap& map)
{
    QStringList keys = map.keys();
    std::sort(keys.begin(), keys.end(), lessByCodePoints);
    return keys;
}

QByteArray toChars(double value, std::chars_format format)
{
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, format);
    return QByteArray(buffer, int(result.ptr - buffer));
}

// The conventional description of a double: the shortest text that reads
// back as the same double, with ".0" kept on whole numbers; exponent form for
// magnitudes from 1e16 up (where doubles stop holding every integer) and below
// 1e-4, as common numeric descriptions do.
QString doubleDescription(double d)
{
    if (std::isnan(d))
        return QStringLiteral("nan");
    if (std::isinf(d))
        return d < 0 ? QStringLiteral("-inf") : QStringLiteral("inf");
    if (d == 0)
        return std::signbit(d) ? QStringLiteral("-0.0") : QStringLiteral("0.0");
    const double a = std::fabs(d);
    if (a >= 1e16 || a < 1e-4)
        return QString::fromLatin1(toChars(d, std::chars_format::scientific));
    QByteArray text = toChars(d, std::chars_format::fixed);
    if (!text.contains('.'))
        text += ".0";
    return QString::fromLatin1(text);
}

bool isWholeInt64(double d)
{
    return std::isfinite(d) && d == std::trunc(d) && d >= -0x1p63 && d < 0x1p63;
}

QString previewNumber(double d)
{
    if (isWholeInt64(d))
        return QString::number(qlonglong(d)); // also turns -0 into "0"
    return doubleDescription(d);
}

int jsonDepth(const JsonValue& v, int depth = 1)
{
    int deepest = depth;
    if (v.isArray()) {
        for (const JsonValue& e : v.toArray())
            deepest = std::max(deepest, jsonDepth(e, depth + 1));
    } else if (v.isObject()) {
        for (const JsonValue::Member& m : v.toObject())
            deepest = std::max(deepest, jsonDepth(m.second, depth + 1));
    }
    return deepest;
}

PayloadValue fromPlainJsonAt(const JsonValue& v)
{
    switch (v.type()) {
    case JsonValue::Type::Null:
        return PayloadValue::null();
    case JsonValue::Type::Bool:
        return PayloadValue::boolean(v.toBool());
    case JsonValue::Type::Integer:
    case JsonValue::Type::Double:
        return PayloadValue::number(v.toDouble());
    case JsonValue::Type::String:
        return PayloadValue::string(v.toString());
    case JsonValue::Type::Array: {
        PayloadList list;
        list.reserve(qsizetype(v.toArray().size()));
        for (const JsonValue& e : v.toArray())
            list.append(fromPlainJsonAt(e));
        return PayloadValue::array(list);
    }
    case JsonValue::Type::Object: {
        PayloadMap map;
        for (const JsonValue::Member& m : v.toObject())
            map.insert(m.first, fromPlainJsonAt(m.second));
        return PayloadValue::json(map);
    }
    }
    return {};
}

PayloadValue fromAnyAt(const QVariant& value, int depth)
{
    if (value.metaType() == QMetaType::fromType<PayloadValue>())
        return value.value<PayloadValue>();
    const bool tooDeep = depth > PayloadValue::kMaxNestingDepth;
    switch (value.typeId()) {
    case QMetaType::QVariantMap:
    case QMetaType::QVariantHash: {
        if (tooDeep)
            return {};
        PayloadMap map;
        if (value.typeId() == QMetaType::QVariantMap) {
            const QVariantMap m = value.toMap();
            for (auto it = m.begin(); it != m.end(); ++it)
                map.insert(it.key(), fromAnyAt(it.value(), depth + 1));
        } else {
            const QVariantHash h = value.toHash();
            for (auto it = h.begin(); it != h.end(); ++it)
                map.insert(it.key(), fromAnyAt(it.value(), depth + 1));
        }
        return PayloadValue::json(map);
    }
    case QMetaType::QVariantList:
    case QMetaType::QStringList: {
        if (tooDeep)
            return {};
        PayloadList list;
        for (const QVariant& e : value.toList())
            list.append(fromAnyAt(e, depth + 1));
        return PayloadValue::array(list);
    }
    case QMetaType::QString:
        return PayloadValue::string(value.toString());
    case QMetaType::Nullptr:
    case QMetaType::UnknownType:
        return {};
    case QMetaType::Bool:
        return PayloadValue::boolean(value.toBool());
    case QMetaType::Double:
    case QMetaType::Float:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::Short:
    case QMetaType::UShort:
        return PayloadValue::number(value.toDouble());
    case QMetaType::QJsonValue:
    case QMetaType::QJsonObject:
    case QMetaType::QJsonArray:
    case QMetaType::QJsonDocument: {
        const JsonValue json = value.typeId() == QMetaType::QJsonDocument
            ? (value.toJsonDocument().isObject() ? JsonValue::fromQJsonValue(value.toJsonDocument().object())
                                                 : JsonValue::fromQJsonValue(value.toJsonDocument().array()))
            : JsonValue::fromVariant(value);
        if (tooDeep || jsonDepth(json) + depth - 1 > PayloadValue::kMaxNestingDepth)
            return {};
        return fromPlainJsonAt(json);
    }
    default:
        return PayloadValue::string(value.toString());
    }
}

std::expected<PayloadValue, QString> fromJsonAt(const JsonValue& json, int depth)
{
    if (depth > PayloadValue::kMaxNestingDepth)
        return std::unexpected(QStringLiteral("payload value nested too deeply"));
    if (!json.isObject())
        return std::unexpected(QStringLiteral("payload value is not a JSON object"));
    const JsonValue* type = json.member(QStringLiteral("type"));
    if (!type || !type->isString())
        return std::unexpected(QStringLiteral("payload value has no \"type\" text"));
    const QString t = type->toString();
    const JsonValue* value = json.member(QStringLiteral("value"));
    auto missing = [&t](const char* what) {
        return std::unexpected(QStringLiteral("payload value of type \"%1\" needs %2").arg(t, QLatin1String(what)));
    };
    if (t == QLatin1String("string") || t == QLatin1String("file")) {
        if (!value || !value->isString())
            return missing("a text \"value\"");
        return t == QLatin1String("string") ? PayloadValue::string(value->toString())
                                            : PayloadValue::file(value->toString());
    }
    if (t == QLatin1String("number")) {
        if (!value || !value->isNumber())
            return missing("a number \"value\"");
        return PayloadValue::number(value->toDouble());
    }
    if (t == QLatin1String("boolean")) {
        if (!value || !value->isBool())
            return missing("a boolean \"value\"");
        return PayloadValue::boolean(value->toBool());
    }
    if (t == QLatin1String("json")) {
        if (!value || !value->isObject())
            return missing("an object \"value\"");
        PayloadMap map;
        for (const JsonValue::Member& m : value->toObject()) {
            auto member = fromJsonAt(m.second, depth + 1);
            if (!member)
                return std::unexpected(QStringLiteral("member \"%1\": %2").arg(m.first, member.error()));
            map.insert(m.first, *member);
        }
        return PayloadValue::json(map);
    }
    if (t == QLatin1String("array")) {
        if (!value || !value->isArray())
            return missing("an array \"value\"");
        PayloadList list;
        list.reserve(qsizetype(value->toArray().size()));
        for (const JsonValue& e : value->toArray()) {
            auto element = fromJsonAt(e, depth + 1);
            if (!element)
                return std::unexpected(QStringLiteral("element %1: %2").arg(list.size()).arg(element.error()));
            list.append(*element);
        }
        return PayloadValue::array(list);
    }
    if (t == QLatin1String("blobRef")) {
        if (!value || !value->isString())
            return missing("a text \"value\"");
        const JsonValue* count = json.member(QStringLiteral("byteCount"));
        const bool integral = count && (count->isInteger() || (count->isDouble() && isWholeInt64(count->toDouble())));
        if (!integral)
            return missing("an integer \"byteCount\"");
        return PayloadValue::blobRef(value->toString(), count->toInteger());
    }
    return PayloadValue::null(); // unknown types, "null" included, read as null
}

} // namespace

// ---------------------------------------------------------------- construction and access

PayloadValue PayloadValue::string(const QString& text) { return PayloadValue(Storage(std::in_place_index<0>, text)); }
PayloadValue PayloadValue::number(double value) { return PayloadValue(Storage(std::in_place_index<1>, value)); }
PayloadValue PayloadValue::boolean(bool value) { return PayloadValue(Storage(std::in_place_index<2>, value)); }
namespace {

// The shape of a map or list: one level above its deepest element.
template <typename Elements>
PayloadValue::Shape shapeAbove(const Elements& elements)
{
    PayloadValue::Shape shape;
    std::uint16_t deepest = 0;
    for (const PayloadValue& element : elements) {
        const PayloadValue::Shape inner = element.shape();
        deepest = std::max(deepest, inner.levels);
        shape.nonFiniteNumber = shape.nonFiniteNumber || inner.nonFiniteNumber;
        shape.blobRef = shape.blobRef || inner.blobRef;
    }
    shape.levels = deepest == std::numeric_limits<std::uint16_t>::max() ? deepest : std::uint16_t(deepest + 1);
    return shape;
}

} // namespace

PayloadValue PayloadValue::json(const PayloadMap& map)
{
    return PayloadValue(Storage(std::in_place_index<3>, MapData{map, shapeAbove(map)}));
}

PayloadValue PayloadValue::array(const PayloadList& list)
{
    return PayloadValue(Storage(std::in_place_index<4>, ListData{list, shapeAbove(list)}));
}
PayloadValue PayloadValue::file(const QString& path) { return PayloadValue(Storage(FileData{path})); }
PayloadValue PayloadValue::blobRef(const QString& path, std::int64_t byteCount)
{
    return PayloadValue(Storage(BlobRefData{path, byteCount}));
}

PayloadValue::Type PayloadValue::type() const { return Type(m_value.index()); }

PayloadValue::Shape PayloadValue::shape() const
{
    switch (type()) {
    case Type::Number: return {1, !std::isfinite(std::get<double>(m_value)), false};
    case Type::BlobRef: return {1, false, true};
    case Type::Json: return std::get<MapData>(m_value).shape;
    case Type::Array: return std::get<ListData>(m_value).shape;
    default: return {};
    }
}

QString PayloadValue::text() const
{
    switch (type()) {
    case Type::String: return std::get<QString>(m_value);
    case Type::File: return std::get<FileData>(m_value).path;
    case Type::BlobRef: return std::get<BlobRefData>(m_value).path;
    default: return {};
    }
}

double PayloadValue::numberData() const { return type() == Type::Number ? std::get<double>(m_value) : 0.0; }
bool PayloadValue::booleanData() const { return type() == Type::Boolean && std::get<bool>(m_value); }

const PayloadMap& PayloadValue::jsonData() const
{
    static const PayloadMap empty;
    return type() == Type::Json ? std::get<MapData>(m_value).map : empty;
}

const PayloadList& PayloadValue::arrayData() const
{
    static const PayloadList empty;
    return type() == Type::Array ? std::get<ListData>(m_value).list : empty;
}

PayloadValue::BlobRefData PayloadValue::blobRefData() const
{
    return type() == Type::BlobRef ? std::get<BlobRefData>(m_value) : BlobRefData{};
}

// ---------------------------------------------------------------- conversions

std::optional<QString> PayloadValue::stringValue() const
{
    switch (type()) {
    case Type::String:
    case Type::File:
        return text();
    case Type::Number:
        return doubleDescription(numberData());
    case Type::Boolean:
        return booleanData() ? QStringLiteral("true") : QStringLiteral("false");
    case Type::Json:
    case Type::Array: {
        auto written = writeJson(plainJson(), {.layout = JsonLayout::Compact, .sortKeys = true, .escapeSlashes = false});
        if (!written)
            return std::nullopt;
        return QString::fromUtf8(*written);
    }
    case Type::BlobRef:
    case Type::Null:
        return std::nullopt;
    }
    return std::nullopt;
}

std::optional<double> PayloadValue::doubleValue() const
{
    switch (type()) {
    case Type::Number:
        return numberData();
    case Type::Boolean:
        return booleanData() ? 1.0 : 0.0;
    case Type::String: {
        // The whole text must be one strtod literal in the POSIX locale:
        // no leading white space or NUL, nothing left over at the end.
        const QByteArray bytes = text().toUtf8();
        if (bytes.isEmpty())
            return std::nullopt;
        const unsigned char first = static_cast<unsigned char>(bytes[0]);
        if (first == 0 || first == ' ' || (first >= '\t' && first <= '\r'))
            return std::nullopt;
        if (bytes.contains('\0'))
            return std::nullopt;
        static const locale_t cLocale = newlocale(LC_ALL_MASK, "C", locale_t(0));
        char* end = nullptr;
        const double d = strtod_l(bytes.constData(), &end, cLocale);
        if (end == bytes.constData() || end != bytes.constData() + bytes.size())
            return std::nullopt;
        return d;
    }
    default:
        return std::nullopt;
    }
}

QVariant PayloadValue::anyValue() const
{
    switch (type()) {
    case Type::String:
    case Type::File:
    case Type::BlobRef:
        return text();
    case Type::Number:
        return numberData();
    case Type::Boolean:
        return booleanData();
    case Type::Json:
        return anyDictionary(jsonData());
    case Type::Array:
        return anyArray(arrayData());
    case Type::Null:
        return QVariant::fromValue(nullptr);
    }
    return {};
}

QVariantMap PayloadValue::anyDictionary(const PayloadMap& map)
{
    QVariantMap out;
    for (auto it = map.begin(); it != map.end(); ++it)
        out.insert(it.key(), it.value().anyValue());
    return out;
}

QVariantList PayloadValue::anyArray(const PayloadList& list)
{
    QVariantList out;
    out.reserve(list.size());
    for (const PayloadValue& v : list)
        out.append(v.anyValue());
    return out;
}

JsonValue PayloadValue::plainJson() const
{
    return plainJson(PlainJsonForm{});
}

JsonValue PayloadValue::plainJson(const PlainJsonForm& form) const
{
    switch (type()) {
    case Type::String:
    case Type::File:
        return text();
    case Type::BlobRef:
        return form.blobRefText.value_or(text());
    case Type::Number:
        if (form.nonFiniteAsNull && !std::isfinite(numberData()))
            return {};
        return numberData();
    case Type::Boolean:
        return booleanData();
    case Type::Json: {
        const PayloadMap& map = jsonData();
        JsonValue::Object out;
        out.reserve(size_t(map.size()));
        for (auto it = map.begin(); it != map.end(); ++it)
            out.emplace_back(it.key(), it.value().plainJson(form));
        return out;
    }
    case Type::Array: {
        JsonValue::Array out;
        out.reserve(size_t(arrayData().size()));
        for (const PayloadValue& v : arrayData())
            out.push_back(v.plainJson(form));
        return out;
    }
    case Type::Null:
        return {};
    }
    return {};
}

JsonValue PayloadValue::plainJson(const PayloadMap& map)
{
    JsonValue::Object out;
    out.reserve(size_t(map.size()));
    for (auto it = map.begin(); it != map.end(); ++it)
        out.emplace_back(it.key(), it.value().plainJson());
    return out;
}

PayloadValue PayloadValue::fromAny(const QVariant& value) { return fromAnyAt(value, 1); }

PayloadValue PayloadValue::fromPlainJson(const JsonValue& value)
{
    if (jsonDepth(value) > kMaxNestingDepth)
        return {};
    return fromPlainJsonAt(value);
}

// ---------------------------------------------------------------- parsing JSON text

QString PayloadValue::strippingCodeFences(const QString& text)
{
    static const QString fence = QStringLiteral("```");
    QString s = text.trimmed();
    if (!s.startsWith(fence))
        return s;
    // A line feed that follows a carriage return belongs to one CR LF
    // character, so only a lone line feed ends the fence line.
    qsizetype lineFeed = -1;
    for (qsizetype i = 0; i < s.size(); ++i) {
        if (s[i] == u'\n' && (i == 0 || s[i - 1] != u'\r')) {
            lineFeed = i;
            break;
        }
    }
    s = lineFeed >= 0 ? s.mid(lineFeed + 1) : s.mid(3);
    s = s.trimmed();
    if (s.endsWith(fence)) {
        s.chop(3);
        s = s.trimmed();
    }
    return s;
}

PayloadValue PayloadValue::parsingJSON(const QString& text)
{
    const QString cleaned = strippingCodeFences(text);
    if (cleaned.isEmpty() || (cleaned[0] != u'{' && cleaned[0] != u'['))
        return string(text);
    auto parsed = parseJson(cleaned.toUtf8());
    if (!parsed || !(parsed->isObject() || parsed->isArray()) || jsonDepth(*parsed) > kMaxNestingDepth)
        return string(text);
    return fromPlainJsonAt(*parsed);
}

// ---------------------------------------------------------------- display texts

QString PayloadValue::byteCountText(std::int64_t bytes)
{
    // Decimal units (1 KB = 1000 bytes), KB to GB only. Precision grows with
    // the unit as file browsers show it: "66 KB", "1.5 MB", "1.25 GB"; trailing
    // zeros are dropped. A non-empty blob never reads as "0 KB".
    if (bytes <= 0)
        return QStringLiteral("0 KB");
    const double b = double(bytes);
    auto trimmed = [](double value, int decimals) {
        QString s = QString::number(value, 'f', decimals);
        if (s.contains(u'.')) {
            while (s.endsWith(u'0'))
                s.chop(1);
            if (s.endsWith(u'.'))
                s.chop(1);
        }
        return s;
    };
    const double kb = std::max(1.0, std::round(b / 1e3));
    if (kb < 1000)
        return trimmed(kb, 0) + QStringLiteral(" KB");
    const double mb = std::round(b / 1e5) / 10;
    if (mb < 1000)
        return trimmed(mb, 1) + QStringLiteral(" MB");
    return trimmed(std::round(b / 1e7) / 100, 2) + QStringLiteral(" GB");
}

QString PayloadValue::previewText() const
{
    switch (type()) {
    case Type::String:
        return text();
    case Type::Number:
        return previewNumber(numberData());
    case Type::Boolean:
        return booleanData() ? QStringLiteral("true") : QStringLiteral("false");
    case Type::Json:
        return listingText(jsonData(), [](const QString&, const PayloadValue& value) { return value.previewText(); });
    case Type::Array:
        return listingText(arrayData(), [](const PayloadValue& value) { return value.previewText(); });
    case Type::File:
        return QStringLiteral("file:") + text();
    case Type::BlobRef:
        return u'(' + byteCountText(blobRefData().byteCount) + QStringLiteral(" stored \u2014 expand to load)");
    case Type::Null:
        return QStringLiteral("null");
    }
    return {};
}

QString PayloadValue::logText() const
{
    switch (type()) {
    case Type::String:
        return maskedBearerText(text());
    case Type::Json:
        return listingText(jsonData(), [](const QString&, const PayloadValue& value) { return value.logText(); });
    case Type::Array:
        return listingText(arrayData(), [](const PayloadValue& value) { return value.logText(); });
    default:
        return previewText();
    }
}

QString PayloadValue::listingText(const PayloadMap& map,
                                  const std::function<QString(const QString& key, const PayloadValue& value)>& entry)
{
    QStringList parts;
    parts.reserve(map.size());
    for (auto it = map.begin(); it != map.end(); ++it)
        parts.append(it.key() + QStringLiteral(": ") + entry(it.key(), it.value()));
    return u'{' + parts.join(QStringLiteral(", ")) + u'}';
}

QString PayloadValue::listingText(const PayloadList& list, const std::function<QString(const PayloadValue& value)>& entry)
{
    QStringList parts;
    parts.reserve(list.size());
    for (const PayloadValue& value : list)
        parts.append(entry(value));
    return u'[' + parts.join(QStringLiteral(", ")) + u']';
}

PayloadValue PayloadValue::mappingLeaves(const std::function<PayloadValue(const PayloadValue& leaf)>& leaf) const
{
    switch (type()) {
    case Type::Json: {
        PayloadMap map = jsonData();
        for (auto it = map.begin(); it != map.end(); ++it)
            it.value() = it.value().mappingLeaves(leaf);
        return json(map);
    }
    case Type::Array: {
        PayloadList list = arrayData();
        for (PayloadValue& element : list)
            element = element.mappingLeaves(leaf);
        return array(list);
    }
    default:
        return leaf(*this);
    }
}

QString PayloadValue::maskedBearerText(const QString& text)
{
    static const QStringList marker = {QStringLiteral("Bearer")};
    return maskedTextAfterMarker(text, marker);
}

// ---------------------------------------------------------------- accessors

std::optional<PayloadValue> PayloadValue::applyingAccessor(const QString& name) const
{
    const Type t = type();
    if (name == u"length" || name == u"count") {
        if (t == Type::String)
            return number(double(graphemeCount(text())));
        if (t == Type::Json)
            return number(double(jsonData().size()));
        if (t == Type::Array)
            return number(double(arrayData().size()));
        return std::nullopt;
    }
    if (name == u"isEmpty") {
        switch (t) {
        case Type::String: return boolean(text().isEmpty());
        case Type::Json: return boolean(jsonData().isEmpty());
        case Type::Array: return boolean(arrayData().isEmpty());
        case Type::Null: return boolean(true);
        default: return boolean(false);
        }
    }
    if (name == u"first" || name == u"last") {
        const bool first = name == u"first";
        if (t == Type::String) {
            const QString whole = text();
            const QList<QStringView> chars = graphemeViews(whole);
            if (chars.isEmpty())
                return null();
            return string((first ? chars.first() : chars.last()).toString());
        }
        if (t == Type::Array) {
            if (arrayData().isEmpty())
                return null();
            return first ? arrayData().first() : arrayData().last();
        }
        return std::nullopt;
    }
    if (name == u"keys" || name == u"values") {
        if (t != Type::Json)
            return std::nullopt;
        PayloadList out;
        const bool keys = name == u"keys";
        for (const QString& key : keysInCodePointOrder(jsonData()))
            out.append(keys ? string(key) : jsonData().value(key));
        return array(out);
    }

    // The rest work on the text form.
    static const QStringList textAccessors = {QStringLiteral("uppercase"), QStringLiteral("lowercase"),
                                              QStringLiteral("trimmed"), QStringLiteral("reversed"),
                                              QStringLiteral("lines"), QStringLiteral("words")};
    if (!textAccessors.contains(name))
        return std::nullopt;
    const std::optional<QString> s = stringValue();
    if (!s)
        return std::nullopt;
    if (name == u"uppercase")
        return string(s->toUpper());
    if (name == u"lowercase")
        return string(s->toLower());
    if (name == u"trimmed")
        return string(s->trimmed());
    if (name == u"reversed") {
        const QList<QStringView> chars = graphemeViews(*s);
        QString reversed;
        reversed.reserve(s->size());
        for (auto c = chars.crbegin(); c != chars.crend(); ++c)
            reversed += *c;
        return string(reversed);
    }
    if (name == u"lines") {
        PayloadList out;
        qsizetype start = 0;
        for (qsizetype i = 0; i < s->size(); ++i) {
            const char16_t c = (*s)[i].unicode();
            if ((c >= 0x0A && c <= 0x0D) || c == 0x85 || c == 0x2028 || c == 0x2029) {
                out.append(string(s->mid(start, i - start)));
                start = i + 1;
            }
        }
        out.append(string(s->mid(start)));
        return array(out);
    }
    // words
    PayloadList out;
    for (const QString& w : s->split(u' ', Qt::SkipEmptyParts))
        out.append(string(w));
    return array(out);
}

// ---------------------------------------------------------------- JSON form

JsonValue PayloadValue::toJson() const
{
    static const QString typeKey = QStringLiteral("type"), valueKey = QStringLiteral("value");
    JsonValue::Object o;
    switch (type()) {
    case Type::String:
        o = {{typeKey, QStringLiteral("string")}, {valueKey, text()}};
        break;
    case Type::Number:
        o = {{typeKey, QStringLiteral("number")}, {valueKey, numberData()}};
        break;
    case Type::Boolean:
        o = {{typeKey, QStringLiteral("boolean")}, {valueKey, booleanData()}};
        break;
    case Type::Json: {
        JsonValue::Object members;
        members.reserve(size_t(jsonData().size()));
        for (auto it = jsonData().begin(); it != jsonData().end(); ++it)
            members.emplace_back(it.key(), it.value().toJson());
        o = {{typeKey, QStringLiteral("json")}, {valueKey, std::move(members)}};
        break;
    }
    case Type::Array: {
        JsonValue::Array elements;
        elements.reserve(size_t(arrayData().size()));
        for (const PayloadValue& v : arrayData())
            elements.push_back(v.toJson());
        o = {{typeKey, QStringLiteral("array")}, {valueKey, std::move(elements)}};
        break;
    }
    case Type::File:
        o = {{typeKey, QStringLiteral("file")}, {valueKey, text()}};
        break;
    case Type::BlobRef:
        o = {{typeKey, QStringLiteral("blobRef")},
             {valueKey, text()},
             {QStringLiteral("byteCount"), blobRefData().byteCount}};
        break;
    case Type::Null:
        o = {{typeKey, QStringLiteral("null")}};
        break;
    }
    return o;
}

std::expected<PayloadValue, QString> PayloadValue::fromJson(const JsonValue& json) { return fromJsonAt(json, 1); }

std::expected<PayloadValue, QString> PayloadValue::fromJson(const QJsonValue& json)
{
    return fromJsonAt(JsonValue::fromQJsonValue(json), 1);
}

std::expected<QByteArray, JsonWriteError> PayloadValue::encodedJson() const
{
    // Like a default JSON encoder: compact, "/" escaped. Keys are sorted so
    // the same value always gives the same bytes.
    return writeJson(toJson(), {.layout = JsonLayout::Compact, .sortKeys = true, .escapeSlashes = true});
}

std::optional<PayloadValue> PayloadValue::spilled(const std::optional<PayloadValue>& value, std::int64_t limit,
                                                  const QString& folder, const QString& name)
{
    if (!value || value->type() == Type::BlobRef)
        return value;
    const auto encoded = value->encodedJson();
    if (!encoded || encoded->size() <= limit)
        return value;
    QString safeName = name;
    safeName.replace(u'/', u'_').replace(u':', u'_');
    // "." and ".." would name the folder or its parent rather than a file.
    if (safeName.isEmpty() || safeName == u"." || safeName == u"..")
        return value;
    // Spilled values are run data like any other: folders and files are the
    // owner's alone, whatever the process's umask.
    if (!makePrivateFolder(folder).isEmpty())
        return value;
    const QString path = QFileInfo(QDir(folder).filePath(safeName)).absoluteFilePath();
    // QSaveFile writes a temporary file beside the target and renames it over
    // the target on commit, so no reader ever sees a partly written blob.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return value;
    if (!file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner)
        || file.write(*encoded) != encoded->size() || !file.commit())
        return value;
    return blobRef(path, encoded->size());
}

QString toString(const PayloadValue& value) { return value.previewText(); }

void PrintTo(const PayloadValue& value, std::ostream* os)
{
    const auto encoded = writeJson(value.toJson());
    *os << (encoded ? encoded->toStdString() : value.previewText().toStdString());
}
