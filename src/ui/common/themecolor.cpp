#include "ui/common/themecolor.h"

#include "ui/common/canvaspalette.h"
#include "ui/common/coloralpha.h"

bool paletteIsDark(const QPalette& palette)
{
    return palette.color(QPalette::Window).lightness() < 128;
}

namespace {

QColor grey(double level)
{
    return QColor::fromRgbF(float(level), float(level), float(level));
}

}  // namespace

QColor ThemeColor::value(Role role, bool dark)
{
    switch (role) {
    case Role::PanelBackground: return dark ? rgbUnit(0.145, 0.145, 0.145) : grey(0.97);
    case Role::InsetBackground: return dark ? rgbUnit(0.11, 0.11, 0.11) : grey(0.93);
    case Role::PageBackground: return dark ? rgbUnit(0.08, 0.08, 0.09) : grey(0.96);
    case Role::ControlBackground: return dark ? rgbUnit(0.16, 0.16, 0.16) : grey(0.91);
    case Role::CardBackground: return dark ? rgbUnit(0.17, 0.17, 0.19) : grey(0.93);
    case Role::Hairline: return dark ? rgbUnit(1, 1, 1, 0.08) : rgbUnit(0, 0, 0, 0.10);
    case Role::Border: return dark ? rgbUnit(1, 1, 1, 0.22) : rgbUnit(0, 0, 0, 0.18);
    case Role::CanvasBackground: return CanvasPalette::forAppearance(dark).background;
    }
    return {};
}
