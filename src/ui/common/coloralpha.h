#pragma once

#include <QColor>

// The colour helpers the painted views share, named for what they do to the
// colour's own opacity.

// `color` with its opacity replaced by `alpha` (0 to 1; outside values are
// clamped).
QColor withOpacity(QColor color, double alpha);

// `color` with its opacity multiplied by `factor` (0 to 1; outside values are
// clamped): a colour that is already translucent stays proportionally fainter.
QColor withOpacityScaled(QColor color, double factor);

// A colour from unit red, green, blue and opacity (0 to 1), as the design's
// colour values are written.
inline QColor rgbUnit(double r, double g, double b, double a = 1)
{
    return QColor::fromRgbF(float(r), float(g), float(b), float(a));
}
