#include "ui/sidebar/sidebarstyle.h"

#include "ui/common/devicepixels.h"
#include "ui/common/iconmap.h"
#include "ui/library/libraryenvironment.h"

#include <QFontMetricsF>
#include <QFrame>
#include <QPainter>
#include <QScrollArea>

namespace SidebarStyle {

QFont sized(const QFont& base, int pixels, QFont::Weight weight)
{
    QFont f = base;
    f.setPixelSize(pixels);
    f.setWeight(weight);
    return f;
}

QColor primary(const QPalette& palette)
{
    return palette.color(QPalette::WindowText);
}

QColor secondary(const QPalette& palette)
{
    return withOpacityScaled(primary(palette), 0.6);
}

QColor tertiary(const QPalette& palette)
{
    return withOpacityScaled(primary(palette), 0.35);
}

QColor accent(const QPalette& palette)
{
    return palette.color(QPalette::Active, QPalette::Highlight);
}

QColor runningBlue()
{
    return LibraryStyle::blue();
}

void drawSymbol(QPainter& painter, const QString& symbol, const QColor& color, const QRectF& box, int size)
{
    const qreal ratio = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    const QPixmap pixmap = symbolPixmap(symbol, color, size, ratio);
    // Centred, then moved onto whole device pixels: a symbol begun half way
    // into a pixel is drawn blurred, its strokes two pixels at half tone.
    const QSizeF drawn = QSizeF(pixmap.size()) / ratio;
    const QRectF target = DevicePixels::placed(
        painter, QRectF(box.center().x() - drawn.width() / 2, box.center().y() - drawn.height() / 2, drawn.width(),
                        drawn.height()));
    painter.drawPixmap(target, pixmap, QRectF(QPointF(0, 0), QSizeF(pixmap.size())));
}

void drawElided(QPainter& painter, const QString& text, const QRectF& box, Qt::Alignment alignment)
{
    const QFontMetricsF metrics(painter.font());
    painter.drawText(box, int(alignment | Qt::TextSingleLine),
                     metrics.elidedText(text, Qt::ElideRight, box.width()));
}

QFrame* divider()
{
    auto* line = new QFrame;
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Plain);
    line->setForegroundRole(QPalette::Mid);
    return line;
}

void setScrollingContent(QScrollArea* scroll, QWidget* content)
{
    scroll->setWidget(content);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->viewport()->setAutoFillBackground(false);
    content->setAutoFillBackground(false);
}

}  // namespace SidebarStyle
