#include "model/formatduration.h"

#include <cstdio>

QString formatDuration(std::int64_t milliseconds)
{
    if (milliseconds < 1000)
        return QString::number(milliseconds) + QStringLiteral("ms");
    if (milliseconds < 60'000)
    {
        // C's own formatting: an exact half rounds to the even digit (1.25 s
        // reads 1.2s), where Qt's formatter rounds it away from zero.
        char text[32];
        std::snprintf(text, sizeof text, "%.1fs", double(milliseconds) / 1000.0);
        return QString::fromLatin1(text);
    }
    return QString::number(milliseconds / 60'000) + QStringLiteral("m ")
        + QString::number((milliseconds / 1000) % 60) + u's';
}
