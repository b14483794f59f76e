#pragma once

#include <QString>

enum class DesktopNotificationUrgency { Low = 0, Normal = 1, Critical = 2 };

// Shows a notice through the desktop's notification service
// (org.freedesktop.Notifications on the session bus). Returns at once; when
// no service answers, or the user has notices turned off, nothing is shown
// and nothing is reported.
void postDesktopNotification(const QString& title, const QString& body,
                             DesktopNotificationUrgency urgency = DesktopNotificationUrgency::Normal);
