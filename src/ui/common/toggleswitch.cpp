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
    paint(painter, QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), isChecked(), isEnabled(), palette(), m_size);
}

void ToggleSwitch::paint(QPainter& painter, const QRectF& track, bool checked, bool enabled, const QPalette& palette,
                         Size size)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    QColor off = palette.color(QPalette::WindowText);
    off.setAlphaF(0.18f);
    QColor on = palette.color(QPalette::Highlight);
    if (!enabled) {
        on.setAlphaF(0.4f);
        off.setAlphaF(0.08f);
    }
    painter.setPen(Qt::NoPen);
    painter.setBrush(checked ? on : off);
    painter.drawRoundedRect(track, track.height() / 2, track.height() / 2);
    const double inset = size == Size::Mini ? 1.25 : 1.5;
    const double knob = track.height() - 2 * inset;
    const double x = checked ? track.right() - knob - inset : track.left() + inset;
    painter.setBrush(enabled ? QColor(Qt::white) : QColor(240, 240, 240));
    painter.drawEllipse(QRectF(x, track.top() + inset, knob, knob));
    painter.restore();
}
