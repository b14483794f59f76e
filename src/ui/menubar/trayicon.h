#pragma once

#include <QIcon>
#include <QObject>
#include <QPoint>
#include <QRect>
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

    // Whether the desktop shows status items now. A tray can come after the
    // application (a panel started later at login) or go and come back (a
    // panel restarted): availabilityChanged() says when to ask again.
    virtual bool isAvailable() const = 0;
    virtual void setIcon(const QIcon& icon) = 0;
    virtual void setToolTip(const QString& text) = 0;
    // The menu stays owned by the caller.
    virtual void setContextMenu(QMenu* menu) = 0;
    virtual void setVisible(bool visible) = 0;
    // Where the item sits on the screen: valid for XEmbed trays, empty where
    // the host tells nothing (StatusNotifierItem).
    virtual QRect geometry() const = 0;
    // The pointer's position at the last activation, the item's place when
    // the tray gives no geometry.
    virtual QPoint activationPoint() const = 0;

signals:
    // A primary click on the item.
    void activated();
    // The desktop's tray came or went: isAvailable() may answer otherwise.
    void availabilityChanged();
};

// QSystemTrayIcon (the StatusNotifierItem or XEmbed tray of the desktop).
std::unique_ptr<TrayIcon> makeSystemTrayIcon(QObject* parent = nullptr);
