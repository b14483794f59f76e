// Configuration texts with placeholders come from flow files and outside
// assistants, and the payloads they read come from files, models and web
// requests, so both sides of template resolution take outside bytes.
//
// Input: payload JSON, a zero byte, then the template text (without a zero
// byte the whole input is both). Checks, besides never crashing:
// - the result is the template with each complete "{{...}}" (found by a plain
//   left-to-right scan here) replaced by its value, and nothing else changed:
//   texts without placeholders and unterminated braces come back as they were,
//   and replacement texts are never scanned again;
// - every value in the payload is found again by its dotted path.
#include "model/payload.h"
#include "model/templateresolver.h"

#include <cstddef>
#include <cstdint>

namespace {

QString expectedReplacement(const Payload& payload, QStringView inner)
{
    const QString path = trimmedPlaceholderPath(inner);
    if (path == u"payload")
        return payload.jsonText();
    const std::optional<PayloadValue> value = payload.valueAtPath(path);
    return value ? value->stringValue().value_or(QString()) : QString();
}

// "{{", at least one character other than "}", then "}}"; leftmost first,
// matches never overlap.
QString expectedResolution(const QString& text, const Payload& payload)
{
    QString out;
    qsizetype i = 0;
    while (i < text.size()) {
        if (text[i] == u'{' && i + 1 < text.size() && text[i + 1] == u'{') {
            const qsizetype close = text.indexOf(u'}', i + 2);
            if (close > i + 2 && close + 1 < text.size() && text[close + 1] == u'}') {
                out += expectedReplacement(payload, QStringView(text).mid(i + 2, close - i - 2));
                i = close + 2;
                continue;
            }
        }
        out += text[i];
        ++i;
    }
    return out;
}

bool isPathPiece(const QString& key)
{
    return !key.isEmpty() && !key.contains(u'.');
}

// Walks the value below `path` and checks each member and item is found by
// its path; `budget` bounds the work on large inputs.
void checkPathsBelow(const Payload& payload, const QString& path, const PayloadValue& value, int& budget)
{
    if (--budget < 0)
        return;
    const std::optional<PayloadValue> found = payload.valueAtPath(path);
    if (!found || !(*found == value))
        __builtin_trap();
    if (value.type() == PayloadValue::Type::Json) {
        const PayloadMap& map = value.jsonData();
        for (auto it = map.cbegin(); it != map.cend() && budget > 0; ++it)
            if (isPathPiece(it.key()))
                checkPathsBelow(payload, path + u'.' + it.key(), it.value(), budget);
    } else if (value.type() == PayloadValue::Type::Array) {
        const PayloadList& list = value.arrayData();
        for (qsizetype i = 0; i < list.size() && budget > 0; ++i)
            checkPathsBelow(payload, path + u'.' + QString::number(i), list[i], budget);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    const qsizetype split = bytes.indexOf('\0');
    const QString payloadText = QString::fromUtf8(split < 0 ? bytes : bytes.left(split));
    const QString templateText = split < 0 ? payloadText : QString::fromUtf8(bytes.mid(split + 1));

    const PayloadValue parsed = PayloadValue::parsingJSON(payloadText);
    const Payload payload = parsed.type() == PayloadValue::Type::Json ? Payload(parsed.jsonData())
                                                                      : Payload{{QStringLiteral("value"), parsed}};

    if (resolveTemplate(templateText, payload) != expectedResolution(templateText, payload))
        __builtin_trap();
    (void)payload.valueAtPath(templateText);

    int budget = 256;
    for (auto it = payload.data.cbegin(); it != payload.data.cend() && budget > 0; ++it)
        if (isPathPiece(it.key()))
            checkPathsBelow(payload, it.key(), it.value(), budget);
    return 0;
}
