#pragma once

#include <QList>
#include <QString>
#include <QStringView>

// The characters of a text as a reader counts them: one extended grapheme
// cluster each ("e" and a combining accent, a family emoji, CR LF), never a
// UTF-16 unit or a code point.
qsizetype graphemeCount(QStringView text);

// The UTF-16 indexes at which the characters start, and the text's end: 0
// alone for an empty text.
QList<qsizetype> graphemeBoundaries(QStringView text);

// The characters themselves, in order, as views into `text` (which must
// outlive them): none for an empty text.
QList<QStringView> graphemeViews(QStringView text);

// The UTF-16 index just after `count` more characters from `from` (the
// text's size when fewer follow; `from` itself for a count of zero or less).
qsizetype graphemeAdvance(QStringView text, qsizetype from, qsizetype count);

// The UTF-16 index just after the first `count` characters: the text's size
// when it has no more than `count`, so an index short of it means the text
// goes on past them.
qsizetype graphemePrefixEnd(QStringView text, qsizetype count);

// The first `count` characters (all of them when there are fewer; none for a
// count of zero or less).
QString firstGraphemes(const QString& text, qsizetype count);
