// The canvas's parts that need no scene and no view: what a key, a drop and
// a press on a card mean, and the items, hits and actions over bare parent
// items.
#include "canvasfixture.h"

#include "ui/canvas/canvasactions.h"
#include "ui/canvas/canvasdrop.h"
#include "ui/canvas/canvashittest.h"
#include "ui/canvas/canvaskeys.h"
#include "ui/canvas/canvasports.h"
#include "ui/canvas/canvaspreviews.h"
#include "ui/canvas/canvasscenesync.h"

#include <QGraphicsRectItem>
#include <QMimeData>
#include <QUrl>

#include <gtest/gtest.h>

namespace canvasparts_test {

struct KeyCase {
    CanvasKey key;
    Qt::KeyboardModifiers modifiers;
    std::optional<CanvasKeyAction> action;
};

struct DropCase {
    const char* what;
    QList<QUrl> urls;
    std::optional<QString> text;
    CanvasDrop drop;
};

struct PartCase {
    const char* what;
    QString typeID;
    QPointF local;
    QSizeF size;
    QRectF copyPill;
    CanvasCommands::CardPart part;
};

// A flow's items over two parent items that belong to no scene.
struct BareCanvas {
    BareCanvas(const NodeTypeRegistry& types, CanvasViewModel& camera, WorkflowViewModel& model)
        : ports(types), sync(types, ports, &nodeLayer, &connectionLayer), hits(types, ports, sync, &nodeLayer),
          actions(types, sync, hits)
    {
        sync.setModel(&model);
        hits.setModel(&model);
        actions.setModels(&camera, &model);
    }

    QGraphicsRectItem nodeLayer;
    QGraphicsRectItem connectionLayer;
    CanvasPorts ports;
    CanvasSceneSync sync;
    CanvasHitTest hits;
    CanvasActions actions;
};

}  // namespace canvasparts_test

using namespace canvasparts_test;

TEST(CanvasKeyActions, EachKeyAsksForItsCommandWithItsModifiers)
{
    using C = CanvasKeyCommand;
    const Qt::KeyboardModifiers none = Qt::NoModifier;
    const Qt::KeyboardModifiers ctrl = Qt::ControlModifier;
    const Qt::KeyboardModifiers shift = Qt::ShiftModifier;
    const QList<KeyCase> cases{
        {CanvasKey::A, ctrl, CanvasKeyAction{C::selectAll}},
        {CanvasKey::A, none, std::nullopt},
        {CanvasKey::D, ctrl, CanvasKeyAction{C::duplicate}},
        {CanvasKey::D, none, CanvasKeyAction{C::toggleDisabled}},
        {CanvasKey::D, shift, std::nullopt},
        {CanvasKey::D, Qt::AltModifier, std::nullopt},
        {CanvasKey::F, none, CanvasKeyAction{C::fitView}},
        {CanvasKey::F, ctrl, std::nullopt},
        {CanvasKey::Z, ctrl, CanvasKeyAction{C::undo}},
        {CanvasKey::Z, ctrl | shift, CanvasKeyAction{C::redo}},
        {CanvasKey::Z, none, std::nullopt},
        {CanvasKey::C, ctrl, CanvasKeyAction{C::copy}},
        {CanvasKey::C, none, std::nullopt},
        {CanvasKey::V, ctrl, CanvasKeyAction{C::paste}},
        {CanvasKey::One, none, CanvasKeyAction{C::resetZoom}},
        {CanvasKey::One, ctrl, std::nullopt},
        {CanvasKey::Delete, none, CanvasKeyAction{C::deleteSelection}},
        {CanvasKey::ForwardDelete, shift, CanvasKeyAction{C::deleteSelection}},
        {CanvasKey::Escape, none, CanvasKeyAction{C::clearSelection}},
        {CanvasKey::Escape, Qt::MetaModifier, std::nullopt},
        {CanvasKey::Left, none, CanvasKeyAction{C::nudge, -1, 0}},
        {CanvasKey::Right, ctrl, CanvasKeyAction{C::nudge, 20, 0}},
        {CanvasKey::Up, shift, CanvasKeyAction{C::nudge, 0, -1}},
        {CanvasKey::Down, ctrl, CanvasKeyAction{C::nudge, 0, 20}},
    };
    for (const KeyCase& c : cases)
        EXPECT_EQ(canvasKeyAction(c.key, c.modifiers), c.action) << int(c.key) << " " << int(c.modifiers);
}

