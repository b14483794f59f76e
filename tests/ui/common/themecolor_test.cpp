#include "ui/common/themecolor.h"

#include "ui/common/canvaspalette.h"

#include <QPainter>
#include <QWidget>

#include <gtest/gtest.h>

namespace {

QColor rgbF(double r, double g, double b, double a = 1)
{
    return QColor::fromRgbF(float(r), float(g), float(b), float(a));
}

// Paints the panel background it resolves from its own palette.
class Panel : public QWidget {
protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter(this).fillRect(rect(), ThemeColor::panelBackground(palette()));
    }
};

QPalette paletteWithWindow(const QColor& window)
{
    QPalette palette;
    palette.setColor(QPalette::Window, window);
    return palette;
}

}  // namespace

TEST(ThemeColor, LightAndDarkValues)
{
    using Role = ThemeColor::Role;
    struct Case { Role role; QColor light; QColor dark; };
    const Case cases[] = {
        {Role::PanelBackground, rgbF(0.97, 0.97, 0.97), rgbF(0.145, 0.145, 0.145)},
        {Role::InsetBackground, rgbF(0.93, 0.93, 0.93), rgbF(0.11, 0.11, 0.11)},
        {Role::PageBackground, rgbF(0.96, 0.96, 0.96), rgbF(0.08, 0.08, 0.09)},
        {Role::ControlBackground, rgbF(0.91, 0.91, 0.91), rgbF(0.16, 0.16, 0.16)},
        {Role::CardBackground, rgbF(0.93, 0.93, 0.93), rgbF(0.17, 0.17, 0.19)},
        {Role::Hairline, rgbF(0, 0, 0, 0.10), rgbF(1, 1, 1, 0.08)},
        {Role::Border, rgbF(0, 0, 0, 0.18), rgbF(1, 1, 1, 0.22)},
        {Role::CanvasBackground, CanvasPalette::light().background, CanvasPalette::dark().background},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ThemeColor::value(c.role, false), c.light) << int(c.role);
        EXPECT_EQ(ThemeColor::value(c.role, true), c.dark) << int(c.role);
    }
    EXPECT_EQ(ThemeColor::canvasBackground(paletteWithWindow(Qt::black)), rgbF(0.055, 0.055, 0.07));
}

TEST(ThemeColor, APaletteChangeRepaintsWithTheOtherValue)
{
    Panel panel;
    panel.resize(20, 20);
    panel.setPalette(paletteWithWindow(Qt::white));
    panel.show();
    EXPECT_EQ(panel.grab().toImage().pixelColor(10, 10).rgb(), ThemeColor::value(ThemeColor::Role::PanelBackground, false).rgb());
    panel.setPalette(paletteWithWindow(QColor(30, 30, 30)));
    EXPECT_EQ(panel.grab().toImage().pixelColor(10, 10).rgb(), ThemeColor::value(ThemeColor::Role::PanelBackground, true).rgb());
}
