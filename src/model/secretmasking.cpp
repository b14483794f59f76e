#include "model/secretmasking.h"

#include "model/graphemes.h"
#include "model/payloadvalue.h"

#include <QRegularExpression>

#include <algorithm>
#include <array>

bool isSecretKeyName(const QString& key)
{
    static const std::array<QLatin1StringView, 8> endings = {
        QLatin1StringView("password"), QLatin1StringView("passwd"), QLatin1StringView("passphrase"),
        QLatin1StringView("secret"), QLatin1StringView("token"), QLatin1StringView("apikey"),
        QLatin1StringView("authorization"), QLatin1StringView("cookie"),
    };
    QString folded = key.toLower();
    folded.remove(u'_');
    folded.remove(u'-');
    for (QLatin1StringView ending : endings) {
        if (folded.endsWith(ending))
            return true;
    }
    return false;
}

namespace {

// Where a credential after a scheme word ends: at white space, or at the
// quote, separator or bracket that closes the value it stands in (a JSON
// text, a listed map), which no encoded credential holds and which stays
// shown.
bool endsCredential(QChar c)
{
    return c.isSpace() || QStringView(u"\"'`,;)]}").contains(c);
}

// Whether a run after a lower-case scheme word is a credential and not the
// next word of a sentence ("a basic summary", "basic English"): encoded
// credentials hold digits, base64's symbols or capitals inside, or are long.
bool looksLikeCredential(QStringView run, qsizetype characters)
{
    if (characters >= 16)
        return true;
    for (qsizetype i = 0; i < run.size(); ++i) {
        const QChar c = run[i];
        if (c.isDigit() || c == u'+' || c == u'/' || c == u'=' || c == u'_' || (i > 0 && c.isUpper()))
            return true;
    }
    return false;
}

// A credential of fewer than 16 characters is hidden whole (its length not
// shown either); a longer one keeps its last 6, enough to tell two apart.
QString maskedCredential(QStringView credential, const QList<qsizetype>& bounds)
{
    const qsizetype characters = bounds.size() - 1;
    if (characters < 16)
        return hiddenSecretText;
    return QString(characters - 6, u'*') + credential.mid(bounds[characters - 6]).toString();
}

// `"key": "value"` and `key=value` in a text, with a secret-looking key; the
// value's text is captured as "quoted" or "bare".
const QRegularExpression& keyedValuePattern()
{
    static const QRegularExpression pattern(
        QStringLiteral(R"re("([A-Za-z0-9_-]+)"\s*:\s*"(?<quoted>(?:[^"\\]|\\.)*)"|(?<![A-Za-z0-9_-])([A-Za-z0-9_-]+)=(?<bare>[^\s&;,"']+))re"));
    return pattern;
}

QString maskedKeyedValues(const QString& text)
{
    if (!text.contains(u'=') && !text.contains(u':'))
        return text;
    QString result;
    qsizetype copied = 0;
    QRegularExpressionMatchIterator matches = keyedValuePattern().globalMatch(text);
    while (matches.hasNext()) {
        const QRegularExpressionMatch match = matches.next();
        const bool quoted = match.capturedStart(QStringLiteral("quoted")) >= 0;
        const QString key = match.captured(quoted ? 1 : 3);
        const QString name = quoted ? QStringLiteral("quoted") : QStringLiteral("bare");
        if (!isSecretKeyName(key) || match.capturedLength(name) == 0)
            continue;
        result += QStringView(text).mid(copied, match.capturedStart(name) - copied);
        result += hiddenSecretText;
        copied = match.capturedEnd(name);
    }
    if (copied == 0)
        return text;
    result += QStringView(text).mid(copied);
    return result;
}

} // namespace

namespace {

// The end of the white space that parts a scheme word from its credential:
// spaces and tabs with at most one line break among them ("Bearer" may end a
// line, its token starting the next). `from` when none follows.
qsizetype schemeGapEnd(const QString& text, qsizetype from)
{
    qsizetype at = from;
    bool lineBroken = false;
    while (at < text.size()) {
        const QChar c = text[at];
        if (c == u' ' || c == u'\t') {
            ++at;
        } else if ((c == u'\n' || c == u'\r') && !lineBroken) {
            lineBroken = true;
            at += (c == u'\r' && at + 1 < text.size() && text[at + 1] == u'\n') ? 2 : 1;
        } else {
            break;
        }
    }
    return at;
}

}  // namespace

QString maskedTextAfterMarker(const QString& text, const QStringList& markers)
{
    QString result;
    qsizetype copied = 0;
    qsizetype from = 0;
    for (;;) {
        // The earliest scheme word that starts a word and is followed by white space.
        qsizetype at = -1;
        qsizetype runStart = 0;
        for (const QString& marker : markers) {
            for (qsizetype found = text.indexOf(marker, from, Qt::CaseInsensitive); found >= 0;
                 found = text.indexOf(marker, found + 1, Qt::CaseInsensitive)) {
                if (found > 0 && text[found - 1].isLetterOrNumber())
                    continue;
                const qsizetype wordEnd = found + marker.size();
                const qsizetype gapEnd = schemeGapEnd(text, wordEnd);
                if (gapEnd == wordEnd)
                    continue;
                if (at < 0 || found < at) {
                    at = found;
                    runStart = gapEnd;
                }
                break;
            }
        }
        if (at < 0)
            break;
        qsizetype runEnd = runStart;
        while (runEnd < text.size() && !endsCredential(text[runEnd]))
            ++runEnd;
        const QStringView run = QStringView(text).mid(runStart, runEnd - runStart);
        const QList<qsizetype> bounds = graphemeBoundaries(run);
        // A scheme word written as in a header ("Bearer", "BEARER") is
        // followed by a credential whatever its letters; the lower-case word
        // is more likely prose, and only a token-shaped run counts.
        const bool headerForm = text[at].isUpper();
        if (!run.isEmpty() && (headerForm || looksLikeCredential(run, bounds.size() - 1))) {
            result += QStringView(text).mid(copied, runStart - copied);
            result += maskedCredential(run, bounds);
            copied = runEnd;
        }
        from = std::max(runEnd, at + 1);
    }
    if (copied == 0)
        return text;
    result += QStringView(text).mid(copied);
    return result;
}

QString maskedCredentialText(const QString& text)
{
    static const QStringList markers = {QStringLiteral("Bearer"), QStringLiteral("Basic")};
    return maskedKeyedValues(maskedTextAfterMarker(text, markers));
}

QString maskedLogText(const PayloadValue& value)
{
    switch (value.type()) {
    case PayloadValue::Type::String:
        return maskedCredentialText(value.text());
    case PayloadValue::Type::Json:
        return PayloadValue::listingText(value.jsonData(), maskedEntryText);
    case PayloadValue::Type::Array:
        return PayloadValue::listingText(value.arrayData(), maskedLogText);
    default:
        return value.previewText();
    }
}

QString maskedEntryText(const QString& key, const PayloadValue& value)
{
    return isSecretKeyName(key) ? hiddenSecretText : maskedLogText(value);
}
