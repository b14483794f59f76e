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
    // Plain ASCII without CR LF has a character at every unit; a lone CR is
    // a character of its own.
    if (isAsciiText(text) && !text.contains(u"\r\n")) {
        boundaries.reserve(text.size() + 1);
        for (qsizetype at = 0; at <= text.size(); ++at)
            boundaries.append(at);
        return boundaries;
    }
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text.data(), text.size());
    for (qsizetype at = 0; at >= 0; at = finder.toNextBoundary())
        boundaries.append(at);
    return boundaries;
}

QList<QStringView> graphemeViews(QStringView text)
{
    const QList<qsizetype> boundaries = graphemeBoundaries(text);
    QList<QStringView> views;
    views.reserve(boundaries.size() - 1);
    for (qsizetype i = 1; i < boundaries.size(); ++i)
        views.append(text.sliced(boundaries[i - 1], boundaries[i] - boundaries[i - 1]));
    return views;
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
