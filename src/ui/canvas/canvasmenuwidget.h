#pragma once

#include "ui/canvas/canvasmenu.h"

#include <QColor>

#include <functional>

class QMenu;
class QWidget;

// A canvas menu shown as a QMenu: titles as plain text, the items' symbols
// tinted, submenus nested. A chosen item goes to `chosen`.
QMenu* buildCanvasMenu(const CanvasMenu& menu, const QColor& tint, const std::function<void(const CanvasMenuItem&)>& chosen,
                       QWidget* parent);
