#include "ui/library/libraryenvironment.h"

#include "model/foldercolor.h"
#include "ui/library/homeviewmodel.h"

#include <QPainter>
#include <QStringList>

#include <algorithm>

namespace LibraryStyle {

QColor blue() { return QColor(0x0A, 0x84, 0xFF); }
QColor red() { return QColor(0xFF, 0x45, 0x3A); }
QColor orange() { return QColor(0xFF, 0x9F, 0x0A); }
QColor green() { return QColor(0x30, 0xD1, 0x58); }
QColor yellow() { return QColor(0xFF, 0xD6, 0x0A); }

QColor statusColor(FlowStatus status)
{
    switch (status) {
    case FlowStatus::Running: return blue();
    case FlowStatus::NeedsAttention: return red();
    case FlowStatus::Paused: return orange();
    case FlowStatus::Active: return green();
    case FlowStatus::Draft: {
        QColor grey(0x8E, 0x8E, 0x93);
        grey.setAlphaF(0.4f);
        return grey;
    }
    }
    return {};
}

QColor dotColor(FlowStatus status, bool cannotListen)
{
    return cannotListen && status == FlowStatus::Active ? orange() : statusColor(status);
}

QString folderColorName(int index)
{
    static const QStringList names{"Red", "Orange", "Yellow", "Green", "Blue", "Purple", "Pink", "Teal"};
    return names.value(index);
}

QPixmap folderSwatch(const QString& hex)
{
    QPixmap pixmap(12, 12);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(colorFromHex(hex));
    painter.drawEllipse(QRectF(0, 0, 12, 12));
    return pixmap;
}

QFont sized(QFont font, int pixels, QFont::Weight weight)
{
    font.setPixelSize(pixels);
    font.setWeight(weight);
    return font;
}

}  // namespace LibraryStyle
