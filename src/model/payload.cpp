#include "model/payload.h"

#include "model/codepointorder.h"

#include <algorithm>
#include <charconv>
#include <ostream>

Payload::Payload(std::initializer_list<std::pair<QString, PayloadValue>> entries)
{
    for (const auto& [key, value] : entries)
        data.insert(key, value);
}

Payload Payload::merging(const Payload& other) const
{
    if (other.data.isEmpty())
        return *this;
    if (data.size() < other.data.size()) {
        // Start from the larger side and set only what the smaller adds.
        Payload result = other;
        for (auto it = data.cbegin(); it != data.cend(); ++it) {
            if (!other.data.contains(it.key()))
                result.data.insert(it.key(), it.value());
        }
        return result;
    }
    Payload result = *this;
    result.data.insert(other.data);
    return result;
}

namespace {

// An optional sign and ASCII digits only, fitting 64 bits ("+1", "-0", "007").
std::optional<std::int64_t> integerLiteral(QStringView piece)
{
    if (piece.isEmpty() || piece.size() > 40)
        return std::nullopt;
    char buffer[48];
    qsizetype n = 0;
    for (QChar c : piece) {
        if (c.unicode() > 0x7F)
            return std::nullopt;
        buffer[n++] = char(c.unicode());
    }
    const char* begin = buffer;
    const char* end = buffer + n;
    bool negative = false;
    if (*begin == '+' || *begin == '-') {
        negative = *begin == '-';
        ++begin;
    }
    if (begin == end)
        return std::nullopt;
    for (const char* p = begin; p != end; ++p)
        if (*p < '0' || *p > '9')
            return std::nullopt;
    // Parse the magnitude as unsigned so "-9223372036854775808" fits.
    std::uint64_t magnitude = 0;
    auto [ptr, ec] = std::from_chars(begin, end, magnitude);
    if (ec != std::errc() || ptr != end)
        return std::nullopt;
    if (negative) {
        if (magnitude > std::uint64_t(INT64_MAX) + 1)
            return std::nullopt;
        return std::int64_t(0 - magnitude);
    }
    if (magnitude > std::uint64_t(INT64_MAX))
        return std::nullopt;
    return std::int64_t(magnitude);
}

QList<QPair<QString, QString>> entriesWhere(const PayloadEntries& data, bool (*keep)(const QString&),
                                           Payload::EntryText text)
{
    QStringList keys;
    for (auto it = data.begin(); it != data.end(); ++it)
        if (keep(it.key()))
            keys.append(it.key());
    std::sort(keys.begin(), keys.end(), lessByCodePoints);
    QList<QPair<QString, QString>> out;
    out.reserve(keys.size());
    for (const QString& key : keys) {
        const PayloadValue& value = *data.lookup(key);
        out.append({key, text ? text(key, value) : value.logText()});
    }
    return out;
}

} // namespace

std::optional<PayloadValue> Payload::valueAtPath(const QString& path) const
{
    // A path of one key (the common case, as in loop conditions) is a lookup.
    if (!path.contains(u'.')) {
        const PayloadValue* value = path.isEmpty() ? nullptr : data.lookup(path);
        return value ? std::optional<PayloadValue>(*value) : std::nullopt;
    }
    const QList<QStringView> pieces = QStringView(path).split(u'.', Qt::SkipEmptyParts);
    if (pieces.isEmpty())
        return std::nullopt;
    auto first = data.constFind(pieces.first().toString());
    if (first == data.constEnd())
        return std::nullopt;
    // Walk by pointer into the payload: no copies until the result.
    const PayloadValue* current = &first.value();
    for (qsizetype i = 1; i < pieces.size(); ++i) {
        const QStringView piece = pieces[i];
        const bool last = i == pieces.size() - 1;
        switch (current->type()) {
        case PayloadValue::Type::Array: {
            if (const auto index = integerLiteral(piece)) {
                const PayloadList& list = current->arrayData();
                if (*index < 0 || *index >= list.size())
                    return std::nullopt;
                current = &list[qsizetype(*index)];
                break;
            }
            if (last)
                return current->applyingAccessor(piece.toString());
            return std::nullopt;
        }
        case PayloadValue::Type::Json: {
            const PayloadMap& map = current->jsonData();
            const auto it = map.constFind(piece.toString());
            if (it != map.constEnd()) {
                current = &it.value();
                break;
            }
            if (last)
                return current->applyingAccessor(piece.toString());
            return std::nullopt;
        }
        default:
            if (last)
                return current->applyingAccessor(piece.toString());
            return std::nullopt;
        }
    }
    return *current;
}

