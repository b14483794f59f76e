#pragma once

#include <QIcon>
#include <QObject>
#include <QString>

#include <memory>

class QMenu;

// The narrow part of the desktop's status area (tray) that the status item
// needs, so tests can stand in a fake (the offscreen platform has no tray).
class TrayIcon : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    ~TrayIcon() override = default;

    // Whether the desktop shows status items at all.
    virtual bool isAvailable() const = 0;
    virtual void setIcon(const QIcon& icon) = 0;
    virtual void setToolTip(const QString& text) = 0;
    // The menu stays owned by the caller.
    virtual void setContextMenu(QMenu* menu) = 0;
    virtual void setVisible(bool visible) = 0;

signals:
    // A primary click on the item.
    void activated();
};

// QSystemTrayIcon (the StatusNotifierItem or XEmbed tray of the desktop).
std::unique_ptr<TrayIcon> makeSystemTrayIcon(QObject* parent = nullptr);
