#include "agent/agenttext.h"

QString shortenedText(const QString& text, qsizetype limit)
{
    // A text of at most `limit` UTF-16 units cannot hold more characters.
    if (text.size() <= limit)
        return text;
    const qsizetype cut = graphemePrefixEnd(text, limit);
    return cut < text.size() ? text.left(cut) + QStringLiteral("...") : text;
}

QString trimmedText(const QString& text)
{
    return text.trimmed();
}
