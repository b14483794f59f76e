#include "triggers/triggerservices.h"

#include "platform/colorschemeprovider.h"
#include "platform/preferences.h"
#include "platform/timeoutscheduling.h"
#include "platform/wallclock.h"
#include "triggers/appeventtrigger.h"
#include "triggers/clipboardtrigger.h"
#include "triggers/deviceeventtrigger.h"
#include "triggers/hotkeys.h"
#include "triggers/systemsources.h"
#include "triggers/webhookserver.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QGuiApplication>
#include <QPalette>

#include <cmath>

double pollIntervalSeconds(const QString& name)
{
    static const QHash<QString, double> table{{QStringLiteral("1s"), 1},   {QStringLiteral("2s"), 2},
                                              {QStringLiteral("5s"), 5},   {QStringLiteral("10s"), 10},
                                              {QStringLiteral("30s"), 30}, {QStringLiteral("1m"), 60},
                                              {QStringLiteral("5m"), 300}};
    return table.value(name, 5);
}

double roundedTo(double value, int decimals)
{
    const double scale = std::pow(10.0, decimals);
    return std::round(value * scale) / scale;
}

QString payloadTimestamp(const QDateTime& time)
{
    return time.toUTC().toString(Qt::ISODate);
}
