#include "ui/common/glasscard.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

void DotTexture::paint(QPainter& painter, const QSizeF& size) const
{
    if (!(spacing > 0))
        return;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(255, 255, 255, int(std::lround(opacity * 255))));
    const int columns = int(std::floor(size.width() / spacing)) + 1;
    const int rows = int(std::floor(size.height() / spacing)) + 1;
    for (int i = 0; i <= columns; ++i)
        for (int j = 0; j <= rows; ++j)
            painter.drawEllipse(QPointF(i * spacing, j * spacing), dotRadius, dotRadius);
    painter.restore();
}

DotTextureView::DotTextureView(DotTexture texture, QWidget* parent) : QWidget(parent), m_texture(texture)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void DotTextureView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    m_texture.paint(painter, size());
}

GlassCard::GlassCard(double cornerRadius, bool sheer, QWidget* parent)
    : QWidget(parent), m_cornerRadius(cornerRadius), m_sheer(sheer)
{
    setAttribute(Qt::WA_TranslucentBackground);
    setContentsMargins(shadowMargins());
}

GlassCard::Look GlassCard::look(bool dark, bool sheer)
{
    Look look;
    look.materialOpacity = sheer ? 0.45 : 1.0;
    look.hairline = ThemeColor::value(ThemeColor::Role::Border, dark);
    look.hairline.setAlphaF(look.hairline.alphaF() * 0.7f);
    look.shadow = sheer ? QColor(0, 0, 0, 0) : (dark ? QColor::fromRgbF(0, 0, 0, 0.55f) : QColor::fromRgbF(0, 0, 0, 0.10f));
    look.shadowBlur = 9;
    look.shadowOffset = QPointF(0, 4);
    return look;
}

QMargins GlassCard::shadowMargins()
{
    return QMargins(10, 6, 10, 14);
}

// The card is drawn once into a picture and the picture shown: whatever
// moves over or beside it (the tour's breathing ring, a popover's rows)
// repaints it often, and its shadow and texture are the costliest fills of
// the window.
void GlassCard::paintEvent(QPaintEvent*)
{
    const qreal ratio = devicePixelRatioF();
    const bool dark = paletteIsDark(palette());
    const QRgb base = palette().color(QPalette::Base).rgba();
    if (m_picture.isNull() || m_picture.size() != size() * ratio || m_picture.devicePixelRatio() != ratio
        || m_pictureDark != dark || m_pictureBase != base) {
        m_picture = QImage(size() * ratio, QImage::Format_ARGB32_Premultiplied);
        m_picture.setDevicePixelRatio(ratio);
        m_picture.fill(Qt::transparent);
        m_pictureDark = dark;
        m_pictureBase = base;
        QPainter picture(&m_picture);
        paintCard(picture);
    }
    QPainter painter(this);
    painter.drawImage(0, 0, m_picture);
}

void GlassCard::paintCard(QPainter& painter) const
{
    painter.setRenderHint(QPainter::Antialiasing);
    const bool dark = paletteIsDark(palette());
    const Look l = look(dark, m_sheer);
    const QRectF card = QRectF(rect()).marginsRemoved(shadowMargins());
    QPainterPath shape;
    shape.addRoundedRect(card, m_cornerRadius, m_cornerRadius);

    // Shadow: widening translucent outlines approximate the blur.
    if (l.shadow.alpha() > 0) {
        const int steps = int(l.shadowBlur);
        for (int i = steps; i >= 1; --i) {
            QColor c = l.shadow;
            c.setAlphaF(l.shadow.alphaF() * (1.0 - double(i) / (steps + 1)) / 6.0);
            QPainterPath spread;
            spread.addRoundedRect(card.translated(l.shadowOffset).adjusted(-i / 2.0, -i / 2.0, i / 2.0, i / 2.0),
                                  m_cornerRadius + i / 2.0, m_cornerRadius + i / 2.0);
            painter.fillPath(spread, c);
        }
    }

    // Material: a translucent wash of the window colour.
    QColor material = palette().color(QPalette::Base);
    material.setAlphaF((dark ? 0.55 : 0.72) * l.materialOpacity);
    painter.fillPath(shape, material);

    painter.save();
    painter.setClipPath(shape);
    painter.translate(card.topLeft());
    DotTexture{14, 0.5, 0.06}.paint(painter, card.size());
    painter.restore();

    const QRectF inner = card.adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath border;
    border.addRoundedRect(inner, std::max(0.0, m_cornerRadius - 0.5), std::max(0.0, m_cornerRadius - 0.5));
    QLinearGradient highlight(card.topLeft(), QPointF(card.left(), card.center().y()));
    highlight.setColorAt(0, QColor(255, 255, 255, int(0.10 * 255)));
    highlight.setColorAt(1, QColor(255, 255, 255, 0));
    QPen highlightPen(QBrush(highlight), 1);
    painter.strokePath(border, highlightPen);
    painter.strokePath(border, QPen(l.hairline, 1));
}
