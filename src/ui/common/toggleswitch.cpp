#include "ui/common/toggleswitch.h"

#include <QPainter>

ToggleSwitch::ToggleSwitch(Size size, QWidget* parent) : QAbstractButton(parent), m_size(size)
{
    setCheckable(true);
    setCursor(Qt::PointingHandCursor);
    setFixedSize(sizeHint());
}

QSize ToggleSwitch::sizeHint() const
{
    return m_size == Size::Mini ? QSize(22, 13) : QSize(28, 16);
}

void ToggleSwitch::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF track = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QColor off = palette().color(QPalette::WindowText);
    off.setAlphaF(0.18f);
    QColor on = palette().color(QPalette::Highlight);
    if (!isEnabled()) {
        on.setAlphaF(0.4f);
        off.setAlphaF(0.08f);
    }
    painter.setPen(Qt::NoPen);
    painter.setBrush(isChecked() ? on : off);
    painter.drawRoundedRect(track, track.height() / 2, track.height() / 2);
    const double inset = m_size == Size::Mini ? 1.25 : 1.5;
    const double knob = track.height() - 2 * inset;
    const double x = isChecked() ? track.right() - knob - inset : track.left() + inset;
    painter.setBrush(isEnabled() ? QColor(Qt::white) : QColor(240, 240, 240));
    painter.drawEllipse(QRectF(x, track.top() + inset, knob, knob));
}
