#pragma once

#include <QString>

class Preferences;
class TimeoutScheduling;
class WallClock;
class WebhookServer;

// What the system triggers are made with: the clock their payload times come
// from, the scheduler of their polls and quiet periods, the preferences, the
// webhook server and the roots of the kernel's /proc and /sys trees. The
// application uses system(); tests pass manual ones and fixture folders.
struct TriggerServices {
    const WallClock* clock = nullptr;
    TimeoutScheduling* scheduler = nullptr;
    Preferences* preferences = nullptr;
    WebhookServer* webhookServer = nullptr;
    QString procRoot = QStringLiteral("/proc");
    QString sysRoot = QStringLiteral("/sys");

    static TriggerServices& system();
};

// "1s" 1, "2s" 2, "5s" 5, "10s" 10, "30s" 30, "1m" 60, "5m" 300; any other text 5.
double pollIntervalSeconds(const QString& name);

// Rounds half away from zero to `decimals` places.
double roundedTo(double value, int decimals);

// ISO 8601 in UTC with whole seconds and "Z", the form every trigger payload uses.
class QDateTime;
QString payloadTimestamp(const QDateTime& time);
