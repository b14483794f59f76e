#include "ui/runs-model/relativetime.h"

#include <cmath>

QString relativeTimeLabel(double seconds)
{
    const qint64 s = qint64(std::trunc(seconds));
    if (s < 5)
        return QStringLiteral("just now");
    if (s < 60)
        return QStringLiteral("%1s ago").arg(s / 5 * 5);
    if (s < 3600)
        return QStringLiteral("%1m ago").arg(s / 60);
    if (s < 86400)
        return QStringLiteral("%1h ago").arg(s / 3600);
    return QStringLiteral("%1d ago").arg(s / 86400);
}

double relativeTimeRefreshPeriod(double seconds)
{
    return seconds < 60 ? 5.0 : 60.0;
}
