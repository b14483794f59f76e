#pragma once

#include <QDBusConnection>
#include <QString>
#include <QUrl>

#include <stop_token>

// Opens files and addresses the way the desktop does: with the application
// the user associated with the type or scheme, and shows files in the file
// manager. May be called from any thread; answers whether the desktop took
// the request.
class DesktopOpening {
public:
    virtual ~DesktopOpening() = default;
    // A web or mail address, or a file URL, with its default application.
    virtual bool openUrl(const QUrl& url, std::stop_token stop = {}) = 0;
    // Shows the file or folder selected in the file manager; where no file
    // manager answers, its folder is opened instead.
    virtual bool revealFile(const QString& path, std::stop_token stop = {}) = 0;
};

// The desktop's own services: QDesktopServices (xdg-open, or the desktop
// portal) on the main thread, and org.freedesktop.FileManager1.ShowItems on
// the session bus. Without a graphical application nothing is opened.
class SystemDesktopOpener final : public DesktopOpening {
public:
    // The session bus, looked up when a file is first shown: making the
    // opener (at start-up, with the file nodes) connects to no bus.
    SystemDesktopOpener() = default;
    explicit SystemDesktopOpener(const QDBusConnection& sessionBus) : m_sessionBusName(sessionBus.name()) { }

    bool openUrl(const QUrl& url, std::stop_token stop = {}) override;
    bool revealFile(const QString& path, std::stop_token stop = {}) override;

private:
    QString m_sessionBusName;  // looked up on each use; empty: the session bus
};

// A leading "~" becomes the home folder, "~name" that user's home folder;
// any other text comes back unchanged.
QString expandTildeInPath(const QString& path);

// Whether opening the file would run a program: a .desktop launcher, or a
// file marked executable. Such files are shown, never launched.
bool isLaunchableFile(const QString& path);