QList<QPair<QString, QString>> Payload::displayEntries(EntryText text) const
{
    return entriesWhere(
        data,
        [](const QString& key) {
            return !key.startsWith(QLatin1String("_timer_")) && !key.startsWith(QLatin1String("_eval."));
        },
        text);
}

QList<QPair<QString, QString>> Payload::evaluationEntries(EntryText text) const
{
    return entriesWhere(data, [](const QString& key) { return key.startsWith(QLatin1String("_eval.")); }, text);
}

QStringList Payload::keyValueLines() const
{
    QStringList lines;
    lines.reserve(data.size());
    for (auto it = data.begin(); it != data.end(); ++it)
        lines.append(it.key() + QStringLiteral(": ") + it.value().logText());
    return lines;
}

void Payload::variableSuggestions(const PayloadValue& value, const QString& prefix, int depth, int maxDepth,
                                  QList<VariableSuggestion>& suggestions, int cap, QSet<QString>& seen)
{
    if (depth > maxDepth)
        return;
    auto offer = [&](const QString& path, const char* label) {
        if (suggestions.size() < cap && !seen.contains(path)) {
            seen.insert(path);
            suggestions.append({path, QString::fromLatin1(label)});
        }
    };
    if (value.type() == PayloadValue::Type::Array && !value.arrayData().isEmpty()) {
        const QString path = prefix + QStringLiteral(".0");
        offer(path, "First item from last run");
        variableSuggestions(value.arrayData().first(), path, depth + 1, maxDepth, suggestions, cap, seen);
    } else if (value.type() == PayloadValue::Type::Json) {
        const PayloadMap& map = value.jsonData();
        QStringList keys = map.keys();
        std::sort(keys.begin(), keys.end(), lessByCodePoints);
        for (const QString& key : keys) {
            const QString path = prefix + u'.' + key;
            offer(path, "Field from last run");
            variableSuggestions(map.value(key), path, depth + 1, maxDepth, suggestions, cap, seen);
        }
    }
}

JsonValue Payload::toJson() const
{
    JsonValue::Object members;
    members.reserve(size_t(data.size()));
    for (auto it = data.begin(); it != data.end(); ++it)
        members.emplace_back(it.key(), it.value().toJson());
    return members;
}

std::expected<Payload, QString> Payload::fromJson(const JsonValue& json)
{
    if (!json.isObject())
        return std::unexpected(QStringLiteral("payload is not a JSON object"));
    Payload payload;
    for (const JsonValue::Member& m : json.toObject()) {
        auto value = PayloadValue::fromJson(m.second);
        if (!value)
            return std::unexpected(QStringLiteral("entry \"%1\": %2").arg(m.first, value.error()));
        payload.data.insert(m.first, *value);
    }
    return payload;
}

std::expected<Payload, QString> Payload::fromJson(const QJsonValue& json)
{
    return fromJson(JsonValue::fromQJsonValue(json));
}

std::expected<QByteArray, JsonWriteError> Payload::encodedJson() const
{
    return writeJson(toJson(), {.layout = JsonLayout::Compact, .sortKeys = true, .escapeSlashes = true});
}

std::expected<Payload, QString> Payload::fromEncodedJson(const QByteArray& text)
{
    auto parsed = parseJson(text);
    if (!parsed)
        return std::unexpected(parsed.error());
    return fromJson(*parsed);
}

void PrintTo(const Payload& payload, std::ostream* os)
{
    *os << payload.keyValueLines().join(QStringLiteral(", ")).toStdString();
}
