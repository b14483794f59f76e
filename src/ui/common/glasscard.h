#pragma once

#include "ui/common/themecolor.h"

#include <QColor>
#include <QImage>
#include <QWidget>

class QPainter;

// White dots on a square grid anchored at the top-left corner, for a faint
// texture: for every column i in 0…⌊w/spacing⌋+1 and row j in 0…⌊h/spacing⌋+1
// a dot of `dotRadius` centred at (i·spacing, j·spacing). Takes no clicks.
struct DotTexture {
    double spacing = 14;  // must be positive
    double dotRadius = 0.5;
    double opacity = 0.06;

    void paint(class QPainter& painter, const QSizeF& size) const;
};

class DotTextureView : public QWidget {
    Q_OBJECT
public:
    explicit DotTextureView(DotTexture texture, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    DotTexture m_texture;
};

// The frosted-glass panel: translucent material in a rounded rectangle, the
// dot texture, a light top highlight, a hairline border and a soft shadow. The
// sheer variant lets more through and casts no visible shadow. Colours follow
// the widget palette's light or dark appearance at paint time.
class GlassCard : public QWidget {
    Q_OBJECT
public:
    explicit GlassCard(double cornerRadius = 12, bool sheer = false, QWidget* parent = nullptr);

    double cornerRadius() const { return m_cornerRadius; }
    bool sheer() const { return m_sheer; }

    // The colours of the layers for an appearance.
    struct Look {
        double materialOpacity;
        QColor hairline;  // the border colour at 70 % of its opacity
        QColor shadow;    // transparent for the sheer card
        double shadowBlur;
        QPointF shadowOffset;
    };
    static Look look(bool dark, bool sheer);

    // Room the shadow needs outside the card's rectangle.
    static QMargins shadowMargins();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void paintCard(QPainter& painter) const;

    double m_cornerRadius;
    bool m_sheer;
    QImage m_picture;  // the card as last drawn, for this size, ratio and palette
    bool m_pictureDark = false;
    QRgb m_pictureBase = 0;
};
