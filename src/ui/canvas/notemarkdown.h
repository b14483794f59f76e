#pragma once

#include <QColor>
#include <QFont>
#include <QList>
#include <QString>
#include <QTextLayout>

#include <optional>

// The small Markdown subset of sticky notes, read by our own reader into
// plain-text runs with styles. Note text never goes through Qt's rich-text or
// Markdown import: those would fetch images and follow markup a note never
// meant to carry.
namespace NoteMarkdown {

struct Run {
    QString text;
    bool bold = false;
    bool italic = false;
    bool code = false;
    std::optional<QString> link;  // the destination of a [text](link)
    bool operator==(const Run&) const = default;
};

// One line with a heading turned into bold text and a "-" or "*" list item
// into a bullet; any other line unchanged.
QString noteMarkdownLine(const QString& line);
// Every line of the text through noteMarkdownLine.
QString noteMarkdownLines(const QString& text);

// The inline markup of already prepared text (emphasis with "*" or "_",
// strong emphasis with "**" or "__", `code`, [links](dest), backslash
// escapes) as runs; white space and line breaks stay as they are. Markup that
// does not close is kept as literal text. Adjacent runs of equal style merge.
QList<Run> parseInline(const QString& prepared);

// The note's text ready to draw: the prepared, parsed text with one format
// range per run (bold and italic on the base font, code in the monospaced
// font, links in blue and underlined, everything else in `color`).
struct Styled {
    QString text;
    QList<QTextLayout::FormatRange> formats;
};
Styled noteAttributedText(const QString& markdown, double fontSize, const QColor& color);

// The height of styled text wrapped at `width`, with the font's leading.
double textHeight(const Styled& styled, const QFont& baseFont, double width);

} // namespace NoteMarkdown
