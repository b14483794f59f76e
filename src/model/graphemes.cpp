#include "model/graphemes.h"

#include <QTextBoundaryFinder>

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
