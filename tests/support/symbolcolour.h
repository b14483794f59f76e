#pragma once

#include <QAbstractButton>
#include <QColor>
#include <QImage>
#include <QSize>

// The most opaque pixel of a button's symbol drawn at `size` (the button's own
// icon size when left out): the colour the symbol was drawn in.
inline QColor symbolColour(const QAbstractButton* button, QSize size = {})
{
    const QImage image = button->icon().pixmap(size.isValid() ? size : button->iconSize()).toImage();
    QColor best;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (!best.isValid() || image.pixelColor(x, y).alpha() > best.alpha())
                best = image.pixelColor(x, y);
    return best;
}
