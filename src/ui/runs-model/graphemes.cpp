#include "ui/runs-model/graphemes.h"

#include <QTextBoundaryFinder>

namespace {

bool isPlainAscii(const QString& text)
{
    for (QChar c : text) {
        // Control characters and the CR LF pair break no cluster rule that
        // plain counting misses except CR LF, which is one character.
        if (c.unicode() >= 0x7F || c == u'\r')
            return false;
    }
    return true;
}

}  // namespace

qsizetype Graphemes::count(const QString& text)
{
    if (isPlainAscii(text))
        return text.size();
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype count = 0;
    while (finder.toNextBoundary() != -1)
        ++count;
    return count;
}

qsizetype Graphemes::advance(const QString& text, qsizetype from, qsizetype count)
{
    if (count <= 0 || from >= text.size())
        return std::min(from, text.size());
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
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

qsizetype Graphemes::prefixEnd(const QString& text, qsizetype count)
{
    if (count <= 0)
        return 0;
    if (isPlainAscii(text))
        return std::min(count, text.size());
    return advance(text, 0, count);
}
