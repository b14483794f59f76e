#include "ui/common/devicepixels.h"

#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

#include <cmath>

namespace {

bool whole(double value)
{
    return std::abs(value - std::round(value)) < 1e-6;
}

}  // namespace

// A rule and an image drawn by hand land on whole device pixels at every
// scale the desktop offers, wherever the widget begins (a widget at a whole
// point may begin half way into a device pixel): the rule is solid ink with
// no half-tone row beside it, and an image keeps its size.
TEST(DevicePixels, RulesAndImagesLandOnWholePixelsAtEveryScale)
{
    for (const double scale : {1.0, 1.25, 1.5, 1.75, 2.0}) {
        for (const double offset : {0.0, 0.5, 0.25, 1.6}) {
            SCOPED_TRACE(testing::Message() << "scale " << scale << ", offset " << offset);
            QImage picture(QSize(80, 80) * scale, QImage::Format_ARGB32_Premultiplied);
            picture.setDevicePixelRatio(scale);
            picture.fill(Qt::white);
            QPainter painter(&picture);
            painter.setRenderHint(QPainter::Antialiasing);
            painter.translate(offset, offset);

            const QRectF rule = DevicePixels::horizontalRule(painter, QRectF(4, 20.3, 40, 1));
            const QRectF pixels = painter.deviceTransform().mapRect(rule);
            EXPECT_TRUE(whole(pixels.top()) && whole(pixels.bottom()) && whole(pixels.left()));
            EXPECT_GE(std::round(pixels.height()), 1);
            painter.fillRect(rule, Qt::black);

            const QRectF image = DevicePixels::placed(painter, QRectF(10.3, 40.5, 14, 14));
            const QPointF corner = painter.deviceTransform().map(image.topLeft());
            EXPECT_TRUE(whole(corner.x()) && whole(corner.y()));
            EXPECT_DOUBLE_EQ(image.width(), 14);
            painter.end();

            // Down one column through the rule: white and black, no half
            // tone (a grey level or two is the arithmetic's, not a blur).
            const int column = int(pixels.center().x());
            for (int y = 0; y < picture.height(); ++y) {
                const int grey = qGray(picture.pixel(column, y));
                EXPECT_TRUE(grey <= 4 || grey >= 251) << "row " << y << " is " << grey;
            }
        }
    }
}
