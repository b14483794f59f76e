#include "ui/canvas/runarrowlayer.h"

#include "ui/canvas/canvaspalette.h"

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
    // An arrow pointing up and forward, drawn at twice its 12-point size.
    QPixmap pixmap(24, 24);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(tint, 2.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.drawLine(QPointF(5, 19), QPointF(19, 5));
    painter.drawPolyline(QPolygonF({QPointF(8, 5), QPointF(19, 5), QPointF(19, 16)}));
    painter.end();
    return pixmap;
}

void RunArrowLayer::paint(QPainter* painter, const QStyleOptionGraphicsItem*, QWidget*)
{
    painter->setRenderHint(QPainter::Antialiasing);
    const QRectF pill = boundingRect();
    QColor fill = m_labelColor.isValid() ? m_labelColor : CanvasPalette::current().nodeSecondaryText;
    fill.setAlphaF(0.14f);
    painter->setPen(Qt::NoPen);
    painter->setBrush(fill);
    painter->drawRoundedRect(pill, kHeight / 2, kHeight / 2);
    QFont font;
    font.setPixelSize(11);
    font.setWeight(QFont::DemiBold);
    painter->setFont(font);
    painter->setPen(m_labelColor.isValid() ? m_labelColor : CanvasPalette::current().nodeSecondaryText);
    const QRectF text(10, 0, kWidth - 34, kHeight);
    painter->drawText(text, Qt::AlignVCenter | Qt::AlignLeft, QStringLiteral("View Flow"));
    if (!m_glyph.isNull())
        painter->drawPixmap(QRectF(kWidth - 22, 5, 12, 12), m_glyph, m_glyph.rect());
}
