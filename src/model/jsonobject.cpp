#include "model/jsonobject.h"

#include "model/graphemes.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>
#include <vector>

QString spilledBlobMarker()
{
    return QStringLiteral("…[spilled blob — use get_run]");
}

JsonValue jsonObject(const PayloadValue& value)
{
    return value.plainJson({.blobRefText = spilledBlobMarker()});
}

namespace {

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
    const QList<qsizetype> boundaries = graphemeBoundaries(QStringView(text, available));
    const qsizetype found = std::min(count, boundaries.size() - 1);
    const qsizetype position = boundaries[found];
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

// The compact JSON text of jsonObject(value) (members sorted, "/" not
// escaped), written only as far as a caller needs it: a capped value keeps a
// few thousand characters of a result that can be many megabytes long.
class LeadingJsonText {
public:
    explicit LeadingJsonText(const PayloadValue& value) : m_value(value) {}

    // At least the first `bytes` bytes of the text, or all of it.
    const QByteArray& atLeast(qsizetype bytes)
    {
        if (!m_complete && m_text.size() < bytes) {
            m_text.clear();
            m_text.reserve(std::min<qsizetype>(bytes, qsizetype(1) << 20) + 256);
            m_limit = bytes;
            m_complete = write(m_value);
        }
        return m_text;
    }
    // Whether the text returned last is the whole text.
    bool complete() const { return m_complete; }

private:
    bool full() const { return m_text.size() >= m_limit; }

    // False once the limit is reached, with the text written so far.
    bool write(const PayloadValue& value)
    {
        switch (value.type()) {
        case PayloadValue::Type::String:
        case PayloadValue::Type::File:
            writeString(value.text());
            break;
        case PayloadValue::Type::Number:
            m_text += jsonNumberText(value.numberData());
            break;
        case PayloadValue::Type::Boolean:
            m_text += value.booleanData() ? "true" : "false";
            break;
        case PayloadValue::Type::Json:
            return writeObject(value.jsonData());
        case PayloadValue::Type::Array: {
            const PayloadList& list = value.arrayData();
            if (list.isEmpty()) {
                m_text += "[]";
                break;
            }
            m_text += '[';
            for (qsizetype i = 0; i < list.size(); ++i) {
                if (i > 0)
                    m_text += ',';
                if (!write(list[i]))
                    return false;
            }
            m_text += ']';
            break;
        }
        case PayloadValue::Type::BlobRef:
            writeString(spilledBlobMarker());
            break;
        case PayloadValue::Type::Null:
            m_text += "null";
            break;
        }
        return !full();
    }

    bool writeObject(const PayloadMap& map)
    {
        if (map.isEmpty()) {
            m_text += "{}";
            return !full();
        }
        std::vector<QString> keys;
        std::vector<const PayloadValue*> values;
        keys.reserve(size_t(map.size()));
        values.reserve(size_t(map.size()));
        for (auto it = map.cbegin(); it != map.cend(); ++it) {
            keys.push_back(it.key());
            values.push_back(&it.value());
        }
        m_text += '{';
        bool first = true;
        for (const std::size_t i : jsonKeyOrder(keys)) {
            if (!first)
                m_text += ',';
            first = false;
            writeString(keys[i]);
            m_text += ':';
            if (!write(*values[i]))
                return false;
        }
        m_text += '}';
        return !full();
    }

    // A long text is written a piece at a time (never between the two halves
    // of a surrogate pair), so only what the limit needs is converted.
    void writeString(const QString& text)
    {
        constexpr qsizetype kPiece = 4096;
        if (text.size() <= kPiece) {
            appendJsonString(m_text, text, false);
            return;
        }
        QByteArray piece;
        qsizetype position = 0;
        m_text += '"';
        while (position < text.size() && !full()) {
            qsizetype end = std::min(position + kPiece, text.size());
            if (end < text.size() && text[end - 1].isHighSurrogate())
                --end;
            piece.clear();
            appendJsonString(piece, QStringView(text).sliced(position, end - position), false);
            m_text.append(piece.constData() + 1, piece.size() - 2);
            position = end;
        }
        if (position == text.size())
            m_text += '"';
    }

    const PayloadValue& m_value;
    QByteArray m_text;
    qsizetype m_limit = 0;
    bool m_complete = false;
};

// The first `count` grapheme clusters of the JSON text, writing and decoding
// no more of it than the cut needs.
QString leadingGraphemes(LeadingJsonText& json, qsizetype count)
{
    for (qsizetype window = 4 * count + 64;; window *= 2) {
        const QByteArray& utf8 = json.atLeast(window);
        const bool complete = json.complete() && window >= utf8.size();
        const QString text = QString::fromUtf8(utf8.constData(), complete ? utf8.size() : window);
        if (const auto length = graphemePrefixLength(text.constData(), text.size(), complete, count))
            return text.left(*length);
    }
}

} // namespace

JsonValue cappedJSONValue(const PayloadValue& value, std::int64_t maxBytes)
{
    // A number JSON cannot hold, or nesting deeper than the writer takes
    // (the value itself at depth 0), makes no JSON text at all. The shape is
    // recorded as the value was built, so nothing here reads the whole value.
    const PayloadValue::Shape shape = value.shape();
    if (shape.nonFiniteNumber || shape.levels - 1 > kJsonMaxDepth)
        return jsonObject(value);
    // The size counted with every "/" escaped is the text as written here
    // (unescaped) plus one byte per slash, since a slash can only stand
    // inside a JSON string. Writing stops as soon as the text is known to be
    // too long, or holds what the cut below first looks at.
    const qsizetype keep = qsizetype(std::max<std::int64_t>(maxBytes - 32, 0));
    LeadingJsonText json(value);
    const std::int64_t enough = std::max<std::int64_t>(maxBytes, 4 * std::int64_t(keep) + 64) + 1;
    const QByteArray& leading = json.atLeast(qsizetype(std::min<std::int64_t>(enough, std::numeric_limits<qsizetype>::max())));
    if (json.complete() && 2 + leading.size() + leading.count('/') <= maxBytes)
        return jsonObject(value);

    QString cut;
    switch (value.type()) {
    case PayloadValue::Type::Json:
    case PayloadValue::Type::Array:
        if (!shape.blobRef) {
            // For maps and lists without spilled blobs this is the value's
            // own text form.
            cut = leadingGraphemes(json, keep);
            break;
        }
        // A spilled blob inside: the text form names its file, not the marker.
        cut = leadingGraphemes(value.stringValue().value_or(QString::fromUtf8(json.atLeast(std::numeric_limits<qsizetype>::max()))), keep);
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
