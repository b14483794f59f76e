#pragma once

#include "platform/optionalservice.h"
#include "platform/required.h"

#include <QString>

#include <functional>
#include <memory>

class ApplicationEventSource;
class ColorSchemeProvider;
class DisplayMonitoring;
class FileWatchHub;
class HotKeyRegistering;
class NetworkPathMonitoring;
class PasteboardReading;
class Preferences;
class UsbDeviceMonitoring;
class TimeoutScheduling;
class WallClock;
class WebhookServer;

// What the system triggers are made with: the clock their payload times come
// from, the scheduler of their polls and quiet periods, the preferences, the
// webhook server, the file watch hub, the roots of the kernel's /proc and /sys trees, the system
// bus (logind, BlueZ) and the desktop's clipboard, shortcuts, applications,
// appearance, network, USB devices and displays. The application's root
// fills one with its own services; tests pass manual ones, fakes and fixture
// folders.
struct TriggerServices {
    Required<const WallClock> clock;
    Required<TimeoutScheduling> scheduler;
    Required<Preferences> preferences;
    Required<WebhookServer> webhookServer;
    Required<ColorSchemeProvider> colorScheme;
    // The one inotify instance of every file and folder watcher.
    Required<FileWatchHub> fileWatches;
    // Optional by design: without one of these, its triggers are not made
    // (the clipboard, keyboard shortcut and application triggers).
    OptionalService<PasteboardReading> pasteboard;
    OptionalService<HotKeyRegistering> hotKeys;
    OptionalService<ApplicationEventSource> applications;
    QString procRoot = QStringLiteral("/proc");
    QString sysRoot = QStringLiteral("/sys");
    QString systemBusAddress;  // empty: the system bus
    // A new monitor for every armed trigger that watches one. Optional by
    // design: without a factory, the triggers that need its monitor watch
    // nothing (a network change; USB devices; displays).
    OptionalCall<std::unique_ptr<NetworkPathMonitoring>()> networkMonitors;
    OptionalCall<std::unique_ptr<UsbDeviceMonitoring>()> usbMonitors;
    OptionalCall<std::unique_ptr<DisplayMonitoring>()> displayMonitors;
};

// "1s" 1, "2s" 2, "5s" 5, "10s" 10, "30s" 30, "1m" 60, "5m" 300; any other text 5.
double pollIntervalSeconds(const QString& name);

// Rounds half away from zero to `decimals` places.
double roundedTo(double value, int decimals);

// ISO 8601 in UTC with whole seconds and "Z", the form every trigger payload uses.
class QDateTime;
QString payloadTimestamp(const QDateTime& time);