TEST_F(CanvasFixture, ADropMeansWhatItsDataSays)
{
    const QUrl file = QUrl::fromLocalFile(QStringLiteral("/tmp/in.txt"));
    const QUrl remote(QStringLiteral("https://example.com/in.txt"));
    const QList<DropCase> cases{
        {"a local file wins over text", {remote, file}, QStringLiteral("test.step"),
         {CanvasDrop::Kind::file, QStringLiteral("/tmp/in.txt")}},
        {"a known node type", {remote}, QStringLiteral("test.step"),
         {CanvasDrop::Kind::nodeType, QStringLiteral("test.step")}},
        {"an unknown type", {}, QStringLiteral("no.such.type"), {}},
        {"nothing to read", {}, std::nullopt, {}},
    };
    for (const DropCase& c : cases) {
        QMimeData data;
        data.setUrls(c.urls);
        if (c.text)
            data.setText(*c.text);
        EXPECT_EQ(CanvasDrop::of(data, types), c.drop) << c.what;
    }
    const CanvasDrop fileDrop{CanvasDrop::Kind::file, QStringLiteral("/tmp/in.txt")};
    const CanvasDrop type{CanvasDrop::Kind::nodeType, QStringLiteral("test.step")};
    EXPECT_TRUE(fileDrop.landsOn(true));
    EXPECT_FALSE(fileDrop.landsOn(false)) << "a file lands only on an input trigger";
    EXPECT_TRUE(type.landsOn(false));
    EXPECT_FALSE(CanvasDrop{}.landsOn(true));
}

TEST(CanvasCardParts, APressOnACardLandsOnTheRightPart)
{
    using P = CanvasCommands::CardPart;
    const QSizeF viewer(300, 200);
    const QRectF pill(240, 8, 40, 16);
    const QList<PartCase> cases{
        {"viewer close box", "utility.log_viewer", {10, 12}, viewer, pill, P::viewerClose},
        {"viewer close box, its far edge", "utility.log_viewer", {24, 25}, viewer, pill, P::viewerClose},
        {"viewer copy pill, within its margin", "utility.log_viewer", {237, 10}, viewer, pill, P::viewerCopyPill},
        {"viewer without a pill", "utility.log_viewer", {250, 12}, viewer, QRectF(), P::body},
        {"viewer resize corner", "utility.time_series_viewer", {290, 190}, viewer, pill, P::resizeCorner},
        {"viewer corner without a card", "utility.log_viewer", {290, 190}, QSizeF(), QRectF(), P::body},
        {"viewer body", "utility.log_viewer", {150, 100}, viewer, pill, P::body},
        {"note corner", "note", {290, 190}, viewer, QRectF(), P::resizeCorner},
        {"another type's corner", "test.step", {290, 190}, viewer, QRectF(), P::body},
        {"another type's close box place", "test.step", {10, 12}, viewer, QRectF(), P::body},
    };
    for (const PartCase& c : cases)
        EXPECT_EQ(CanvasCommands::cardPartAt(c.typeID, c.local, c.size, c.copyPill), c.part) << c.what;
    EXPECT_TRUE(CanvasCommands::overViewerResizeCorner("utility.log_viewer", {300, 200}, viewer)) << "edges count";
    EXPECT_FALSE(CanvasCommands::overViewerResizeCorner("utility.log_viewer", {301, 200}, viewer));
    EXPECT_FALSE(CanvasCommands::overViewerResizeCorner("note", {290, 190}, viewer));
}

