#pragma once

#include <QDateTime>

#include <cmath>

// Times are stored as REAL seconds since 1970-01-01 00:00:00 UTC. QDateTime
// holds milliseconds, so a time read back equals the one written.
inline double storedTime(const QDateTime& time)
{
    return time.isValid() ? double(time.toMSecsSinceEpoch()) / 1000.0 : 0.0;
}

inline QDateTime timeFromStored(double seconds)
{
    return QDateTime::fromMSecsSinceEpoch(qint64(std::llround(seconds * 1000.0)), Qt::UTC);
}
