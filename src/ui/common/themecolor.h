#pragma once

#include <QColor>
#include <QPalette>

// Light or dark by the palette's window colour.
bool paletteIsDark(const QPalette& palette);

// The application's shared surface and border colours, one value for the
// light and one for the dark appearance. Widgets resolve them from their own
// palette when they paint, so a palette change (which repaints) switches
// every surface at once without rebuilding anything.
//
// The names other screens use are these values: inspector background =
// panelBackground, field background = insetBackground, test-field background
// = pageBackground, pill background = controlBackground; hairline, faint
// border and field border = hairline; glass border = border.
namespace ThemeColor {

enum class Role {
    PanelBackground,
    InsetBackground,
    PageBackground,
    ControlBackground,
    CardBackground,
    Hairline,
    Border,
    CanvasBackground,
};

QColor value(Role role, bool dark);

inline QColor of(Role role, const QPalette& palette)
{
    return value(role, paletteIsDark(palette));
}

inline QColor panelBackground(const QPalette& p) { return of(Role::PanelBackground, p); }
inline QColor insetBackground(const QPalette& p) { return of(Role::InsetBackground, p); }
inline QColor pageBackground(const QPalette& p) { return of(Role::PageBackground, p); }
inline QColor controlBackground(const QPalette& p) { return of(Role::ControlBackground, p); }
inline QColor cardBackground(const QPalette& p) { return of(Role::CardBackground, p); }
inline QColor hairline(const QPalette& p) { return of(Role::Hairline, p); }
inline QColor border(const QPalette& p) { return of(Role::Border, p); }
inline QColor canvasBackground(const QPalette& p) { return of(Role::CanvasBackground, p); }

}  // namespace ThemeColor
