#include "ui/sidebar/nodedragpreview.h"

#include "catalog/nodetypeids.h"
#include "ui/common/themecolor.h"
#include "ui/sidebar/sidebarstyle.h"

#include <QApplication>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

// Three box blurs in a row come close to a Gaussian of the same radius; the
// alpha channel is all a shadow needs.
void blurAlpha(QImage& image, int radius)
{
    if (radius <= 0)
        return;
    const int width = image.width();
    const int height = image.height();
    std::vector<int> alpha(size_t(width) * size_t(height));
    for (int y = 0; y < height; ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = 0; x < width; ++x)
            alpha[size_t(y) * size_t(width) + size_t(x)] = qAlpha(line[x]);
    }
    std::vector<int> scratch(alpha.size());
    const int box = std::max(1, radius / 3);
    auto pass = [&](bool horizontal) {
        const int outer = horizontal ? height : width;
        const int inner = horizontal ? width : height;
        for (int o = 0; o < outer; ++o) {
            auto at = [&](int i) -> int& {
                return horizontal ? alpha[size_t(o) * size_t(width) + size_t(i)]
                                  : alpha[size_t(i) * size_t(width) + size_t(o)];
            };
            auto out = [&](int i) -> int& {
                return horizontal ? scratch[size_t(o) * size_t(width) + size_t(i)]
                                  : scratch[size_t(i) * size_t(width) + size_t(o)];
            };
            int sum = 0;
            for (int i = -box; i <= box; ++i)
                sum += at(std::clamp(i, 0, inner - 1));
            for (int i = 0; i < inner; ++i) {
                out(i) = sum / (2 * box + 1);
                sum += at(std::min(i + box + 1, inner - 1)) - at(std::max(i - box, 0));
            }
        }
        alpha.swap(scratch);
    };
    for (int round = 0; round < 3; ++round) {
        pass(true);
        pass(false);
    }
    for (int y = 0; y < height; ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < width; ++x)
            line[x] = qRgba(0, 0, 0, alpha[size_t(y) * size_t(width) + size_t(x)]);
    }
}

}  // namespace

NodeDragPreview::NodeDragPreview(NodeTypeDefinition definition, double width, double cornerRadius)
    : m_definition(std::move(definition)), m_width(width), m_cornerRadius(cornerRadius)
{
}

bool NodeDragPreview::isNote() const
{
    return m_definition.id == NodeTypeID::note;
}

QSize NodeDragPreview::size() const
{
    if (isNote())
        return {200, 60};
    const qsizetype rows = std::max<qsizetype>({m_definition.inlets().size(), m_definition.outlets().size(), 1});
    return {int(std::lround(m_width)), int(rows * 24 + 50)};
}

int NodeDragPreview::shadowMargin()
{
    return int(std::ceil(kShadowBlur + kShadowOffsetY)) + 2;
}

QImage NodeDragPreview::renderShape(bool dark, qreal devicePixelRatio) const
{
    const QSize shape = size();
    QImage image(shape * devicePixelRatio, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(devicePixelRatio);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    const QRectF bounds(QPointF(0, 0), QSizeF(shape));
    const QColor categoryColor = nodeCategoryColor(m_definition.category);
    QFont base = QApplication::font();

    if (isNote()) {
        QPainterPath tile;
        tile.addRoundedRect(bounds, 6, 6);
        painter.fillPath(tile, categoryColor);
        painter.setFont(SidebarStyle::sized(base, 13));
        painter.setPen(QColor::fromRgbF(0.15f, 0.12f, 0.05f));
        painter.drawText(bounds.adjusted(12, 12, -12, -12), Qt::AlignCenter, QStringLiteral("Note"));
        return image;
    }

    QPainterPath card;
    card.addRoundedRect(bounds, m_cornerRadius, m_cornerRadius);
    painter.setClipPath(card);
    painter.fillRect(bounds, ThemeColor::value(ThemeColor::Role::CardBackground, dark));
    const QRectF band(0, 0, bounds.width(), kBandHeight);
    painter.fillRect(band, categoryColor);
    const QColor ink = nodeCategoryForegroundColor(m_definition.category);
    const QRectF symbol(10, 0, 13, kBandHeight);
    SidebarStyle::drawSymbol(painter, m_definition.icon, ink, symbol, 12);
    painter.setFont(SidebarStyle::sized(base, 12, QFont::DemiBold));
    painter.setPen(ink);
    SidebarStyle::drawElided(painter, m_definition.name, QRectF(symbol.right() + 6, 0, bounds.width() - symbol.right() - 16, kBandHeight),
                             Qt::AlignLeft | Qt::AlignVCenter);
    return image;
}

QPixmap NodeDragPreview::render(bool dark, qreal devicePixelRatio) const
{
    // Composed in device pixels.
    QImage shape = renderShape(dark, devicePixelRatio);
    shape.setDevicePixelRatio(1);
    const int margin = shadowMargin();
    const QSize full = size() + QSize(2 * margin, 2 * margin);
    QImage shadow(full * devicePixelRatio, QImage::Format_ARGB32);
    shadow.fill(Qt::transparent);
    {
        // The shape's silhouette, moved down by the offset.
        QPainter painter(&shadow);
        painter.drawImage(QPointF(margin * devicePixelRatio, (margin + kShadowOffsetY) * devicePixelRatio), shape);
    }
    blurAlpha(shadow, int(std::lround(kShadowBlur * devicePixelRatio)));
    QImage result(full * devicePixelRatio, QImage::Format_ARGB32_Premultiplied);
    result.fill(Qt::transparent);
    {
        QPainter painter(&result);
        painter.setOpacity(0.4);
        painter.drawImage(0, 0, shadow);
        painter.setOpacity(1);
        painter.drawImage(QPointF(margin * devicePixelRatio, margin * devicePixelRatio), shape);
    }
    result.setDevicePixelRatio(devicePixelRatio);
    return QPixmap::fromImage(result);
}
