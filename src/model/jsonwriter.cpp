#include "model/jsonwriter.h"

#include "model/numericorder.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>

#include <algorithm>
#include <charconv>
#include <cmath>

// ---------------------------------------------------------------- JsonValue

QString wellFormedText(const QString& text)
{
    if (QStringView(text).isValidUtf16())
        return text;
    QString out = text;
    for (qsizetype i = 0; i < out.size(); ++i) {
        const char16_t unit = out[i].unicode();
        if (QChar::isHighSurrogate(unit) && i + 1 < out.size() && QChar::isLowSurrogate(out[i + 1].unicode()))
            ++i;
        else if (QChar::isSurrogate(unit))
            out[i] = QChar::ReplacementCharacter;
    }
    return out;
}

std::int64_t JsonValue::toInteger() const
{
    if (isInteger())
        return std::get<std::int64_t>(m_value);
    if (isDouble()) {
        const double d = std::get<double>(m_value);
        if (std::isfinite(d) && d >= -0x1p63 && d < 0x1p63)
            return std::int64_t(d);
    }
    return 0;
}

double JsonValue::toDouble() const
{
    if (isDouble())
        return std::get<double>(m_value);
    if (isInteger())
        return double(std::get<std::int64_t>(m_value));
    return 0;
}

const JsonValue::Array& JsonValue::toArray() const
{
    static const Array empty;
    return isArray() ? std::get<Array>(m_value) : empty;
}

const JsonValue::Object& JsonValue::toObject() const
{
    static const Object empty;
    return isObject() ? std::get<Object>(m_value) : empty;
}

const JsonValue* JsonValue::member(const QString& key) const
{
    if (!isObject())
        return nullptr;
    for (const Member& m : std::get<Object>(m_value))
        if (m.first == key)
            return &m.second;
    return nullptr;
}

void JsonValue::insert(const QString& key, JsonValue value)
{
    if (!isObject())
        m_value = Object{};
    std::get<Object>(m_value).emplace_back(key, std::move(value));
}

JsonValue JsonValue::fromQJsonValue(const QJsonValue& value)
{
    switch (value.type()) {
    case QJsonValue::Null:
    case QJsonValue::Undefined:
        return {};
    case QJsonValue::Bool:
        return value.toBool();
    case QJsonValue::Double: {
        // QJsonValue keeps integers that fit 64 bits as integers internally;
        // toVariant() tells them apart, toDouble() would lose digits above 2^53.
        const QVariant v = value.toVariant();
        if (v.typeId() == QMetaType::LongLong || v.typeId() == QMetaType::Int)
            return std::int64_t(v.toLongLong());
        return value.toDouble();
    }
    case QJsonValue::String:
        return wellFormedText(value.toString());
    case QJsonValue::Array: {
        const QJsonArray a = value.toArray();
        Array out;
        out.reserve(a.size());
        for (const QJsonValue& e : a)
            out.push_back(fromQJsonValue(e));
        return out;
    }
    case QJsonValue::Object: {
        const QJsonObject o = value.toObject();
        Object out;
        out.reserve(o.size());
        for (auto it = o.begin(); it != o.end(); ++it)
            out.emplace_back(wellFormedText(it.key()), fromQJsonValue(it.value()));
        return out;
    }
    }
    return {};
}

JsonValue JsonValue::fromVariant(const QVariant& value)
{
    if (!value.isValid())
        return {};
    switch (value.typeId()) {
    case QMetaType::Nullptr:
        return {};
    case QMetaType::Bool:
        return value.toBool();
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::Short:
    case QMetaType::Char:
    case QMetaType::SChar:
    case QMetaType::Long:
        return std::int64_t(value.toLongLong());
    case QMetaType::UInt:
    case QMetaType::UShort:
    case QMetaType::UChar:
    case QMetaType::ULong:
    case QMetaType::ULongLong: {
        const qulonglong u = value.toULongLong();
        if (u > qulonglong(INT64_MAX))
            return double(u);
        return std::int64_t(u);
    }
    case QMetaType::Double:
    case QMetaType::Float:
        return value.toDouble();
    case QMetaType::QString:
        return value.toString();
    case QMetaType::QVariantMap: {
        const QVariantMap m = value.toMap();
        Object out;
        out.reserve(m.size());
        for (auto it = m.begin(); it != m.end(); ++it)
            out.emplace_back(it.key(), fromVariant(it.value()));
        return out;
    }
    case QMetaType::QVariantHash: {
        const QVariantHash h = value.toHash();
        Object out;
        out.reserve(h.size());
        for (auto it = h.begin(); it != h.end(); ++it)
            out.emplace_back(it.key(), fromVariant(it.value()));
        return out;
    }
    case QMetaType::QVariantList:
    case QMetaType::QStringList: {
        const QVariantList l = value.toList();
        Array out;
        out.reserve(l.size());
        for (const QVariant& e : l)
            out.push_back(fromVariant(e));
        return out;
    }
    case QMetaType::QJsonValue:
        return fromQJsonValue(value.toJsonValue());
    case QMetaType::QJsonObject:
        return fromQJsonValue(value.toJsonObject());
    case QMetaType::QJsonArray:
        return fromQJsonValue(value.toJsonArray());
    default:
        return value.toString();
    }
}

