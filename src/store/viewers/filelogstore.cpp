#include "store/viewers/filelogstore.h"

#include "model/jsonwriter.h"

#include <QFileInfo>

#include <cmath>

namespace {

QColor grey(double white) { return QColor::fromRgbF(white, white, white, 1.0); }
QColor fileLogRgb(double r, double g, double b) { return QColor::fromRgbF(r, g, b, 1.0); }

// Appends to the last run when it has the same colour, so the result stays
// compact and comparable.
void append(QList<StyledRun>& runs, const QString& text, std::optional<QColor> color)
{
    if (text.isEmpty())
        return;
    if (!runs.isEmpty() && runs.last().color == color) {
        runs.last().text += text;
        return;
    }
    runs.append(StyledRun{text, color});
}

// Blanks and tabs only: a line never holds a line break here.
QString stripBlanks(const QString& line)
{
    qsizetype start = 0;
    qsizetype end = line.size();
    auto isBlank = [](QChar c) { return c.isSpace() && c != u'\n' && c != u'\r' && c != QChar(0x2028) && c != QChar(0x2029); };
    while (start < end && isBlank(line.at(start)))
        ++start;
    while (end > start && isBlank(line.at(end - 1)))
        --end;
    return line.mid(start, end - start);
}

std::optional<QString> compactSortedJson(const QString& text)
{
    const auto parsed = parseJson(text.toUtf8());
    if (!parsed || !(parsed->isObject() || parsed->isArray()))
        return std::nullopt;
    const auto written = writeJson(*parsed, {.layout = JsonLayout::Compact, .sortKeys = true});
    if (!written)
        return std::nullopt;
    return QString::fromUtf8(*written);
}

}  // namespace

QString StyledText::plainText() const
{
    QString text;
    for (const StyledRun& run : runs)
        text += run.text;
    return text;
}

QColor FileLogStore::Colors::waiting() { return grey(0.35); }
QColor FileLogStore::Colors::lineNumber() { return grey(0.3); }
QColor FileLogStore::Colors::separator() { return grey(0.25); }
QColor FileLogStore::Colors::plainLine() { return grey(0.78); }
QColor FileLogStore::Colors::punctuation() { return fileLogRgb(0.50, 0.50, 0.55); }
QColor FileLogStore::Colors::key() { return fileLogRgb(0.65, 0.70, 0.80); }
QColor FileLogStore::Colors::string() { return fileLogRgb(0.60, 0.76, 0.47); }
QColor FileLogStore::Colors::number() { return fileLogRgb(0.38, 0.69, 0.94); }
QColor FileLogStore::Colors::boolean() { return fileLogRgb(0.90, 0.75, 0.35); }
QColor FileLogStore::Colors::null() { return grey(0.45); }

FileLogStore& FileLogStore::shared()
{
    static FileLogStore store;
    return store;
}

std::optional<QString> FileLogStore::text(const QUuid& nodeID) const
{
    const auto it = entries.constFind(nodeID);
    if (it == entries.cend())
        return std::nullopt;
    return it->lines.join(u'\n');
}

std::optional<QString> FileLogStore::fileName(const QUuid& nodeID) const
{
    const auto it = entries.constFind(nodeID);
    if (it == entries.cend())
        return std::nullopt;
    return QFileInfo(it->filePath).fileName();
}

void appendColoredJson(const QString& json, QList<StyledRun>& out)
{
    using C = FileLogStore::Colors;
    const qsizetype n = json.size();
    qsizetype i = 0;
    while (i < n) {
        const QChar c = json.at(i);
        if (c == u'{' || c == u'}' || c == u'[' || c == u']' || c == u',' || c == u':') {
            append(out, QString(c), C::punctuation());
            ++i;
        } else if (c == u'"') {
            qsizetype j = i + 1;
            while (j < n && json.at(j) != u'"')
                j += json.at(j) == u'\\' ? 2 : 1;
            const qsizetype end = std::min(j + 1, n);
            qsizetype k = end;
            while (k < n && json.at(k) == u' ')
                ++k;
            const bool isKey = k < n && json.at(k) == u':';
            append(out, json.mid(i, end - i), isKey ? C::key() : C::string());
            i = end;
        } else if ((c == u't' && QStringView(json).mid(i).startsWith(u"true"))
                   || (c == u'f' && QStringView(json).mid(i).startsWith(u"false"))) {
            const qsizetype len = c == u't' ? 4 : 5;
            append(out, json.mid(i, len), C::boolean());
            i += len;
        } else if (c == u'n' && QStringView(json).mid(i).startsWith(u"null")) {
            append(out, json.mid(i, 4), C::null());
            i += 4;
        } else if (c == u'-' || (c >= u'0' && c <= u'9')) {
            qsizetype j = i + 1;
            while (j < n && QStringView(u"0123456789.eE+-").contains(json.at(j)))
                ++j;
            append(out, json.mid(i, j - i), C::number());
            i = j;
        } else {
            append(out, QString(c), std::nullopt);
            ++i;
        }
    }
}

StyledText FileLogStore::displayText(const QUuid& nodeID, double fontSize) const
{
    StyledText result;
    result.fontSize = fontSize;
    result.lineHeight = static_cast<int>(std::ceil(fontSize * 1.45 - 1e-9));

    const auto it = entries.constFind(nodeID);
    if (it == entries.cend() || it->lines.isEmpty()) {
        append(result.runs, QStringLiteral("  Waiting for log data..."), Colors::waiting());
        return result;
    }

    const QStringList& lines = it->lines;
    const int width = static_cast<int>(QString::number(lines.size()).size());
    for (qsizetype index = 0; index < lines.size(); ++index) {
        append(result.runs, u' ' + QString::number(index + 1).rightJustified(width, u' ') + u' ', Colors::lineNumber());
        append(result.runs, QStringLiteral("\u2502 "), Colors::separator());
        const QString& line = lines.at(index);
        const QString stripped = stripBlanks(line);
        if (stripped.startsWith(u'{') || stripped.startsWith(u'[')) {
            if (const auto compact = compactSortedJson(stripped))
                appendColoredJson(*compact, result.runs);
            else
                append(result.runs, stripped, Colors::plainLine());
        } else {
            append(result.runs, line, Colors::plainLine());
        }
        if (index + 1 < lines.size())
            append(result.runs, QStringLiteral("\n"), std::nullopt);
    }
    return result;
}
