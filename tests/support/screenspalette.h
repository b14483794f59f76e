#pragma once

#include <QColor>
#include <QPalette>

// The desktop's window colours in light and dark, as the screen tests draw a
// window in them (the offscreen platform's own palette is neither).
inline QPalette windowPalette(bool dark)
{
    QPalette palette;
    const QColor window = dark ? QColor(30, 30, 32) : QColor(240, 240, 242);
    const QColor text = dark ? QColor(235, 235, 235) : QColor(30, 30, 32);
    palette.setColor(QPalette::Window, window);
    palette.setColor(QPalette::Base, dark ? QColor(44, 44, 46) : QColor(255, 255, 255));
    palette.setColor(QPalette::Button, dark ? QColor(58, 58, 60) : QColor(250, 250, 250));
    palette.setColor(QPalette::ButtonText, text);
    palette.setColor(QPalette::WindowText, text);
    palette.setColor(QPalette::Text, text);
    palette.setColor(QPalette::PlaceholderText, dark ? QColor(150, 150, 155) : QColor(110, 110, 115));
    palette.setColor(QPalette::Highlight, QColor(10, 132, 255));
    palette.setColor(QPalette::Mid, dark ? QColor(70, 70, 72) : QColor(200, 200, 204));
    return palette;
}
