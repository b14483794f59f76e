#include "ui/menubar/trayicon.h"

#include <QCursor>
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
    }
    bool isAvailable() const override { return QSystemTrayIcon::isSystemTrayAvailable(); }
    void setIcon(const QIcon& icon) override { m_icon.setIcon(icon); }
    void setToolTip(const QString& text) override { m_icon.setToolTip(text); }
    void setContextMenu(QMenu* menu) override { m_icon.setContextMenu(menu); }
    void setVisible(bool visible) override { m_icon.setVisible(visible); }
    QRect geometry() const override { return m_icon.geometry(); }
    QPoint activationPoint() const override { return m_activationPoint; }

private:
    QSystemTrayIcon m_icon;
    QPoint m_activationPoint;
};

}  // namespace

std::unique_ptr<TrayIcon> makeSystemTrayIcon(QObject* parent)
{
    return std::make_unique<SystemTrayIcon>(parent);
}
