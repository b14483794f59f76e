#include "ui/canvas/viewerbodies.h"

#include "catalog/nodetypeids.h"
#include "model/nodeconfig.h"
#include "model/workflownode.h"
#include "ui/common/canvaspalette.h"
#include "ui/canvas/cardfonts.h"

#include <algorithm>
#include <cmath>

namespace ViewerBodies {

namespace {

double contentTop(int inletCount, int outletCount)
{
    const int rows = std::max({inletCount, outletCount, 1});
    return 54 + 24.0 * (rows - 1) + 12 + 6;
}

constexpr double noteFontSize = 13;

} // namespace

QColor noteInk(double alpha)
{
    return QColor::fromRgbF(0.15f, 0.12f, 0.05f, static_cast<float>(alpha));
}

QList<QLineF> resizeStrokes()
{
    return {QLineF(12, 16, 16, 12), QLineF(8, 16, 16, 8), QLineF(4, 16, 16, 4)};
}

Chrome chrome(double width, double height, int inletCount, int outletCount)
{
    Chrome c;
    c.size = QSizeF(width, height);
    c.titleBar = QRectF(0, 0, width, 34);
    c.stoplights[0] = QRectF(10, 13, 8, 8);
    c.stoplights[1] = QRectF(24, 13, 8, 8);
    c.stoplights[2] = QRectF(38, 13, 8, 8);
    c.copyPill = QRectF(width - 52, 7, 42, 20);
    c.copyPillText = QRectF(0, 4, 42, 12);
    c.titleLabel = QRectF(50, 9, width - 110, 16);
    c.contentTop = contentTop(inletCount, outletCount);
    c.resizeHandle = QRectF(width - 16, height - 16, 16, 16);
    c.resizeStrokes = resizeStrokes();
    c.selectionGlow = QRectF(0, 0, width, height).adjusted(-4, -4, 4, 4);
    return c;
}

QSizeF viewerNodeSize(const WorkflowNode& node, double defaultWidth, double defaultHeight)
{
    return QSizeF(nodeconfig::number(node.config(), QStringLiteral("_width")).value_or(defaultWidth),
                  nodeconfig::number(node.config(), QStringLiteral("_height")).value_or(defaultHeight));
}

QString chartValueText(double value)
{
    if (std::abs(value) < 10000 && value == std::floor(value))
        return QString::number(value, 'f', 0);
    return QString::number(value, 'f', 1);
}

Chart chart(const WorkflowNode& node, const QList<TimeSeriesStore::DataPoint>& points, int inletCount,
            int outletCount)
{
    const QSizeF size = viewerNodeSize(node, chartDefaultWidth, chartDefaultHeight);
    const double top = contentTop(inletCount, outletCount);
    Chart c;
    c.title = QStringLiteral("Time Series \u2014 ") + nodeconfig::text(node.config(), QStringLiteral("valueKey")).value_or(QStringLiteral("value"));
    c.area = QRectF(46, top, std::max(16.0, size.width() - 52), std::max(16.0, size.height() - top - 10));
    c.yMin = nodeconfig::number(node.config(), QStringLiteral("yMin")).value_or(0);
    c.yMax = nodeconfig::number(node.config(), QStringLiteral("yMax")).value_or(100);
    const auto autoRange = nodeconfig::flag(node.config(), QStringLiteral("autoRange"));
    if (autoRange != false && !points.isEmpty()) {
        double lo = points.first().value;
        double hi = lo;
        for (const auto& point : points) {
            lo = std::min(lo, point.value);
            hi = std::max(hi, point.value);
        }
        const double span = hi - lo;
        const double pad = span < 0.001 ? std::max(std::abs(hi) * 0.1, 1.0) : std::max(span * 0.15, 0.5);
        c.yMin = lo - pad;
        c.yMax = hi + pad;
    }
    c.yMaxText = chartValueText(c.yMax);
    c.yMinText = chartValueText(c.yMin);
    c.valueText = points.isEmpty() ? QStringLiteral("\u2014") : chartValueText(points.last().value);
    c.yMaxLabel = QRectF(2, top - 2, 42, 12);
    c.yMinLabel = QRectF(2, top + c.area.height() - 10, 42, 12);
    c.valueLabel = QRectF(size.width() - 80, top - 6, 72, 16);
    return c;
}

ChartPaths chartPaths(const QList<TimeSeriesStore::DataPoint>& points, double yMin, double yMax, double w, double h)
{
    ChartPaths paths;
    for (int k = 1; k <= 4; ++k)
        paths.grid.append(QLineF(0, h * k / 5, w, h * k / 5));
    if (points.size() < 2)
        return paths;
    const double range = yMax - yMin > 0 ? yMax - yMin : 1;
    const double step = w / static_cast<double>(points.size() - 1);
    for (int i = 0; i < points.size(); ++i)
        paths.line.append(QPointF(step * i, h - (points[i].value - yMin) / range * h));
    paths.fill.append(QPointF(0, h));
    paths.fill += paths.line;
    paths.fill.append(QPointF(step * static_cast<double>(points.size() - 1), h));
    return paths;
}

double logFontSize(double width)
{
    return std::clamp((width - 260) / 80 + 10.5, 10.5, 14.0);
}

LogViewer logViewer(const WorkflowNode& node, const std::optional<QString>& fileName, int inletCount,
                    int outletCount)
{
    const QSizeF size = viewerNodeSize(node, logDefaultWidth, logDefaultHeight);
    const double top = contentTop(inletCount, outletCount);
    LogViewer viewer;
    if (node.typeID() == NodeTypeID::utilityFileLogViewer)
        viewer.title = fileName.value_or(QStringLiteral("File Log"));
    else
        viewer.title = QStringLiteral("JSON Viewer");
    viewer.content = QRectF(8, top, size.width() - 16, std::max(16.0, size.height() - top - 6));
    viewer.fontSize = logFontSize(size.width());
    return viewer;
}

namespace {

struct MeasuredNote {
    NoteMarkdown::Styled text;
    bool isPlaceholder = false;
    double naturalHeight = 0;
};

MeasuredNote measureNote(const WorkflowNode& node, double width, const QColor& ink)
{
    MeasuredNote measured;
    const QString body = nodeconfig::text(node.config(), QStringLiteral("text")).value_or(QString());
    if (body.isEmpty()) {
        measured.isPlaceholder = true;
        const QString placeholder = QStringLiteral("Double-click to edit");
        QTextCharFormat format;
        format.setFont(cardFont(noteFontSize));
        QColor faded = ink;
        faded.setAlphaF(0.4f);
        format.setForeground(faded);
        measured.text.text = placeholder;
        measured.text.formats.append({0, static_cast<int>(placeholder.size()), format});
    } else {
        measured.text = NoteMarkdown::noteAttributedText(body, noteFontSize, ink);
    }
    measured.naturalHeight =
        NoteMarkdown::textHeight(measured.text, cardFont(noteFontSize), std::max(0.0, width - 24)) + 28;
    return measured;
}

} // namespace

Note note(const WorkflowNode& node, const QColor& ink)
{
    Note n;
    n.width = nodeconfig::number(node.config(), QStringLiteral("_width")).value_or(noteDefaultWidth);
    MeasuredNote measured = measureNote(node, n.width, ink);
    n.text = std::move(measured.text);
    n.isPlaceholder = measured.isPlaceholder;
    n.naturalHeight = measured.naturalHeight;
    n.height = nodeconfig::number(node.config(), QStringLiteral("_height")).value_or(std::clamp(n.naturalHeight, 60.0, 200.0));
    if (const auto hex = nodeconfig::text(node.config(), QStringLiteral("color")))
        n.color = ::sixDigitColorFromHex(*hex);
    n.textFrame = QRectF(12, 12, n.width - 24, n.height - 24);
    n.showsFade = n.naturalHeight > n.height + 1;
    if (n.showsFade)
        n.fadeFrame = QRectF(0, n.height - 24, n.width, 24);
    n.resizeHandle = QRectF(n.width - 16, n.height - 16, 16, 16);
    n.selectionGlow = QRectF(0, 0, n.width, n.height).adjusted(-4, -4, 4, 4);
    return n;
}

QSizeF noteNodeSize(const WorkflowNode& node)
{
    const double width = nodeconfig::number(node.config(), QStringLiteral("_width")).value_or(noteDefaultWidth);
    if (const auto height = nodeconfig::number(node.config(), QStringLiteral("_height")))
        return QSizeF(width, *height);
    const MeasuredNote measured = measureNote(node, width, QColor(0, 0, 0));
    return QSizeF(width, std::clamp(measured.naturalHeight, 60.0, 200.0));
}

} // namespace ViewerBodies
