#pragma once

#include <QColor>
#include <QImage>
#include <QRect>
#include <QString>
#include <QWidget>

#include <algorithm>
#include <cstdlib>
#include <vector>

#include <gtest/gtest.h>

// Probes of what a screen picture shows, for the screen tests: the ground's
// lightness, a widget's place in the picture, and whether something (text, a
// border, an icon) was drawn there against the ground.
namespace screenprobe {

// `local` of `child` in the picture grabbed from `root`, in image pixels.
inline QPoint pixelOf(const QImage& image, const QWidget& root, const QWidget& child, QPoint local)
{
    const QPoint logical = &child == &root ? local : child.mapTo(&root, local);
    return (QPointF(logical) * image.devicePixelRatio()).toPoint();
}

// `child`'s rectangle in the picture grabbed from `root`, in image pixels,
// clipped to the picture.
inline QRect rectOf(const QImage& image, const QWidget& root, const QWidget& child)
{
    const QPoint topLeft = pixelOf(image, root, child, QPoint(0, 0));
    const QSize size = (QSizeF(child.size()) * image.devicePixelRatio()).toSize();
    return QRect(topLeft, size).intersected(image.rect());
}

inline QColor colorOf(const QImage& image, const QWidget& root, const QWidget& child, QPoint local)
{
    return image.pixelColor(pixelOf(image, root, child, local));
}

// The lightness (0-255) most of `rect` has: its median, so text and icons on
// it don't move it.
inline int groundLightness(const QImage& image, QRect rect = {})
{
    if (rect.isNull())
        rect = image.rect();
    rect = rect.intersected(image.rect());
    std::vector<int> values;
    const int step = std::max(1, std::min(rect.width(), rect.height()) / 60);
    for (int y = rect.top(); y <= rect.bottom(); y += step)
        for (int x = rect.left(); x <= rect.right(); x += step)
            values.push_back(image.pixelColor(x, y).lightness());
    if (values.empty())
        return -1;
    std::nth_element(values.begin(), values.begin() + values.size() / 2, values.end());
    return values[values.size() / 2];
}

// How many pixels of `rect` stand out from its ground by more than
// `contrast` in lightness: text, lines, icons.
inline int inkPixels(const QImage& image, QRect rect = {}, int contrast = 60)
{
    if (rect.isNull())
        rect = image.rect();
    rect = rect.intersected(image.rect());
    const int ground = groundLightness(image, rect);
    int count = 0;
    for (int y = rect.top(); y <= rect.bottom(); ++y)
        for (int x = rect.left(); x <= rect.right(); ++x)
            if (std::abs(image.pixelColor(x, y).lightness() - ground) > contrast)
                ++count;
    return count;
}

// Whether `rect` is mostly dark (true), mostly light (false), the threshold
// the middle grey.
inline bool looksDark(const QImage& image, QRect rect = {})
{
    return groundLightness(image, rect) < 128;
}

// The picture's ground follows the appearance, and something stands on it:
// a screen that drew nothing, or drew in the other appearance, fails.
inline void expectScreen(const QImage& image, bool dark, const QString& name, int minimumInk = 200)
{
    ASSERT_FALSE(image.isNull()) << name.toStdString();
    const int ground = groundLightness(image);
    if (dark)
        EXPECT_LT(ground, 100) << name.toStdString() << ": the ground is dark";
    else
        EXPECT_GT(ground, 160) << name.toStdString() << ": the ground is light";
    EXPECT_GE(inkPixels(image), minimumInk) << name.toStdString() << ": something is drawn on the ground";
}

// Whether the two colours are alike within `tolerance` in each channel.
inline bool near(const QColor& a, const QColor& b, int tolerance = 24)
{
    return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance
           && std::abs(a.blue() - b.blue()) <= tolerance;
}

}  // namespace screenprobe
