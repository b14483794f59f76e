#pragma once

#include "ui/common/themecolor.h"

#include <QColor>
#include <QPalette>

// The colours that mark destructive actions wherever they show: warning
// icons and titles, the tinted backgrounds and outlines of warnings, and the
// canvas's drawing. The red is the desktop's system red of the appearance;
// the fill and stroke are that red at 12 % and 45 % opacity.
namespace DestructiveColor {

QColor red(bool dark);
QColor fill(bool dark);
QColor stroke(bool dark);

inline QColor red(const QPalette& palette) { return red(paletteIsDark(palette)); }
inline QColor fill(const QPalette& palette) { return fill(paletteIsDark(palette)); }
inline QColor stroke(const QPalette& palette) { return stroke(paletteIsDark(palette)); }

}  // namespace DestructiveColor
