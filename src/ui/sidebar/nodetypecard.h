#pragma once

#include "catalog/nodetypedefinition.h"

#include <QColor>
#include <QWidget>

#include <map>
#include <memory>

class QMimeData;
class QVariantAnimation;

// One node type in the palette: a tile with its symbol in the category's
// colours (red for a destructive type), its name with a warning glyph when
// destructive, and its description cut after two lines, on a card whose fill
// and outline follow the pointer and the appearance. Dragging it carries the
// type's id as plain text with a preview of the card the drop makes.
class NodeTypeCard final : public QWidget {
    Q_OBJECT
public:
    static constexpr int kHoverMilliseconds = 150;
    static constexpr int kPreviewWidth = 220;
    static constexpr int kPreviewCornerRadius = 8;

    struct Look {
        QColor fill;
        QColor border;  // transparent for none
        bool operator==(const Look&) const = default;
    };
    // The card's fill and outline by appearance and hover; `primary` is the
    // dark appearance's primary label colour.
    static Look look(bool dark, bool hovered, const QColor& primary = Qt::white);

    explicit NodeTypeCard(const NodeTypeDefinition& definition, QWidget* parent = nullptr);
    ~NodeTypeCard() override;

    const NodeTypeDefinition& definition() const { return m_definition; }
    bool isHovered() const { return m_hovered; }
    // The pointer entered or left (also what tests call).
    void setHovered(bool hovered);
    QVariantAnimation* hoverAnimation() const { return m_hoverAnimation; }
    // The look drawn now, part way between the two rows while animating.
    Look currentLook() const;
    // The warning glyph after the name of a destructive type; null otherwise.
    QWidget* warningGlyph() const { return m_warning; }

    // What a drag of this card carries and shows.
    QMimeData* createMimeData() const;
    QPixmap dragPixmap() const;
    QPoint dragHotSpot() const;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    struct TextLayout;
    // Wrapping the texts is the dear part of a card: layouts ask for the
    // height at a width many times, and every paint needs the lines.
    const TextLayout& layoutText(int width) const;
    void placeWarning();

    NodeTypeDefinition m_definition;
    bool m_hovered = false;
    double m_hoverProgress = 0;
    QVariantAnimation* m_hoverAnimation;
    QWidget* m_warning = nullptr;
    QPoint m_pressPoint;
    bool m_pressed = false;
    mutable std::map<int, std::unique_ptr<TextLayout>> m_layouts;
};
