#include "model/jsonobject.h"

#include <QTextBoundaryFinder>

#include <algorithm>
#include <optional>

QString spilledBlobMarker()
{
    return QStringLiteral("…[spilled blob — use get_run]");
}

JsonValue jsonObject(const PayloadValue& value)
{
    switch (value.type()) {
    case PayloadValue::Type::String:
    case PayloadValue::Type::File:
        return value.text();
    case PayloadValue::Type::Number:
        return value.numberData();
    case PayloadValue::Type::Boolean:
        return value.booleanData();
    case PayloadValue::Type::Json: {
        const PayloadMap& map = value.jsonData();
        JsonValue::Object out;
        out.reserve(size_t(map.size()));
        for (auto it = map.cbegin(); it != map.cend(); ++it)
            out.emplace_back(it.key(), jsonObject(it.value()));
        return out;
    }
    case PayloadValue::Type::Array: {
        JsonValue::Array out;
        out.reserve(size_t(value.arrayData().size()));
        for (const PayloadValue& element : value.arrayData())
            out.push_back(jsonObject(element));
        return out;
    }
    case PayloadValue::Type::BlobRef:
        return spilledBlobMarker();
    case PayloadValue::Type::Null:
        return {};
    }
    return {};
}

namespace {

bool holdsBlobRef(const PayloadValue& value)
{
    switch (value.type()) {
    case PayloadValue::Type::BlobRef:
        return true;
    case PayloadValue::Type::Json:
        return std::ranges::any_of(value.jsonData(), holdsBlobRef);
    case PayloadValue::Type::Array:
        return std::ranges::any_of(value.arrayData(), holdsBlobRef);
    default:
        return false;
    }
}

// The first `count` grapheme clusters of a text of which only the first
// `available` units are at hand. A boundary depends only on the characters
// before it and the one right after it, so boundaries found well inside the
// window are final; when the count is not reached there, the caller widens
// the window. Without `complete`, the last units may be a cut character
// (up to three replacement characters for a cut UTF-8 sequence).
std::optional<qsizetype> graphemePrefixLength(const QChar* text, qsizetype available, bool complete,
                                              qsizetype count)
{
    if (count <= 0)
        return 0;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text, available);
    qsizetype found = 0;
    qsizetype position = 0;
    while (found < count) {
        const qsizetype next = finder.toNextBoundary();
        if (next < 0)
            break;
        position = next;
        ++found;
    }
    if (complete)
        return position;
    if (found == count && position <= available - 4)
        return position;
    return std::nullopt;
}

QString leadingGraphemes(const QString& text, qsizetype count)
{
    for (qsizetype window = 4 * count + 64;; window *= 2) {
        const bool complete = window >= text.size();
        const qsizetype available = complete ? text.size() : window;
        if (const auto length = graphemePrefixLength(text.constData(), available, complete, count))
            return text.left(*length);
    }
}

// The same for UTF-8 text, decoding no more of it than the cut needs (a run
// result can be many megabytes long, of which some thousand characters stay).
QString leadingGraphemes(const QByteArray& utf8, qsizetype count)
{
    for (qsizetype window = 4 * count + 64;; window *= 2) {
        const bool complete = window >= utf8.size();
        const QString text = QString::fromUtf8(utf8.constData(), complete ? utf8.size() : window);
        if (const auto length = graphemePrefixLength(text.constData(), text.size(), complete, count))
            return text.left(*length);
    }
}

} // namespace

JsonValue cappedJSONValue(const PayloadValue& value, std::int64_t maxBytes)
{
    JsonValue converted = jsonObject(value);
    // Written once, without escaping "/": that is the value's own text form
    // (for maps and lists without spilled blobs), and its size with every
    // "/" escaped is the same text plus one byte per slash, since a slash
    // can only stand inside a JSON string.
    const auto written = writeJson(converted, {.layout = JsonLayout::Compact, .sortKeys = true, .escapeSlashes = false});
    if (!written)
        return converted;
    const std::int64_t size = 2 + written->size() + written->count('/');
    if (size <= maxBytes)
        return converted;

    const qsizetype keep = qsizetype(std::max<std::int64_t>(maxBytes - 32, 0));
    QString cut;
    switch (value.type()) {
    case PayloadValue::Type::Json:
    case PayloadValue::Type::Array:
        if (!holdsBlobRef(value)) {
            cut = leadingGraphemes(*written, keep);
            break;
        }
        // A spilled blob inside: the text form names its file, not the marker.
        cut = leadingGraphemes(value.stringValue().value_or(QString::fromUtf8(*written)), keep);
        break;
    case PayloadValue::Type::BlobRef:
        cut = leadingGraphemes(spilledBlobMarker(), keep);
        break;
    case PayloadValue::Type::Null:
        cut = leadingGraphemes(QStringLiteral("null"), keep);
        break;
    default:
        cut = leadingGraphemes(value.stringValue().value_or(QString()), keep);
        break;
    }
    return cut + QStringLiteral("…[truncated]");
}
