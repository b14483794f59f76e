#pragma once

#include "store/viewers/timeseriesstore.h"
#include "ui/canvas/notemarkdown.h"

#include <QColor>
#include <QLineF>
#include <QList>
#include <QPolygonF>
#include <QRectF>
#include <QSizeF>
#include <QString>

#include <optional>

class WorkflowNode;

// The geometry and texts of the three cards that draw a body of their own:
// the chart viewer, the log viewers (a little terminal window) and the sticky
// note. Pure computations in the card's own coordinates (origin top-left, y
// down); the card item applies them.
namespace ViewerBodies {

constexpr double chartDefaultWidth = 480;
constexpr double chartDefaultHeight = 280;
constexpr double logDefaultWidth = 420;
constexpr double logDefaultHeight = 340;
constexpr double noteDefaultWidth = 200;
// The ink of a note's text and marks.
QColor noteInk(double alpha = 1);

// The window chrome both viewer kinds share.
struct Chrome {
    QSizeF size;
    QRectF titleBar;
    QRectF stoplights[3];
    QRectF copyPill;
    QRectF copyPillText;   // inside the pill
    QRectF titleLabel;
    double contentTop = 0;
    QRectF resizeHandle;
    QList<QLineF> resizeStrokes;  // inside the handle
    QRectF selectionGlow;         // the card grown by 4
};
Chrome chrome(double width, double height, int inletCount, int outletCount);
// The three grip strokes of a 16-point resize handle.
QList<QLineF> resizeStrokes();

// Width and height from `_width` and `_height`, else the defaults.
QSizeF viewerNodeSize(const WorkflowNode& node, double defaultWidth, double defaultHeight);

struct Chart {
    QString title;
    QRectF area;           // the chart content, relative to the card
    double yMin = 0;
    double yMax = 100;
    QString yMinText;
    QString yMaxText;
    QString valueText;     // the newest value, or an em dash
    QRectF yMaxLabel;
    QRectF yMinLabel;
    QRectF valueLabel;
};
Chart chart(const WorkflowNode& node, const QList<TimeSeriesStore::DataPoint>& points, int inletCount,
            int outletCount);
QString chartValueText(double value);

// The lines of a chart of size w × h; no line and no fill below two points.
struct ChartPaths {
    QList<QLineF> grid;
    QPolygonF line;
    QPolygonF fill;
};
ChartPaths chartPaths(const QList<TimeSeriesStore::DataPoint>& points, double yMin, double yMax, double w, double h);

struct LogViewer {
    QString title;
    QRectF content;
    double fontSize = 12.5;
};
// `fileName` is what the file log store knows of a file log viewer's file.
LogViewer logViewer(const WorkflowNode& node, const std::optional<QString>& fileName, int inletCount,
                    int outletCount);
double logFontSize(double width);

struct Note {
    double width = noteDefaultWidth;
    double height = 60;
    double naturalHeight = 60;
    bool isPlaceholder = false;
    NoteMarkdown::Styled text;
    std::optional<QColor> color;  // a valid `color` configuration
    QRectF textFrame;
    bool showsFade = false;
    QRectF fadeFrame;
    QRectF resizeHandle;
    QRectF selectionGlow;
};
Note note(const WorkflowNode& node, const QColor& ink = noteInk());
QSizeF noteNodeSize(const WorkflowNode& node);

} // namespace ViewerBodies
