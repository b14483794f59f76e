#include "ui/menubar/trayicon.h"

#include <QCursor>
#include <QGuiApplication>
#include <QMetaMethod>
#include <QSystemTrayIcon>

namespace {

class SystemTrayIcon final : public TrayIcon {
public:
    explicit SystemTrayIcon(QObject* parent) : TrayIcon(parent), m_icon(this)
    {
        connect(&m_icon, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
            if (reason == QSystemTrayIcon::Trigger || reason == QSystemTrayIcon::DoubleClick) {
                m_activationPoint = QCursor::pos();
                emit activated();
            }
        });
        followTrayWindow();
    }
    bool isAvailable() const override { return QSystemTrayIcon::isSystemTrayAvailable(); }
    void setIcon(const QIcon& icon) override { m_icon.setIcon(icon); }
    void setToolTip(const QString& text) override { m_icon.setToolTip(text); }
    void setContextMenu(QMenu* menu) override { m_icon.setContextMenu(menu); }
    void setVisible(bool visible) override { m_icon.setVisible(visible); }
    QRect geometry() const override { return m_icon.geometry(); }
    QPoint activationPoint() const override { return m_activationPoint; }

private:
    // An XEmbed tray (X11) that starts, stops or restarts is reported by the
    // X11 platform's native interface, the signal Qt's own tray icon follows
    // to dock again. It is no public API: looked up by name, and absent on
    // other platforms, where nothing reports a change.
    void followTrayWindow()
    {
        // The native interface is a QObject (its only base) whose class is
        // declared in Qt's private headers only, so the pointer is taken as
        // the QObject it starts with.
        auto* native = reinterpret_cast<QObject*>(QGuiApplication::platformNativeInterface());
        if (!native)
            return;
        const QMetaObject* meta = native->metaObject();
        const int changed = meta->indexOfSignal("systemTrayWindowChanged(QScreen*)");
        if (changed < 0)
            return;
        // The platform has taken the new tray in when it emits: asked then,
        // isSystemTrayAvailable() already answers for it.
        connect(native, meta->method(changed), this, QMetaMethod::fromSignal(&TrayIcon::availabilityChanged));
    }

    QSystemTrayIcon m_icon;
    QPoint m_activationPoint;
};

}  // namespace

std::unique_ptr<TrayIcon> makeSystemTrayIcon(QObject* parent)
{
    return std::make_unique<SystemTrayIcon>(parent);
}