TEST(CanvasPreviewCardPress, APressOnAPreviewCardSelectsAndOpensItsFlow)
{
    const QUuid run = QUuid::createUuid(), flow = QUuid::createUuid();
    const PreviewKey k{run, flow, QUuid::createUuid()};
    const PreviewKey other{run, flow, QUuid::createUuid()};
    struct Case {
        const char* what;
        QSet<PreviewKey> selected;
        bool toggling;
        bool locked;
        PreviewCardPress press;
    };
    const QList<Case> cases{
        {"a plain press selects the card alone", {other}, false, false, {{k}, true, true}},
        {"also when it was selected", {k, other}, false, false, {{k}, true, true}},
        {"a locked flow is not opened", {}, false, true, {{k}, true, false}},
        {"Ctrl adds it and keeps the flow's selection", {other}, true, false, {{k, other}, false, true}},
        {"Ctrl takes it out", {k, other}, true, true, {{other}, false, false}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(PreviewCardPress::of(c.selected, k, c.toggling, c.locked), c.press) << c.what;
}

// Without a scene or a view: the items follow the flow's membership and a
// node's own changes, hits fall in the flow's order, and the key actions
// leave the items in step.
TEST_F(CanvasFixture, ItemsHitsAndActionsWorkWithoutAScene)
{
    kit.add("A", "test.step", {}, false, {0, 0});
    kit.add("B", "test.step", {}, false, {400, 0});
    const QUuid ab = kit.connect("A", "B");
    open();
    CanvasViewModel camera(types);
    BareCanvas bare(types, camera, *model);
    bare.sync.syncAll();
    bare.sync.armLiveStatusObservation();
    ASSERT_EQ(bare.nodeLayer.childItems().size(), 2);
    ASSERT_EQ(bare.connectionLayer.childItems().size(), 1);
    NodeCardLayer* a = bare.sync.nodeCardLayers().value(kit.id("A"));
    ASSERT_TRUE(a);

    const QPointF insideA = a->frame().center();
    ASSERT_TRUE(bare.hits.hitTest(insideA));
    EXPECT_EQ(bare.hits.hitTest(insideA)->nodeID, kit.id("A"));
    EXPECT_EQ(bare.hits.nodeIDs(QRectF(350, -10, 100, 100)), QSet<QUuid>{kit.id("B")});
    EXPECT_FALSE(bare.hits.hitTest({300, 500}));

    kit.node("A")->setPosition({0, 100});
    EXPECT_EQ(a->frame().topLeft(), QPointF(0, 100)) << "a node's change reaches its card";

    model->selection().setNodeIDs({kit.id("B")});
    EXPECT_TRUE(bare.actions.run(CanvasKeyAction{CanvasKeyCommand::nudge, 20, 0}, QSizeF(800, 600), true));
    EXPECT_EQ(bare.sync.nodeCardLayers().value(kit.id("B"))->frame().topLeft(), QPointF(420, 0));
    EXPECT_FALSE(bare.actions.run(CanvasKeyAction{CanvasKeyCommand::clearSelection}, QSizeF(800, 600), false))
        << "Escape during a gesture goes on";
    EXPECT_TRUE(bare.actions.run(CanvasKeyAction{CanvasKeyCommand::deleteSelection}, QSizeF(800, 600), true));
    EXPECT_EQ(bare.nodeLayer.childItems().size(), 1);
    EXPECT_FALSE(bare.sync.connectionShapeLayers().contains(ab));
    EXPECT_TRUE(bare.connectionLayer.childItems().isEmpty());

    model.reset();
    EXPECT_FALSE(bare.hits.hitTest(insideA)) << "nothing is hit once the model is gone";
    EXPECT_FALSE(bare.actions.run(CanvasKeyAction{CanvasKeyCommand::selectAll}, QSizeF(800, 600), true));
    bare.sync.syncAll();
}
