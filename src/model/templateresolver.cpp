#include "model/templateresolver.h"

#include <optional>

const QRegularExpression& placeholderRegularExpression()
{
    static const QRegularExpression expression(QStringLiteral("\\{\\{([^}]+)\\}\\}"));
    return expression;
}

QString trimmedPlaceholderPath(QStringView inner)
{
    auto isBlank = [](QChar c) { return c == u'\t' || c.category() == QChar::Separator_Space; };
    qsizetype begin = 0, end = inner.size();
    while (begin < end && isBlank(inner[begin]))
        ++begin;
    while (end > begin && isBlank(inner[end - 1]))
        --end;
    return inner.mid(begin, end - begin).toString();
}

QString replacePlaceholders(const QString& text, const QRegularExpression& expression,
                            const std::function<QString(QStringView inner)>& replacement)
{
    if (!expression.isValid() || !text.contains(QLatin1String("{{")))
        return text;
    // Matches never overlap, so building the result front to back gives the
    // same text as replacing from the last match to the first.
    QString out;
    qsizetype copied = 0;
    QRegularExpressionMatchIterator it = expression.globalMatch(text);
    while (it.hasNext()) {
        const QRegularExpressionMatch match = it.next();
        out += QStringView(text).mid(copied, match.capturedStart(0) - copied);
        out += replacement(match.capturedView(1));
        copied = match.capturedEnd(0);
    }
    if (copied == 0)
        return text;
    out += QStringView(text).mid(copied);
    return out;
}

QString resolveTemplate(const QString& templateText, const Payload& payload)
{
    std::optional<QString> wholePayload; // written once, however often it appears
    return replacePlaceholders(templateText, placeholderRegularExpression(), [&](QStringView inner) {
        const QString path = trimmedPlaceholderPath(inner);
        if (path == u"payload") {
            if (!wholePayload)
                wholePayload = payload.jsonText();
            return *wholePayload;
        }
        const std::optional<PayloadValue> value = payload.valueAtPath(path);
        if (!value)
            return QString();
        return value->stringValue().value_or(QString());
    });
}

QString trimmedSpacesAndTabs(QStringView text)
{
    qsizetype start = 0;
    qsizetype end = text.size();
    while (start < end && (text[start] == u' ' || text[start] == u'\t'))
        ++start;
    while (end > start && (text[end - 1] == u' ' || text[end - 1] == u'\t'))
        --end;
    return text.mid(start, end - start).toString();
}

QString textAtPath(const Payload& payload, const QString& path)
{
    const std::optional<PayloadValue> value = payload.valueAtPath(path);
    if (!value)
        return {};
    return value->stringValue().value_or(QString());
}

QString renderPayloadPlaceholders(const QString& text, const Payload& payload)
{
    if (!text.contains(QLatin1String("{{")))
        return text;
    return replacePlaceholders(text, placeholderRegularExpression(), [&payload](QStringView inner) {
        return textAtPath(payload, trimmedPlaceholderPath(inner));
    });
}
