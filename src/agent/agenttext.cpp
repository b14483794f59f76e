#include "agent/agenttext.h"

QString shortenedText(const QString& text, qsizetype limit)
{
    // A text of at most `limit` UTF-16 units cannot hold more characters.
    if (text.size() <= limit || graphemeCount(text) <= limit)
        return text;
    return firstGraphemes(text, limit) + QStringLiteral("...");
}

QString trimmedText(const QString& text)
{
    return text.trimmed();
}
