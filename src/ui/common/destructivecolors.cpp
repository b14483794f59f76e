#include "ui/common/destructivecolors.h"

namespace DestructiveColor {

QColor red(bool dark)
{
    return dark ? QColor::fromRgbF(1.0f, 0.271f, 0.227f) : QColor::fromRgbF(1.0f, 0.231f, 0.188f);
}

QColor fill(bool dark)
{
    QColor color = red(dark);
    color.setAlphaF(0.12f);
    return color;
}

QColor stroke(bool dark)
{
    QColor color = red(dark);
    color.setAlphaF(0.45f);
    return color;
}

}  // namespace DestructiveColor
