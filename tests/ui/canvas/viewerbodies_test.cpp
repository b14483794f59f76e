#include "ui/canvas/viewerbodies.h"

#include "model/workflownode.h"

#include <gtest/gtest.h>

namespace {

using Map = AnyCodable::Map;
using Point = TimeSeriesStore::DataPoint;

// Nodes are QObjects: tests keep them alive through a pointer.
struct NodeRef {
    std::shared_ptr<WorkflowNode> ptr;
    operator const WorkflowNode&() const { return *ptr; }
};

NodeRef node(const QString& type, const Map& config = {})
{
    return {std::make_shared<WorkflowNode>(QUuid::createUuid(), type, QPointF(), config)};
}

QList<Point> series(std::initializer_list<double> values)
{
    QList<Point> points;
    for (double v : values)
        points.append(Point{v, QDateTime()});
    return points;
}

TEST(ViewerBodies, ChartRangesAndLabels)
{
    const auto chart = ViewerBodies::chart(node(QStringLiteral("utility.time_series_viewer")), {}, 1, 0);
    EXPECT_EQ(chart.title, QStringLiteral("Time Series \u2014 value"));
    EXPECT_EQ(chart.valueText, QStringLiteral("\u2014"));
    EXPECT_EQ(chart.yMaxText, QStringLiteral("100"));
    EXPECT_EQ(chart.yMinText, QStringLiteral("0"));
    EXPECT_EQ(chart.area, QRectF(46, 72, 428, 198));
    EXPECT_EQ(chart.valueLabel, QRectF(400, 66, 72, 16));

    struct Case {
        Map config;
        QList<Point> points;
        double yMin, yMax;
        const char* minText;
        const char* maxText;
    };
    const Case cases[] = {
        {{}, series({5}), 4, 6, "4", "6"},
        {{}, series({0, 10}), -1.5, 11.5, "-1.5", "11.5"},
        {{{"autoRange", false}, {"yMin", 10}, {"yMax", 20}}, series({0, 50}), 10, 20, "10", "20"},
        {{{"autoRange", "no"}}, series({0, 10}), -1.5, 11.5, "-1.5", "11.5"},  // only the boolean false turns it off
    };
    for (const Case& c : cases) {
        const auto ch = ViewerBodies::chart(node(QStringLiteral("utility.time_series_viewer"), c.config), c.points, 1, 0);
        EXPECT_DOUBLE_EQ(ch.yMin, c.yMin);
        EXPECT_DOUBLE_EQ(ch.yMax, c.yMax);
        EXPECT_EQ(ch.yMinText, QString::fromLatin1(c.minText));
        EXPECT_EQ(ch.yMaxText, QString::fromLatin1(c.maxText));
    }

    struct Text {
        double value;
        const char* text;
    };
    for (const Text& t : {Text{42, "42"}, Text{42.5, "42.5"}, Text{10000, "10000.0"}, Text{-3, "-3"}, Text{12000, "12000.0"}})
        EXPECT_EQ(ViewerBodies::chartValueText(t.value), QString::fromLatin1(t.text));
}

TEST(ViewerBodies, ChartPaths)
{
    const auto single = ViewerBodies::chartPaths(series({5}), 4, 6, 100, 50);
    EXPECT_EQ(single.grid.size(), 4);
    EXPECT_EQ(single.grid[0], QLineF(0, 10, 100, 10));
    EXPECT_TRUE(single.line.isEmpty());
    EXPECT_TRUE(single.fill.isEmpty());

    const auto two = ViewerBodies::chartPaths(series({0, 10, 30}), 0, 20, 100, 50);
    EXPECT_EQ(two.line, QPolygonF({QPointF(0, 50), QPointF(50, 25), QPointF(100, -25)}));  // not clamped
    EXPECT_EQ(two.fill.first(), QPointF(0, 50));
    EXPECT_EQ(two.fill.last(), QPointF(100, 50));
    // A zero range counts as 1.
    EXPECT_EQ(ViewerBodies::chartPaths(series({3, 3}), 3, 3, 10, 10).line.first(), QPointF(0, 10));
}

TEST(ViewerBodies, LogViewerFontTitleAndChrome)
{
    struct Case {
        double width, size;
    };
    for (const Case& c : {Case{200, 10.5}, Case{260, 10.5}, Case{300, 11}, Case{420, 12.5}, Case{540, 14}, Case{1000, 14}})
        EXPECT_DOUBLE_EQ(ViewerBodies::logFontSize(c.width), c.size) << c.width;

    EXPECT_EQ(ViewerBodies::logViewer(node(QStringLiteral("utility.file_log_viewer")), std::nullopt, 1, 1).title,
              QStringLiteral("File Log"));
    EXPECT_EQ(ViewerBodies::logViewer(node(QStringLiteral("utility.file_log_viewer")), QStringLiteral("app.log"), 1, 1).title,
              QStringLiteral("app.log"));
    const auto json = ViewerBodies::logViewer(node(QStringLiteral("utility.log_viewer"), {{"_width", 300}}), std::nullopt, 2, 1);
    EXPECT_EQ(json.title, QStringLiteral("JSON Viewer"));
    EXPECT_EQ(json.content, QRectF(8, 96, 284, 238));
    EXPECT_DOUBLE_EQ(json.fontSize, 11);

    const auto c = ViewerBodies::chrome(420, 340, 1, 1);
    EXPECT_EQ(c.copyPill, QRectF(368, 7, 42, 20));
    EXPECT_EQ(c.titleLabel, QRectF(50, 9, 310, 16));
    EXPECT_EQ(c.resizeHandle, QRectF(404, 324, 16, 16));
    EXPECT_EQ(c.selectionGlow, QRectF(-4, -4, 428, 348));
}

TEST(ViewerBodies, NoteHeightsFadeAndColour)
{
    const auto empty = ViewerBodies::note(node(QStringLiteral("note")));
    EXPECT_TRUE(empty.isPlaceholder);
    EXPECT_EQ(empty.text.text, QStringLiteral("Double-click to edit"));
    EXPECT_EQ(empty.height, 60);
    EXPECT_FALSE(empty.showsFade);

    QStringList lines;
    for (int i = 0; i < 40; ++i)
        lines.append(QStringLiteral("- line %1").arg(i));
    const Map longText{{"text", lines.join(QLatin1Char('\n'))}};
    const auto tall = ViewerBodies::note(node(QStringLiteral("note"), longText));
    EXPECT_EQ(tall.height, 200);
    EXPECT_TRUE(tall.showsFade);
    EXPECT_EQ(tall.fadeFrame, QRectF(0, 176, 200, 24));

    Map pinned = longText;
    pinned.insert(QStringLiteral("_height"), 4000);
    const auto roomy = ViewerBodies::note(node(QStringLiteral("note"), pinned));
    EXPECT_EQ(roomy.height, 4000);
    EXPECT_FALSE(roomy.showsFade);

    // The size the automatic layout asks for matches the card's own.
    EXPECT_EQ(ViewerBodies::noteNodeSize(node(QStringLiteral("note"), longText)), QSizeF(200, 200));
    EXPECT_EQ(ViewerBodies::noteNodeSize(node(QStringLiteral("note"))), QSizeF(200, 60));

    EXPECT_EQ(ViewerBodies::note(node(QStringLiteral("note"), {{"color", "#1E90FF"}})).color, QColor(0x1E, 0x90, 0xFF));
    EXPECT_EQ(ViewerBodies::note(node(QStringLiteral("note"), {{"color", "#FFF"}})).color, std::nullopt);
    EXPECT_EQ(ViewerBodies::viewerNodeSize(node(QStringLiteral("utility.log_viewer"), {{"_width", 600}}), 420, 340),
              QSizeF(600, 340));
}

} // namespace
