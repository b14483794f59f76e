#include "editortestkit.h"
#include "modelfixture.h"
#include "platform/preferences.h"
#include "support/signalcounter.h"
#include "ui/editor/canvasviewmodel.h"
#include "ui/editor/workflowuistate.h"

#include <QSettings>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <limits>

namespace {

struct CanvasFixture : ::testing::Test {
    CanvasFixture()
    {
        defineEditorType(types, "test.two_three", NodeCategory::Action, 2, 3);
        defineEditorType(types, "utility.log_viewer", NodeCategory::Utility, 1, 1);
        defineEditorType(types, "utility.time_series_viewer", NodeCategory::Utility, 1, 0);
    }
    NodeTypeRegistry types;
    ManualClock clock;
    EditorFlow kit{types, clock};
    CanvasViewModel canvas{types};
};

}  // namespace

TEST_F(CanvasFixture, ZoomKeepsTheAnchoredPointWithinTheBounds)
{
    canvas.setScale(4.0);
    SignalCounter scale(&canvas, &CanvasViewModel::scaleChanged);
    SignalCounter offset(&canvas, &CanvasViewModel::offsetChanged);
    canvas.zoom(0.5, {10, 10});
    EXPECT_EQ(scale.count() + offset.count(), 0) << "at the upper bound nothing changes";

    canvas.setScale(1.0);
    canvas.setOffset({30, -20});
    const QPointF anchor(200, 150);
    const QPointF under = canvas.viewToWorld(anchor);
    canvas.zoom(-2, anchor);
    EXPECT_DOUBLE_EQ(canvas.scale(), 0.15);
    const QPointF after = canvas.worldToView(under);
    EXPECT_NEAR(after.x(), anchor.x(), 1e-9);
    EXPECT_NEAR(after.y(), anchor.y(), 1e-9);
}