QVariant JsonValue::toVariant() const
{
    switch (type()) {
    case Type::Null:
        return QVariant::fromValue(nullptr);
    case Type::Bool:
        return toBool();
    case Type::Integer:
        return qlonglong(toInteger());
    case Type::Double:
        return toDouble();
    case Type::String:
        return toString();
    case Type::Array: {
        QVariantList out;
        out.reserve(qsizetype(toArray().size()));
        for (const JsonValue& e : toArray())
            out.append(e.toVariant());
        return out;
    }
    case Type::Object: {
        QVariantMap out;
        for (const Member& m : toObject())
            out.insert(m.first, m.second.toVariant());
        return out;
    }
    }
    return {};
}

// ---------------------------------------------------------------- key order

namespace {

struct SortKey {
    QString folded;
    const JsonValue::Member* member;
};

bool sortKeyLess(const SortKey& x, const SortKey& y)
{
    const int c = numericStringCompare(x.folded, y.folded);
    if (c != 0)
        return c < 0;
    // Keys equal but for case or leading zeros: plain order keeps it total.
    return x.member->first < y.member->first;
}

} // namespace

bool jsonKeyLess(const QString& a, const QString& b)
{
    const int c = numericStringCompare(a.toCaseFolded(), b.toCaseFolded());
    return c != 0 ? c < 0 : a < b;
}

std::vector<std::size_t> jsonKeyOrder(const std::vector<QString>& keys)
{
    std::vector<QString> folded;
    folded.reserve(keys.size());
    for (const QString& key : keys)
        folded.push_back(key.toCaseFolded());
    std::vector<std::size_t> order(keys.size());
    for (std::size_t i = 0; i < order.size(); ++i)
        order[i] = i;
    std::sort(order.begin(), order.end(), [&](std::size_t x, std::size_t y) {
        const int c = numericStringCompare(folded[x], folded[y]);
        return c != 0 ? c < 0 : keys[x] < keys[y];
    });
    return order;
}

// ---------------------------------------------------------------- writing

QByteArray jsonNumberText(double value)
{
    // Whole numbers that fit 64 bits print as integers: 3, not 3 or 3e0.
    if (value == std::trunc(value) && value >= -0x1p63 && value < 0x1p63)
        return QByteArray::number(qlonglong(value));
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    return QByteArray(buffer, int(result.ptr - buffer));
}

QString jsonWriteErrorText(JsonWriteError error)
{
    switch (error) {
    case JsonWriteError::NonFiniteNumber:
        return QStringLiteral("a number that is not finite has no JSON form");
    case JsonWriteError::TooDeep:
        return QStringLiteral("the value is nested too deeply to be written as JSON");
    }
    return {};
}

void appendJsonString(QByteArray& out, QStringView s, bool escapeSlashes)
{
    static const char hex[] = "0123456789abcdef";
    const QByteArray utf8 = s.toUtf8();
    const char* data = utf8.constData();
    const qsizetype n = utf8.size();
    out += '"';
    qsizetype run = 0; // start of the bytes not yet copied
    for (qsizetype i = 0; i < n; ++i) {
        const auto c = static_cast<unsigned char>(data[i]);
        const char* escape = nullptr;
        switch (c) {
        case '"': escape = "\\\""; break;
        case '\\': escape = "\\\\"; break;
        case '\b': escape = "\\b"; break;
        case '\f': escape = "\\f"; break;
        case '\n': escape = "\\n"; break;
        case '\r': escape = "\\r"; break;
        case '\t': escape = "\\t"; break;
        case '/':
            if (escapeSlashes)
                escape = "\\/";
            break;
        default:
            break;
        }
        if (!escape && c >= 0x20)
            continue;
        out.append(data + run, i - run);
        run = i + 1;
        if (escape) {
            out += escape;
        } else {
            const char u[] = {'\\', 'u', '0', '0', hex[c >> 4], hex[c & 0xF]};
            out.append(u, 6);
        }
    }
    out.append(data + run, n - run);
    out += '"';
}

