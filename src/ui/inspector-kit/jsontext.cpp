#include "ui/inspector-kit/jsontext.h"

#include <QJsonDocument>
#include <QJsonParseError>
#include <QRegularExpression>

std::optional<QString> validateJSON(const QString& text)
{
    if (text.trimmed().isEmpty())
        return std::nullopt;
    // QString::toUtf8 would quietly replace a lone surrogate; the check
    // says the text cannot be encoded instead.
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c.isHighSurrogate()) {
            if (i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
                ++i;
                continue;
            }
            return QStringLiteral("Invalid text encoding");
        }
        if (c.isLowSurrogate())
            return QStringLiteral("Invalid text encoding");
    }
    const QByteArray bytes = text.toUtf8();
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
    if (error.error == QJsonParseError::NoError) {
        if (document.isObject() || document.isArray())
            return std::nullopt;
        return QStringLiteral("Invalid JSON");
    }
    // The parser's offset counts UTF-8 bytes and lies just past the
    // character it stumbled on; the message names that character by the
    // lines and characters of the text the user sees.
    const qsizetype offset = std::clamp<qsizetype>(error.offset, 0, bytes.size());
    const QByteArray before = bytes.left(offset);
    const qsizetype lineStart = before.lastIndexOf('\n') + 1;
    const int line = int(before.count('\n')) + 1;
    const int column = std::max(1, int(QString::fromUtf8(before.mid(lineStart)).size()));
    return QStringLiteral("Invalid JSON around line %1, column %2.").arg(line).arg(column);
}

namespace {

struct Rule {
    QRegularExpression pattern;
    JSONColourRole role;
};

const QList<Rule>& rules()
{
    static const QList<Rule> compiled = [] {
        const auto options = QRegularExpression::UseUnicodePropertiesOption;
        QList<Rule> list{
            {QRegularExpression(QStringLiteral(R"("[^"\\]*(\\.[^"\\]*)*")"), options), JSONColourRole::String},
            {QRegularExpression(QStringLiteral(R"("[^"\\]*(\\.[^"\\]*)*"\s*:)"), options), JSONColourRole::Key},
            // "$" is the end of the whole text: no multi-line option.
            {QRegularExpression(QStringLiteral(R"((?<=[\s,:\[{])-?\d+(\.\d+)?([eE][+-]?\d+)?(?=[\s,\]},]|$))"), options),
             JSONColourRole::Number},
            {QRegularExpression(QStringLiteral(R"(\b(true|false|null)\b)"), options), JSONColourRole::Literal},
            {QRegularExpression(QStringLiteral(R"([{}\[\]])"), options), JSONColourRole::Bracket},
        };
        for (Rule& rule : list)
            rule.pattern.optimize();
        return list;
    }();
    return compiled;
}

}  // namespace

QList<JSONColourRange> jsonColourRanges(const QString& text)
{
    QList<JSONColourRange> ranges;
    for (const Rule& rule : rules()) {
        if (!rule.pattern.isValid())
            continue;
        QRegularExpressionMatchIterator it = rule.pattern.globalMatch(text);
        while (it.hasNext()) {
            const QRegularExpressionMatch match = it.next();
            if (match.capturedLength() > 0)
                ranges.append({match.capturedStart(), match.capturedLength(), rule.role});
        }
    }
    return ranges;
}
