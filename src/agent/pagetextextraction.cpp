#include "agent/webfetchtool.h"

// The extraction is a fixed sequence of whole-text replacements. It is written
// as a few linear scans rather than one regular expression per step; each
// scan gives exactly what its steps, run one after another, would give:
// tags are matched case-sensitively where the steps use expressions and
// ASCII case-insensitively where they search literally.

namespace {

// Removes every "<name...>...</name>" element with its content: the first
// ">" after the opening name ends the opening tag, the first closing tag
// after it ends the element.
QString removeElements(const QString& text, QLatin1StringView open, QLatin1StringView close)
{
    qsizetype start = text.indexOf(open);
    if (start < 0)
        return text;
    QString out;
    out.reserve(text.size());
    qsizetype copied = 0;
    while (start >= 0) {
        const qsizetype tagEnd = text.indexOf(QLatin1Char('>'), start + open.size());
        if (tagEnd < 0)
            break;
        const qsizetype closing = text.indexOf(close, tagEnd + 1);
        if (closing < 0)
            break;
        out.append(QStringView(text).mid(copied, start - copied));
        copied = closing + close.size();
        start = text.indexOf(open, copied);
    }
    out.append(QStringView(text).mid(copied));
    return out;
}

char16_t asciiLower(char16_t c)
{
    return (c >= 'A' && c <= 'Z') ? char16_t(c + 32) : c;
}

// Whether `name` followed by ">" stands at `at`, ASCII letters compared
// without case.
bool closesWith(QStringView text, qsizetype at, QLatin1StringView name)
{
    if (at + name.size() >= text.size())
        return false;
    for (qsizetype i = 0; i < name.size(); ++i)
        if (asciiLower(text[at + i].unicode()) != char16_t(name[i].unicode()))
            return false;
    return text[at + name.size()] == u'>';
}

// Line breaks for "<br...>", block ends, headings, rows and cells.
QString breakBlocks(const QString& text)
{
    QString out;
    out.reserve(text.size());
    const QStringView view(text);
    const qsizetype size = text.size();
    qsizetype copied = 0;
    qsizetype at = text.indexOf(QLatin1Char('<'));
    while (at >= 0) {
        qsizetype end = -1;
        QStringView replacement;
        if (view.mid(at, 3) == u"<br") {
            const qsizetype close = text.indexOf(QLatin1Char('>'), at + 3);
            if (close >= 0) {
                end = close + 1;
                replacement = u"\n";
            }
        } else if (at + 1 < size && view[at + 1] == u'/') {
            const qsizetype name = at + 2;
            if (closesWith(view, name, QLatin1StringView("p"))) {
                end = name + 2;
                replacement = u"\n\n";
            } else if (closesWith(view, name, QLatin1StringView("div"))) {
                end = name + 4;
                replacement = u"\n";
            } else if (closesWith(view, name, QLatin1StringView("li")) || closesWith(view, name, QLatin1StringView("tr"))) {
                end = name + 3;
                replacement = u"\n";
            } else if (closesWith(view, name, QLatin1StringView("td"))) {
                end = name + 3;
                replacement = u"\t";
            } else if (name + 2 < size && view[name] == u'h' && view[name + 1] >= u'1' && view[name + 1] <= u'6'
                       && view[name + 2] == u'>') {
                end = name + 3;
                replacement = u"\n\n";
            }
        }
        if (end < 0) {
            at = text.indexOf(QLatin1Char('<'), at + 1);
            continue;
        }
        out.append(view.mid(copied, at - copied));
        out.append(replacement);
        copied = end;
        at = text.indexOf(QLatin1Char('<'), end);
    }
    if (copied == 0)
        return text;
    out.append(view.mid(copied));
    return out;
}

// Drops every "<" + at least one character other than ">" + ">".
QString removeTags(const QString& text)
{
    QString out;
    out.reserve(text.size());
    const QStringView view(text);
    qsizetype copied = 0;
    qsizetype at = text.indexOf(QLatin1Char('<'));
    while (at >= 0) {
        if (at + 1 < text.size() && view[at + 1] == u'>') {
            at = text.indexOf(QLatin1Char('<'), at + 1);
            continue;
        }
        const qsizetype close = text.indexOf(QLatin1Char('>'), at + 1);
        if (close < 0)
            break;
        out.append(view.mid(copied, at - copied));
        copied = close + 1;
        at = text.indexOf(QLatin1Char('<'), copied);
    }
    out.append(view.mid(copied));
    return out;
}

// Runs of spaces and tabs become one space; three or more line feeds two.
QString collapseBlanks(const QString& text)
{
    QString out;
    out.reserve(text.size());
    const qsizetype size = text.size();
    const QChar* data = text.constData();
    for (qsizetype i = 0; i < size;) {
        const char16_t c = data[i].unicode();
        if (c == u' ' || c == u'\t') {
            qsizetype j = i + 1;
            while (j < size && (data[j] == u' ' || data[j] == u'\t'))
                ++j;
            out.append(QLatin1Char(' '));
            i = j;
        } else if (c == u'\n') {
            qsizetype j = i + 1;
            while (j < size && data[j] == u'\n')
                ++j;
            out.append(j - i >= 3 ? QStringView(u"\n\n") : QStringView(data + i, j - i));
            i = j;
        } else {
            qsizetype j = i + 1;
            while (j < size && data[j] != u' ' && data[j] != u'\t' && data[j] != u'\n')
                ++j;
            out.append(QStringView(data + i, j - i));
            i = j;
        }
    }
    return out;
}

// "&#" + decimal digits + ";", digits in any script as the pattern reads
// them; only ASCII digits of a Unicode scalar value are replaced.
QString decodeDecimalReferences(const QString& text)
{
    qsizetype at = text.indexOf(QLatin1String("&#"));
    if (at < 0)
        return text;
    QString out;
    out.reserve(text.size());
    const QStringView view(text);
    qsizetype copied = 0;
    while (at >= 0) {
        qsizetype end = at + 2;
        while (end < text.size()) {
            const char32_t c = end + 1 < text.size() && view[end].isHighSurrogate() && view[end + 1].isLowSurrogate()
                ? QChar::surrogateToUcs4(view[end], view[end + 1])
                : view[end].unicode();
            if (!QChar::isDigit(c))
                break;
            end += QChar::requiresSurrogates(c) ? 2 : 1;
        }
        if (end == at + 2 || end >= text.size() || view[end] != u';') {
            at = text.indexOf(QLatin1String("&#"), at + 1);
            continue;
        }
        const QStringView digits = view.mid(at + 2, end - at - 2);
        bool ascii = true;
        for (const QChar c : digits)
            ascii = ascii && c >= u'0' && c <= u'9';
        bool parsed = false;
        const qint64 value = ascii ? digits.toLongLong(&parsed) : 0;
        if (parsed && value >= 0 && value <= 0x10FFFF && !(value >= 0xD800 && value <= 0xDFFF)) {
            out.append(view.mid(copied, at - copied));
            const char32_t scalar = char32_t(value);
            out.append(QString::fromUcs4(&scalar, 1));
            copied = end + 1;
        }
        at = text.indexOf(QLatin1String("&#"), end + 1);
    }
    out.append(view.mid(copied));
    return out;
}

} // namespace

