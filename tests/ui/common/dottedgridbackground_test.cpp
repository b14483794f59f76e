#include "ui/common/dottedgridbackground.h"

#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

#include <limits>

namespace {

TEST(DottedGridBackground, DotCounts)
{
    const auto dots = [](double w, double h, double spacing = 20) {
        return DottedGridBackground::dots(QSizeF(w, h), spacing, 100, 1.0, 1.5);
    };
    const auto majors = [](const QList<DottedGridBackground::Dot>& list) {
        return std::count_if(list.begin(), list.end(), [](const auto& d) { return d.isMajor; });
    };
    const auto square = dots(100, 100);
    EXPECT_EQ(square.size(), 36);
    EXPECT_EQ(majors(square), 4);
    EXPECT_EQ(square.last(), (DottedGridBackground::Dot{QPointF(100, 100), 1.5, true}));
    const auto odd = dots(99, 99);
    EXPECT_EQ(odd.size(), 25);
    EXPECT_EQ(majors(odd), 1);
    EXPECT_EQ(dots(0, 0).size(), 1);
    EXPECT_TRUE(dots(-1, 10).isEmpty());

    // A spacing that would never end the walk draws no dots at all.
    for (double bad : {0.0, -20.0, std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity()})
        EXPECT_TRUE(dots(100, 100, bad).isEmpty()) << bad;
}

TEST(DottedGridBackground, PaintsThePaletteAndPassesClicksThrough)
{
    DottedGridBackground grid;
    EXPECT_TRUE(grid.testAttribute(Qt::WA_TransparentForMouseEvents));
    grid.resize(41, 41);
    grid.setDark(true);
    QImage dark = grid.grab().toImage();
    grid.setDark(false);
    QImage light = grid.grab().toImage();
    EXPECT_EQ(dark.pixel(10, 10), DottedGridBackground::colors(true).background.rgb());
    EXPECT_EQ(light.pixel(10, 10), DottedGridBackground::colors(false).background.rgb());
    EXPECT_NE(light.pixelColor(20, 20), light.pixelColor(10, 10));  // a dot

    DottedGridBackground broken(0);
    broken.resize(10, 10);
    EXPECT_EQ(broken.grab().toImage().pixel(0, 0), DottedGridBackground::colors(true).background.rgb());
}

// A repaint copies its part of the picture drawn once; that picture is the one
// drawing the dots straight onto the widget gives, and it follows the size.
TEST(DottedGridBackground, RepaintsCopyTheDrawnPicture)
{
    DottedGridBackground grid;
    grid.resize(230, 170);
    const QImage whole = grid.grab().toImage().convertToFormat(QImage::Format_ARGB32);

    QImage direct(230, 170, QImage::Format_ARGB32_Premultiplied);
    {
        QPainter painter(&direct);
        const auto palette = DottedGridBackground::colors(true);
        painter.fillRect(direct.rect(), palette.background);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        for (const auto& dot : DottedGridBackground::dots(QSizeF(230, 170), 20, 100, 1.0, 1.5)) {
            painter.setBrush(dot.isMajor ? palette.majorDot : palette.minorDot);
            painter.drawEllipse(dot.center, dot.radius, dot.radius);
        }
    }
    EXPECT_EQ(whole, direct.convertToFormat(QImage::Format_ARGB32));

    for (const QRect& part : {QRect(19, 19, 3, 3), QRect(90, 95, 25, 13), QRect(181, 121, 49, 49)})
        EXPECT_EQ(grid.grab(part).toImage().convertToFormat(QImage::Format_ARGB32), whole.copy(part))
            << part.x() << "," << part.y();

    grid.resize(270, 210);
    const QImage grown = grid.grab().toImage();
    EXPECT_NE(grown.pixelColor(260, 200), grown.pixelColor(250, 200));  // a dot in the new part
}

} // namespace
