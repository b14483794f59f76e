#include "ui/canvas/runarrowlayer.h"

#include "ui/common/canvaspalette.h"
#include "ui/canvas/cardfonts.h"
#include "ui/common/iconmap.h"

#include <QFontMetricsF>

#include <QPainter>

RunArrowLayer::RunArrowLayer(QGraphicsItem* parent) : QGraphicsItem(parent)
{
    setAcceptedMouseButtons(Qt::NoButton);
}

void RunArrowLayer::setFrame(const QRectF& frame)
{
    if (pos() != frame.topLeft())
        setPos(frame.topLeft());
}

void RunArrowLayer::setLabelColor(const QColor& color)
{
    if (m_labelColor == color)
        return;
    m_labelColor = color;
    update();
}

void RunArrowLayer::setGlyph(const QPixmap& glyph)
{
    m_glyph = glyph;
    update();
}

std::optional<QPixmap> RunArrowLayer::arrowGlyph(const QColor& tint)
{
    if (!tint.isValid())
        return std::nullopt;
    // The bundled "arrow.up.forward" symbol at 11 points, drawn sharp at twice
    // the size.
    QPixmap glyph = symbolPixmap(QStringLiteral("arrow.up.forward"), tint, 11, 2.0);
    if (glyph.isNull())
        return std::nullopt;
    return glyph;
}

void RunArrowLayer::paint(QPainter* painter, const QStyleOptionGraphicsItem*, QWidget*)
{
    painter->setRenderHint(QPainter::Antialiasing);
    const QRectF tag = boundingRect();
    // A small dark tag whatever the appearance, like the run badges on cards.
    painter->setPen(Qt::NoPen);
    painter->setBrush(QColor::fromRgbF(0.08f, 0.08f, 0.1f, 0.9f));
    painter->drawRoundedRect(tag, 4, 4);
    const double w = tag.width();
    const double h = tag.height();
    const QFont font = cardMonospacedFont(12, QFont::Medium);
    painter->setFont(font);
    painter->setPen(m_labelColor.isValid() ? m_labelColor : CanvasPalette::current().nodeSecondaryText);
    const QRectF label(10, (h - 15) / 2, w - 36, 15);
    painter->drawText(label, Qt::AlignVCenter | Qt::AlignLeft,
                      QFontMetricsF(font).elidedText(QStringLiteral("View Flow"), Qt::ElideRight, label.width()));
    if (!m_glyph.isNull())
        painter->drawPixmap(QRectF(w - 21, (h - 11) / 2, 11, 11), m_glyph, m_glyph.rect());
}
