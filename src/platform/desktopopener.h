#pragma once

#include <QDBusConnection>
#include <QString>
#include <QUrl>

#include <optional>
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

// Why opening the file with its default application could run a program, or
// nothing when it is a document (or a folder): a desktop entry, a file with
// any execute bit, or a file whose type (by name or by content, its parent
// types included) is a program, a library or a script. The answer completes
// "it is ...", e.g. "a desktop launcher".
std::optional<QString> programFileKind(const QString& path);