TEST_F(CanvasFixture, FitMeasuresCardsAsTheCanvasDrawsThem)
{
    kit.add("A", "test.two_three", {}, false, {100, 100});
    canvas.zoomToFit(kit.flow->nodes().values(), std::nullopt, {800, 600});
    EXPECT_DOUBLE_EQ(canvas.scale(), 1.0);
    EXPECT_EQ(canvas.offset(), QPointF(190, 139)) << "card 220 x 122, box (20,20)-(400,302) centred";

    struct Case {
        const char* name;
        QString type;
        AnyCodable::Map config;
        QSizeF size;
    };
    const Case cases[] = {
        {"viewer default", "utility.log_viewer", {}, {420, 340}},
        {"viewer width as text counts as default", "utility.log_viewer", {{"_width", AnyCodable(QStringLiteral("500"))}}, {420, 340}},
        {"viewer width as integer", "utility.log_viewer", {{"_width", AnyCodable(500)}}, {500, 340}},
        {"chart default", "utility.time_series_viewer", {{"_height", AnyCodable(300.5)}}, {480, 300.5}},
        {"unknown type", "test.nowhere", {}, {220, 74}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WorkflowNode node(QUuid::createUuid(), c.type, {}, c.config);
        EXPECT_EQ(defaultNodeSize(node, types), c.size);
    }
}

TEST_F(CanvasFixture, FitBoundsAndTheExtraRectangle)
{
    // A flow far larger than the view, and a view of no size, both stop at the lower bound.
    kit.add("A", "test.two_three", {}, false, {0, 0});
    kit.add("B", "test.two_three", {}, false, {100000, 100000});
    canvas.zoomToFit(kit.flow->nodes().values(), std::nullopt, {800, 600});
    EXPECT_DOUBLE_EQ(canvas.scale(), 0.15);
    canvas.zoomToFit(kit.flow->nodes().values(), std::nullopt, {0, 0});
    EXPECT_DOUBLE_EQ(canvas.scale(), 0.15);

    // No nodes: the default camera, even with previews showing.
    int asked = 0;
    canvas.setPreviewBoundsProvider([&] { ++asked; return std::optional<QRectF>(QRectF(-500, 0, 10, 10)); });
    canvas.zoomToFit({}, std::nullopt, {800, 600});
    EXPECT_EQ(canvas.offset(), QPointF(0, 0));
    EXPECT_DOUBLE_EQ(canvas.scale(), 1.0);
    EXPECT_EQ(asked, 0);

    // An empty extra rectangle is ignored; one left of every node widens the box.
    QList<WorkflowNodePtr> one{kit.node("A")};
    canvas.zoomToFit(one, QRectF(-1000, 0, 0, 50), {800, 600});
    const QPointF plain = canvas.offset();
    EXPECT_EQ(asked, 0) << "a given rectangle, even an empty one, is used instead of the provider";
    canvas.zoomToFit(one, std::nullopt, {800, 600});
    EXPECT_EQ(asked, 1);
    EXPECT_LT(canvas.viewToWorld({0, 0}).x(), -500) << "the previews' rectangle joins the box";
    canvas.setPreviewBoundsProvider({});
    canvas.zoomToFit(one, std::nullopt, {800, 600});
    EXPECT_EQ(canvas.offset(), plain);
}

TEST_F(CanvasFixture, TheCameraAnnouncesByItsRule)
{
    SignalCounter scale(&canvas, &CanvasViewModel::scaleChanged);
    SignalCounter offset(&canvas, &CanvasViewModel::offsetChanged);
    canvas.resetZoom();
    EXPECT_EQ(scale.take() + offset.take(), 0);
    canvas.setOffset({0, 1e-300});
    EXPECT_EQ(offset.take(), 1) << "points compare exactly";
}

// The selection is the flow model's alone: the canvas, the toolbar and the
// commands read and change this one.
TEST_F(ModelFixture, TheSelectionAnnouncesByItsRule)
{
    WorkflowViewModel& vm = open();
    SignalCounter nodes(&vm.selection(), &FlowSelection::nodeIDsChanged);
    SignalCounter connections(&vm.selection(), &FlowSelection::connectionIDsChanged);
    const QUuid a = QUuid::createUuid(), c = QUuid::createUuid();

    vm.selection().clear();
    EXPECT_EQ(nodes.take() + connections.take(), 2) << "clearing empty sets still announces both";

    vm.selection().setConnectionIDs({c});
    vm.selection().selectNode(a, false);
    vm.selection().selectNode(a, false);
    EXPECT_EQ(nodes.take(), 1) << "selecting the selected node alone again says nothing";
    EXPECT_EQ(vm.selection().connectionIDs(), QSet<QUuid>{c});
    vm.selection().setNodeIDs({a});
    EXPECT_EQ(nodes.take(), 0);
    vm.selection().selectNode(a, true);
    EXPECT_TRUE(vm.selection().nodeIDs().isEmpty());
    vm.selection().selectNode(a, true);
    vm.selection().selectNode(a, true);
    EXPECT_TRUE(vm.selection().nodeIDs().isEmpty()) << "extending twice toggles back";
    EXPECT_EQ(nodes.take(), 3);
}

namespace {

struct LayoutFixture : ::testing::Test {
    QTemporaryDir folder;
    Preferences preferences{std::make_unique<QSettings>(folder.filePath("prefs.ini"), QSettings::IniFormat)};
    QUuid flowID = QUuid::createUuid();
};

}  // namespace

TEST_F(LayoutFixture, TheRecordRoundTripsWithAllElevenEntries)
{
    {
        WorkflowUIState fresh(flowID, preferences);
        EXPECT_TRUE(fresh.isConfigExpanded());
        EXPECT_TRUE(fresh.isAgentToolsExpanded());
        EXPECT_FALSE(fresh.isDrawerExpanded());
        EXPECT_DOUBLE_EQ(fresh.canvasScale(), 1.0);

        NodeTypeRegistry types;
        CanvasViewModel canvas(types);
        canvas.setScale(2.0);
        canvas.setOffset({-300, 120});
        fresh.setVariablesExpanded(true);
        fresh.captureCamera(canvas);
        EXPECT_FALSE(preferences.contains(WorkflowUIState::key(flowID))) << "setters never save";
        fresh.save();
    }
    const QString key = WorkflowUIState::key(flowID);
    EXPECT_EQ(key, "uiState." + flowID.toString(QUuid::WithoutBraces).toUpper());
    EXPECT_EQ(preferences.value(key).toMap().size(), 11);

    WorkflowUIState reopened(flowID, preferences);
    NodeTypeRegistry types;
    CanvasViewModel canvas(types);
    reopened.applyCamera(canvas);
    EXPECT_DOUBLE_EQ(canvas.scale(), 2.0);
    EXPECT_EQ(canvas.offset(), QPointF(-300, 120));
    EXPECT_TRUE(reopened.isVariablesExpanded());
}

TEST_F(LayoutFixture, BadValuesFallBackToTheDefaults)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        const char* name;
        QVariantMap record;
        double scale, x, y;
        bool config, drawer;
    };
    const Case cases[] = {
        {"missing keys", QVariantMap{{"canvasOffsetX", 5.0}}, 1.0, 5.0, 0, true, false},
        {"scale as text", QVariantMap{{"canvasScale", "2.0"}, {"isConfigExpanded", "no"}}, 1.0, 0, 0, true, false},
        {"flag of another type", QVariantMap{{"isDrawerExpanded", 1}}, 1.0, 0, 0, true, false},
        {"scale too small", QVariantMap{{"canvasScale", 0.01}, {"canvasOffsetX", 40.0}}, 1.0, 0, 0, true, false},
        {"scale too large", QVariantMap{{"canvasScale", 9.0}}, 1.0, 0, 0, true, false},
        {"scale not a number", QVariantMap{{"canvasScale", nan}}, 1.0, 0, 0, true, false},
        {"offset infinite", QVariantMap{{"canvasScale", 2.0}, {"canvasOffsetY", inf}}, 1.0, 0, 0, true, false},
        {"scale at the bound", QVariantMap{{"canvasScale", 0.15}, {"isDrawerExpanded", true}}, 0.15, 0, 0, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        preferences.setValue(WorkflowUIState::key(flowID), c.record);
        WorkflowUIState state(flowID, preferences);
        EXPECT_DOUBLE_EQ(state.canvasScale(), c.scale);
        EXPECT_DOUBLE_EQ(state.canvasOffsetX(), c.x);
        EXPECT_DOUBLE_EQ(state.canvasOffsetY(), c.y);
        EXPECT_EQ(state.isConfigExpanded(), c.config);
        EXPECT_EQ(state.isDrawerExpanded(), c.drawer);
    }
    preferences.setValue(WorkflowUIState::key(flowID), QStringLiteral("not a record"));
    WorkflowUIState state(flowID, preferences);
    EXPECT_TRUE(state.isConfigExpanded());
}
