#include "ui/canvas/canvasemptystateview.h"

#include "catalog/nodetypedefinition.h"
#include "ui/common/coloralpha.h"

#include <QPainter>
#include <QPainterPath>

namespace {

constexpr double kCardWidth = 84;
constexpr double kStripHeight = 16;
constexpr double kBodyHeight = 34;
constexpr double kConnectorWidth = 34;
constexpr double kRadius = 7;
constexpr double kSpacing = 22;
constexpr double kPictureWidth = 3 * kCardWidth + 2 * kConnectorWidth;  // 320
constexpr double kPictureHeight = kStripHeight + kBodyHeight;            // 50

QFont hintFont()
{
    QFont font;
    font.setPixelSize(13);
    font.setWeight(QFont::Medium);
    return font;
}

// A card of one category: a tinted title strip over a faint body, outlined.
void drawMiniCard(QPainter& painter, const QPointF& at, NodeCategory category, const QColor& primary)
{
    const QRectF card(at, QSizeF(kCardWidth, kPictureHeight));
    QPainterPath outline;
    outline.addRoundedRect(card, kRadius, kRadius);
    QPainterPath strip;
    strip.addRect(QRectF(at, QSizeF(kCardWidth, kStripHeight)));
    QPainterPath body;
    body.addRect(QRectF(at + QPointF(0, kStripHeight), QSizeF(kCardWidth, kBodyHeight)));
    painter.fillPath(strip.intersected(outline), withOpacityScaled(nodeCategoryColor(category), 0.45));
    painter.fillPath(body.intersected(outline), withOpacityScaled(primary, 0.05));
    painter.setPen(QPen(withOpacityScaled(primary, 0.1), 1));
    painter.setBrush(Qt::NoBrush);
    painter.drawRoundedRect(card.adjusted(0.5, 0.5, -0.5, -0.5), kRadius, kRadius);
}

}  // namespace

CanvasEmptyStateView::CanvasEmptyStateView(QWidget* parent) : QWidget(parent)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_TranslucentBackground);
    setAccessibleName(hintText);
}

QSize CanvasEmptyStateView::sizeHint() const
{
    const QFontMetrics metrics(hintFont());
    const int width = std::max(int(kPictureWidth), metrics.horizontalAdvance(hintText)) + 8;
    return {width, int(kPictureHeight + kSpacing) + metrics.height() + 8};
}

void CanvasEmptyStateView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor primary = palette().color(QPalette::WindowText);
    const QColor secondary = palette().color(QPalette::PlaceholderText);
    const QFontMetricsF metrics(hintFont());
    const double total = kPictureHeight + kSpacing + metrics.height();
    const double top = (height() - total) / 2;
    double x = (width() - kPictureWidth) / 2;

    const NodeCategory categories[] = {NodeCategory::Trigger, NodeCategory::Transformer, NodeCategory::Action};
    for (int i = 0; i < 3; ++i) {
        drawMiniCard(painter, QPointF(x, top), categories[i], primary);
        x += kCardWidth;
        if (i < 2) {
            QPen dashed(withOpacityScaled(secondary, 0.45), 1.5, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin);
            dashed.setDashPattern({4 / 1.5, 4 / 1.5});
            painter.setPen(dashed);
            const double y = top + kPictureHeight / 2;
            painter.drawLine(QPointF(x, y), QPointF(x + kConnectorWidth, y));
            x += kConnectorWidth;
        }
    }
    painter.setFont(hintFont());
    painter.setPen(secondary);
    painter.drawText(QRectF(0, top + kPictureHeight + kSpacing, width(), metrics.height()), Qt::AlignCenter, hintText);
}
