#include "model/graphemes.h"

#include <QTextBoundaryFinder>

#include <algorithm>

namespace {

bool isAsciiText(QStringView text)
{
    for (const QChar c : text)
        if (c.unicode() >= 0x80)
            return false;
    return true;
}

} // namespace

qsizetype graphemeCount(QStringView text)
{
    // Plain ASCII has one character per unit except for CR LF pairs, which
    // the boundary rules keep together.
    if (isAsciiText(text))
        return text.size() - text.count(u"\r\n");
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text.data(), text.size());
    qsizetype count = 0;
    while (finder.toNextBoundary() > 0)
        ++count;
    return count;
}

QList<qsizetype> graphemeBoundaries(QStringView text)
{
    QList<qsizetype> boundaries;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text.data(), text.size());
    for (qsizetype at = 0; at >= 0; at = finder.toNextBoundary())
        boundaries.append(at);
    return boundaries;
}

qsizetype graphemeAdvance(QStringView text, qsizetype from, qsizetype count)
{
    if (count <= 0 || from >= text.size())
        return std::min(from, text.size());
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text.data(), text.size());
    finder.setPosition(from);
    qsizetype position = from;
    for (qsizetype i = 0; i < count; ++i) {
        const qsizetype next = finder.toNextBoundary();
        if (next == -1)
            return text.size();
        position = next;
    }
    return position;
}

qsizetype graphemePrefixEnd(QStringView text, qsizetype count)
{
    if (count <= 0)
        return 0;
    // Without a CR, plain ASCII is one character per unit.
    if (isAsciiText(text) && !text.contains(u'\r'))
        return std::min(count, text.size());
    return graphemeAdvance(text, 0, count);
}

QString firstGraphemes(const QString& text, qsizetype count)
{
    return text.left(graphemePrefixEnd(text, count));
}
