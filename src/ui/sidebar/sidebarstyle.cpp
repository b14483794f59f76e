#include "ui/sidebar/sidebarstyle.h"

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
    const QRectF target(box.center().x() - size / 2.0, box.center().y() - size / 2.0, size, size);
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
