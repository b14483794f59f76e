#pragma once

#include <QColor>
#include <QGraphicsItem>
#include <QPixmap>
#include <QRectF>

#include <optional>

// The "View Flow" pill in a sub-flow node's card: a press on it opens the
// flow the node calls.
class RunArrowLayer final : public QGraphicsItem {
public:
    static constexpr double kWidth = 116;
    static constexpr double kHeight = 22;

    explicit RunArrowLayer(QGraphicsItem* parent = nullptr);

    QRectF frame() const { return QRectF(pos(), QSizeF(kWidth, kHeight)); }
    void setFrame(const QRectF& frame);
    QColor labelColor() const { return m_labelColor; }
    void setLabelColor(const QColor& color);
    void setGlyph(const QPixmap& glyph);
    // The arrow drawn in `tint`, or none when it cannot be made.
    static std::optional<QPixmap> arrowGlyph(const QColor& tint);

    QRectF boundingRect() const override { return QRectF(0, 0, kWidth, kHeight); }
    void paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget) override;

private:
    QColor m_labelColor;
    QPixmap m_glyph;
};