QString WebFetchTool::decodeEntities(const QString& text)
{
    if (!text.contains(QLatin1Char('&')))
        return text;
    static const std::pair<QLatin1StringView, QStringView> named[] = {
        { QLatin1StringView("&amp;"), u"&" },        { QLatin1StringView("&lt;"), u"<" },
        { QLatin1StringView("&gt;"), u">" },         { QLatin1StringView("&quot;"), u"\"" },
        { QLatin1StringView("&#x27;"), u"'" },       { QLatin1StringView("&#39;"), u"'" },
        { QLatin1StringView("&nbsp;"), u" " },       { QLatin1StringView("&mdash;"), u"\u2014" },
        { QLatin1StringView("&ndash;"), u"\u2013" }, { QLatin1StringView("&hellip;"), u"\u2026" },
        { QLatin1StringView("&rsquo;"), u"'" },      { QLatin1StringView("&lsquo;"), u"'" },
        { QLatin1StringView("&rdquo;"), u"\u201D" }, { QLatin1StringView("&ldquo;"), u"\u201C" },
    };
    QString decoded = text;
    for (const auto& [reference, character] : named)
        if (decoded.contains(reference))
            decoded.replace(reference, character.toString());
    return decodeDecimalReferences(decoded);
}

QString WebFetchTool::extractText(const QString& html)
{
    QString text = removeElements(html, QLatin1StringView("<script"), QLatin1StringView("</script>"));
    text = removeElements(text, QLatin1StringView("<style"), QLatin1StringView("</style>"));
    text = breakBlocks(text);
    text = removeTags(text);
    text = decodeEntities(text);
    text = collapseBlanks(text);
    return text.trimmed();
}
