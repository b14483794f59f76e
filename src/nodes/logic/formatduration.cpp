#include "nodes/logic/formatduration.h"

QString formatDuration(std::int64_t milliseconds)
{
    if (milliseconds < 1000)
        return QString::number(milliseconds) + QStringLiteral("ms");
    if (milliseconds < 60'000)
        return QString::asprintf("%.1fs", double(milliseconds) / 1000.0);
    return QString::number(milliseconds / 60'000) + QStringLiteral("m ")
        + QString::number((milliseconds / 1000) % 60) + u's';
}
