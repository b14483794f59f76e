#include "ui/common/coloralpha.h"

#include <algorithm>

QColor withOpacity(QColor color, double alpha)
{
    color.setAlphaF(float(std::clamp(alpha, 0.0, 1.0)));
    return color;
}

QColor withOpacityScaled(QColor color, double factor)
{
    color.setAlphaF(float(color.alphaF() * std::clamp(factor, 0.0, 1.0)));
    return color;
}
