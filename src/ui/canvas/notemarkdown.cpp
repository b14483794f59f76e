#include "ui/canvas/notemarkdown.h"

#include "model/blanktrim.h"
#include "ui/canvas/cardfonts.h"

#include <QRegularExpression>
#include <QTextLayout>

namespace NoteMarkdown {

namespace {

const QRegularExpression& headingPattern()
{
    static const QRegularExpression pattern(QStringLiteral("^\\s{0,3}#{1,6}\\s+"),
                                            QRegularExpression::UseUnicodePropertiesOption);
    return pattern;
}

const QRegularExpression& listPattern()
{
    static const QRegularExpression pattern(QStringLiteral("^[-*]\\s+"),
                                            QRegularExpression::UseUnicodePropertiesOption);
    return pattern;
}

struct Style {
    bool bold = false;
    bool italic = false;
    std::optional<QString> link;
};

void append(QList<Run>& runs, const QString& text, const Style& style, bool code = false)
{
    if (text.isEmpty())
        return;
    if (!runs.isEmpty()) {
        Run& last = runs.last();
        if (last.bold == style.bold && last.italic == style.italic && last.code == code && last.link == style.link) {
            last.text += text;
            return;
        }
    }
    runs.append(Run{text, style.bold, style.italic, code, style.link});
}

bool isPunctuationEscapable(QChar c)
{
    return c.isPunct() || c.isSymbol();
}

// Reads inline markup from `text[from, to)` into `runs`. Delimiters are
// matched to the nearest closing partner inside the range; an opener without
// one is literal text. Simple and predictable rather than a full CommonMark
// delimiter run algorithm: notes are short and hand-written.
void parseRange(const QString& text, qsizetype from, qsizetype to, const Style& style, QList<Run>& runs)
{
    QString literal;
    const auto flush = [&] {
        append(runs, literal, style);
        literal.clear();
    };
    qsizetype i = from;
    while (i < to) {
        const QChar c = text[i];
        if (c == QLatin1Char('\\') && i + 1 < to && isPunctuationEscapable(text[i + 1])) {
            literal += text[i + 1];
            i += 2;
            continue;
        }
        if (c == QLatin1Char('`')) {
            qsizetype ticks = 0;
            while (i + ticks < to && text[i + ticks] == QLatin1Char('`'))
                ++ticks;
            const QString fence(ticks, QLatin1Char('`'));
            const qsizetype close = text.indexOf(fence, i + ticks);
            if (close != -1 && close + ticks <= to) {
                flush();
                QString code = text.mid(i + ticks, close - i - ticks);
                if (code.size() > 2 && code.startsWith(QLatin1Char(' ')) && code.endsWith(QLatin1Char(' ')))
                    code = code.mid(1, code.size() - 2);
                append(runs, code, style, true);
                i = close + ticks;
                continue;
            }
            literal += fence;
            i += ticks;
            continue;
        }
        if (c == QLatin1Char('[') && !style.link) {
            // [label](destination): the label may hold emphasis, the
            // destination no blank.
            const qsizetype labelEnd = text.indexOf(QLatin1Char(']'), i + 1);
            if (labelEnd != -1 && labelEnd + 1 < to && text[labelEnd + 1] == QLatin1Char('(')) {
                const qsizetype destEnd = text.indexOf(QLatin1Char(')'), labelEnd + 2);
                if (destEnd != -1 && destEnd < to) {
                    const QString destination = text.mid(labelEnd + 2, destEnd - labelEnd - 2).trimmed();
                    if (!destination.contains(QLatin1Char(' ')) && labelEnd > i + 1) {
                        flush();
                        Style linked = style;
                        linked.link = destination;
                        parseRange(text, i + 1, labelEnd, linked, runs);
                        i = destEnd + 1;
                        continue;
                    }
                }
            }
        }
        if (c == QLatin1Char('*') || c == QLatin1Char('_')) {
            const bool strong = i + 1 < to && text[i + 1] == c;
            const QString delimiter = strong ? QString(2, c) : QString(c);
            const qsizetype contentStart = i + delimiter.size();
            // An opener must be followed by a non-blank; "_" inside a word is
            // no delimiter (snake_case stays as written).
            const bool opensHere = contentStart < to && !text[contentStart].isSpace()
                && !(c == QLatin1Char('_') && i > 0 && text[i - 1].isLetterOrNumber());
            if (opensHere) {
                qsizetype close = contentStart;
                while (true) {
                    close = text.indexOf(delimiter, close);
                    if (close == -1 || close + delimiter.size() > to) {
                        close = -1;
                        break;
                    }
                    const bool closesHere = close > contentStart && !text[close - 1].isSpace()
                        && !(c == QLatin1Char('_') && close + delimiter.size() < to
                             && text[close + delimiter.size()].isLetterOrNumber())
                        // "*a**" must not close a single "*" on the first of two.
                        && (strong || close + 1 >= to || text[close + 1] != c);
                    if (closesHere)
                        break;
                    close += 1;
                }
                // "***x***": the strong pair takes the outer marks and leaves
                // the inner ones to emphasis.
                while (strong && close != -1 && close + 2 < to && text[close + 2] == c)
                    ++close;
                if (close != -1) {
                    flush();
                    Style inner = style;
                    if (strong)
                        inner.bold = true;
                    else
                        inner.italic = true;
                    parseRange(text, contentStart, close, inner, runs);
                    i = close + delimiter.size();
                    continue;
                }
            }
            literal += delimiter;
            i += delimiter.size();
            continue;
        }
        literal += c;
        ++i;
    }
    flush();
}

} // namespace

QString noteMarkdownLine(const QString& line)
{
    const QRegularExpressionMatch heading = headingPattern().match(line);
    if (heading.hasMatch()) {
        const QString rest = trimmedBlanks(line.mid(heading.capturedEnd()));
        return rest.isEmpty() ? QString() : QStringLiteral("**") + rest + QStringLiteral("**");
    }
    qsizetype blanks = 0;
    while (blanks < line.size() && line[blanks] == QLatin1Char(' '))
        ++blanks;
    const QString remainder = line.mid(blanks);
    const QRegularExpressionMatch item = listPattern().match(remainder);
    if (item.hasMatch())
        return line.left(blanks) + QStringLiteral("\u2022  ") + remainder.mid(item.capturedEnd());
    return line;
}

QString noteMarkdownLines(const QString& text)
{
    QStringList lines = text.split(QLatin1Char('\n'));
    for (QString& line : lines)
        line = noteMarkdownLine(line);
    return lines.join(QLatin1Char('\n'));
}

QList<Run> parseInline(const QString& prepared)
{
    QList<Run> runs;
    parseRange(prepared, 0, prepared.size(), Style{}, runs);
    return runs;
}

Styled noteAttributedText(const QString& markdown, double fontSize, const QColor& color)
{
    const QString prepared = noteMarkdownLines(markdown);
    const QFont base = cardFont(fontSize);
    const QList<Run> runs = parseInline(prepared);

    Styled styled;
    if (runs.isEmpty()) {
        styled.text = prepared;
        QTextCharFormat format;
        format.setFont(base);
        format.setForeground(color);
        styled.formats.append({0, static_cast<int>(prepared.size()), format});
        return styled;
    }
    for (const Run& run : runs) {
        QTextCharFormat format;
        QFont font = run.code ? cardMonospacedFont(fontSize) : base;
        if (!run.code) {
            font.setBold(run.bold);
            font.setItalic(run.italic);
        }
        format.setFont(font);
        if (run.link) {
            format.setForeground(QColor(10, 132, 255));
            format.setFontUnderline(true);
        } else {
            format.setForeground(color);
        }
        styled.formats.append({static_cast<int>(styled.text.size()), static_cast<int>(run.text.size()), format});
        styled.text += run.text;
    }
    return styled;
}

double textHeight(const Styled& styled, const QFont& baseFont, double width)
{
    double height = 0;
    // Paragraph by paragraph, as a text layout breaks lines only at spaces.
    qsizetype start = 0;
    const QStringList paragraphs = styled.text.split(QLatin1Char('\n'));
    for (const QString& paragraph : paragraphs) {
        QTextLayout layout(paragraph, baseFont);
        QList<QTextLayout::FormatRange> formats;
        for (const QTextLayout::FormatRange& range : styled.formats) {
            const qsizetype from = std::max<qsizetype>(range.start, start);
            const qsizetype to = std::min<qsizetype>(range.start + range.length, start + paragraph.size());
            if (from < to)
                formats.append({static_cast<int>(from - start), static_cast<int>(to - from), range.format});
        }
        layout.setFormats(formats);
        QTextOption option;
        option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        layout.setTextOption(option);
        layout.beginLayout();
        while (true) {
            QTextLine line = layout.createLine();
            if (!line.isValid())
                break;
            line.setLineWidth(width);
            line.setLeadingIncluded(true);
            line.setPosition(QPointF(0, height));
            height += line.height();
        }
        layout.endLayout();
        start += paragraph.size() + 1;
    }
    return height;
}

} // namespace NoteMarkdown
