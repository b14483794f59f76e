// Page text extraction reads whatever a web server sends. The fast scans must
// give exactly what the fourteen replacement steps give when each runs as the
// regular expression or literal search it is defined as: that slow reading is
// kept here as the reference, and every input is read both ways.
#include "agent/webfetchtool.h"

#include <QRegularExpression>

#include <cstddef>
#include <cstdint>

namespace {

QString replaced(QString text, const char* pattern, const QString& with)
{
    const QRegularExpression expression(QString::fromUtf8(pattern), QRegularExpression::UseUnicodePropertiesOption);
    return text.replace(expression, with);
}

QString referenceDecode(QString text)
{
    const std::pair<const char*, QString> named[] = {
        { "&amp;", "&" }, { "&lt;", "<" }, { "&gt;", ">" }, { "&quot;", "\"" }, { "&#x27;", "'" }, { "&#39;", "'" },
        { "&nbsp;", " " }, { "&mdash;", QStringLiteral("\u2014") }, { "&ndash;", QStringLiteral("\u2013") },
        { "&hellip;", QStringLiteral("\u2026") }, { "&rsquo;", "'" }, { "&lsquo;", "'" },
        { "&rdquo;", QStringLiteral("\u201D") }, { "&ldquo;", QStringLiteral("\u201C") },
    };
    for (const auto& [reference, character] : named)
        text.replace(QString::fromLatin1(reference), character);
    static const QRegularExpression decimal(QStringLiteral("&#(\\d+);"), QRegularExpression::UseUnicodePropertiesOption);
    QList<QRegularExpressionMatch> matches;
    for (auto it = decimal.globalMatch(text); it.hasNext();)
        matches.append(it.next());
    for (qsizetype i = matches.size() - 1; i >= 0; --i) {
        const QString digits = matches[i].captured(1);
        bool ascii = true;
        for (const QChar c : digits)
            ascii = ascii && c >= u'0' && c <= u'9';
        bool ok = false;
        const qint64 value = ascii ? digits.toLongLong(&ok) : 0;
        if (!ok || value < 0 || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF))
            continue;
        const char32_t scalar = char32_t(value);
        text.replace(matches[i].capturedStart(0), matches[i].capturedLength(0), QString::fromUcs4(&scalar, 1));
    }
    return text;
}

QString referenceExtract(QString text)
{
    text = replaced(text, "<script[^>]*>[\\s\\S]*?</script>", QString());
    text = replaced(text, "<style[^>]*>[\\s\\S]*?</style>", QString());
    text = replaced(text, "<br[^>]*>", "\n");
    text.replace(QStringLiteral("</p>"), QStringLiteral("\n\n"), Qt::CaseInsensitive);
    text.replace(QStringLiteral("</div>"), QStringLiteral("\n"), Qt::CaseInsensitive);
    text.replace(QStringLiteral("</li>"), QStringLiteral("\n"), Qt::CaseInsensitive);
    text = replaced(text, "</h[1-6]>", "\n\n");
    text.replace(QStringLiteral("</tr>"), QStringLiteral("\n"), Qt::CaseInsensitive);
    text.replace(QStringLiteral("</td>"), QStringLiteral("\t"), Qt::CaseInsensitive);
    text = replaced(text, "<[^>]+>", QString());
    text = referenceDecode(text);
    text = replaced(text, "[ \\t]+", " ");
    text = replaced(text, "\\n{3,}", "\n\n");
    return text.trimmed();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString html = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
    const QString fast = WebFetchTool::extractText(html);
    if (fast != referenceExtract(html))
        __builtin_trap();
    if (WebFetchTool::decodeEntities(html) != referenceDecode(html))
        __builtin_trap();
    return 0;
}
