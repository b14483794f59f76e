#pragma once

#include "catalog/nodetypedefinition.h"

#include <QPixmap>
#include <QSize>

// The image that follows the pointer while a node type is dragged from the
// palette: a mock-up of the card the drop makes (a band in the category's
// colour with the type's symbol and name over an empty body, as high as the
// canvas draws a new card of an ordinary type), or a plain tile for a note.
// Both cast a soft shadow.
class NodeDragPreview {
public:
    static constexpr double kShadowBlur = 6;
    static constexpr double kShadowOffsetY = 2;
    static constexpr double kBandHeight = 34;

    NodeDragPreview(NodeTypeDefinition definition, double width, double cornerRadius);

    bool isNote() const;
    // The card's (or the tile's) own size, without the shadow.
    QSize size() const;
    // Margin around the shape that the shadow needs.
    static int shadowMargin();

    // The preview with its shadow; the shape starts at (shadowMargin,
    // shadowMargin) in device-independent pixels.
    QPixmap render(bool dark, qreal devicePixelRatio = 1.0) const;
    // Only the shape, for tests that read its colours.
    QImage renderShape(bool dark, qreal devicePixelRatio = 1.0) const;

private:
    NodeTypeDefinition m_definition;
    double m_width;
    double m_cornerRadius;
};
