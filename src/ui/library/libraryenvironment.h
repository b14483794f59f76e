#pragma once

#include "platform/required.h"
#include "ui/common/coloralpha.h"
#include "ui/common/uiclock.h"

#include <QColor>
#include <QFont>
#include <QPixmap>
#include <QString>

class BackgroundQueue;
class FlowFileHandoff;
class FlowImportDesk;
class HomeViewModel;
class NotificationCenter;
class ReduceMotionProvider;
enum class FlowStatus;

// What every library view shares: the model, the desktop's reduce-motion
// setting, the clock of short effects, the hand-off that shows a shared
// flow file, the root's read pool (dropped files are decoded there), the
// notification centre the library's screens talk through and the import
// desk through which flows from outside reach one library screen.
struct LibraryEnvironment {
    Required<HomeViewModel> model;
    Required<ReduceMotionProvider> motion;
    UiClock clock;
    Required<FlowFileHandoff> handoff;
    Required<BackgroundQueue> reads;
    Required<NotificationCenter> notifications;
    Required<FlowImportDesk> imports;
};

namespace LibraryStyle {
// The platform's named colours, as the library draws them.
QColor blue();
QColor red();
QColor orange();
QColor green();
QColor yellow();
QColor statusColor(FlowStatus status);
// A flow's dot: its status colour, but the warning colour for an active flow
// whose triggers cannot listen (a webhook's port is taken), which is not
// watching however green its status.
QColor dotColor(FlowStatus status, bool cannotListen);
// The colour names of the folder palette ("Red", "Orange", …) in its order.
QString folderColorName(int index);
// A 12 px round swatch of a folder colour ("#RRGGBB"), for menus.
QPixmap folderSwatch(const QString& hex);
// The font at a size in pixels and a weight.
QFont sized(QFont font, int pixels, QFont::Weight weight = QFont::Normal);
}  // namespace LibraryStyle