namespace {

class Writer {
public:
    Writer(const JsonWriteOptions& options) : m_options(options) {}

    std::expected<void, JsonWriteError> write(const JsonValue& v, int depth)
    {
        if (depth > kJsonMaxDepth)
            return std::unexpected(JsonWriteError::TooDeep);
        switch (v.type()) {
        case JsonValue::Type::Null:
            out += "null";
            return {};
        case JsonValue::Type::Bool:
            out += v.toBool() ? "true" : "false";
            return {};
        case JsonValue::Type::Integer:
            out += QByteArray::number(qlonglong(v.toInteger()));
            return {};
        case JsonValue::Type::Double: {
            const double d = v.toDouble();
            if (!std::isfinite(d))
                return std::unexpected(JsonWriteError::NonFiniteNumber);
            out += jsonNumberText(d);
            return {};
        }
        case JsonValue::Type::String:
            writeString(v.toString());
            return {};
        case JsonValue::Type::Array:
            return writeArray(v.toArray(), depth);
        case JsonValue::Type::Object:
            return writeObject(v.toObject(), depth);
        }
        return {};
    }

    QByteArray out;

private:
    bool pretty() const { return m_options.layout == JsonLayout::Pretty; }

    void newline(int depth)
    {
        if (!pretty())
            return;
        out += '\n';
        out.append(qsizetype(depth) * 2, ' ');
    }

    std::expected<void, JsonWriteError> writeArray(const JsonValue::Array& a, int depth)
    {
        if (a.empty()) {
            out += "[]";
            return {};
        }
        out += '[';
        bool first = true;
        for (const JsonValue& e : a) {
            if (!first)
                out += ',';
            first = false;
            newline(depth + 1);
            if (auto r = write(e, depth + 1); !r)
                return r;
        }
        newline(depth);
        out += ']';
        return {};
    }

    std::expected<void, JsonWriteError> writeMember(const JsonValue::Member& m, int depth, bool first)
    {
        if (!first)
            out += ',';
        newline(depth + 1);
        writeString(m.first);
        out += pretty() ? " : " : ":";
        return write(m.second, depth + 1);
    }

    std::expected<void, JsonWriteError> writeObject(const JsonValue::Object& o, int depth)
    {
        if (o.empty()) {
            out += "{}";
            return {};
        }
        out += '{';
        if (m_options.sortKeys && o.size() > 1) {
            std::vector<SortKey> keys;
            keys.reserve(o.size());
            for (const JsonValue::Member& m : o)
                keys.push_back({m.first.toCaseFolded(), &m});
            std::sort(keys.begin(), keys.end(), sortKeyLess);
            bool first = true;
            for (const SortKey& k : keys) {
                if (auto r = writeMember(*k.member, depth, first); !r)
                    return r;
                first = false;
            }
        } else {
            bool first = true;
            for (const JsonValue::Member& m : o) {
                if (auto r = writeMember(m, depth, first); !r)
                    return r;
                first = false;
            }
        }
        newline(depth);
        out += '}';
        return {};
    }

    void writeString(const QString& s) { appendJsonString(out, s, m_options.escapeSlashes); }

    const JsonWriteOptions& m_options;
};

} // namespace

std::expected<QByteArray, JsonWriteError> writeJson(const JsonValue& value, const JsonWriteOptions& options)
{
    Writer writer(options);
    if (auto r = writer.write(value, 0); !r)
        return std::unexpected(r.error());
    return std::move(writer.out);
}

// ---------------------------------------------------------------- parsing

std::expected<JsonValue, QString> parseJson(const QByteArray& text)
{
    // Qt's document parser wants an object or array at the top; a lone scalar
    // is read by wrapping it in a one-element array.
    qsizetype i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t' || text[i] == '\n' || text[i] == '\r'))
        ++i;
    const bool container = i < text.size() && (text[i] == '{' || text[i] == '[');
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(container ? text : "[" + text + "]", &error);
    if (error.error != QJsonParseError::NoError) {
        const int offset = container ? error.offset : std::max(0, error.offset - 1);
        return std::unexpected(QStringLiteral("%1 at offset %2").arg(error.errorString()).arg(offset));
    }
    if (doc.isObject())
        return JsonValue::fromQJsonValue(doc.object());
    const QJsonArray array = doc.array();
    if (container)
        return JsonValue::fromQJsonValue(array);
    if (array.size() != 1)
        return std::unexpected(QStringLiteral("expected one JSON value"));
    return JsonValue::fromQJsonValue(array.first());
}
