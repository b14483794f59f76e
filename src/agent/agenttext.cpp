#include "agent/agenttext.h"

#include <QTextBoundaryFinder>

QString graphemePrefix(const QString& text, qsizetype count)
{
    if (count <= 0)
        return QString();
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype seen = 0;
    qsizetype end = 0;
    while (seen < count) {
        const qsizetype next = finder.toNextBoundary();
        if (next < 0)
            return text;
        end = next;
        ++seen;
    }
    return text.left(end);
}

QString shortenedText(const QString& text, qsizetype limit)
{
    // A text of at most `limit` UTF-16 units cannot hold more characters.
    if (text.size() <= limit || graphemeCount(text) <= limit)
        return text;
    return graphemePrefix(text, limit) + QStringLiteral("...");
}

QString trimmedText(const QString& text)
{
    return text.trimmed();
}
