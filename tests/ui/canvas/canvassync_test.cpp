// Items follow the flow in place: made or dropped only when membership
// changes, updated for a node's change, animated only where asked.
#include "canvasfixture.h"

#include "ui/canvas/canvasaccessibility.h"

#include "platform/colorschemeprovider.h"
#include "ui/canvas/canvasappearance.h"
#include "ui/canvas/canvasgridlayer.h"
#include "ui/canvas/connectionrasterlayer.h"
#include "ui/common/canvaspalette.h"
#include "ui/canvas/portdotlayer.h"
#include "ui/canvas/runarrowlayer.h"

#include <QPointer>
#include <QScopeGuard>

#include <gtest/gtest.h>

namespace {

AnyCodable::Map callingConfig(const QUuid& flowID)
{
    AnyCodable::Map invocation{{"workflowID", AnyCodable(flowID.toString(QUuid::WithoutBraces).toUpper())}};
    AnyCodable::Map spec{{"invocations", AnyCodable(AnyCodable::List{AnyCodable(invocation)})}};
    return {{"runSpec", AnyCodable(spec)}};
}

}  // namespace

TEST_F(CanvasFixture, DeletingANodeTakesExactlyItsItems)
{
    kit.add("A", "test.step", {}, false, {0, 0});
    kit.add("B", "test.step", {}, false, {300, 0});
    kit.add("C", "test.step", {}, false, {600, 0});
    const QUuid ab = kit.connect("A", "B");
    const QUuid bc = kit.connect("B", "C");
    const QUuid ac = kit.connect("A", "C");
    CanvasView& view = canvas();
    NodeCardLayer* a = card("A");
    NodeCardLayer* c = card("C");
    ConnectionShapeLayer* acLayer = view.sceneSync().connectionShapeLayers().value(ac);

    model->removeNode(kit.id("B"));
    view.sceneSync().syncNodeLayers();
    view.sceneSync().syncConnectionLayers();
    EXPECT_EQ(view.sceneSync().nodeCardLayers().size(), 2);
    EXPECT_EQ(card("A"), a);
    EXPECT_EQ(card("C"), c);
    EXPECT_FALSE(view.sceneSync().connectionShapeLayers().contains(ab));
    EXPECT_FALSE(view.sceneSync().connectionShapeLayers().contains(bc));
    EXPECT_EQ(view.sceneSync().connectionShapeLayers().value(ac), acLayer);
    EXPECT_EQ(view.nodeLayer()->childItems().size(), 2);
    EXPECT_EQ(view.connectionLayer()->childItems().size(), 1);
}

TEST_F(CanvasFixture, ANodeChangeMovesItsCardAndConnectionsOnly)
{
    kit.add("A", "test.step", {}, false, {0, 0});
    kit.add("B", "test.step", {}, false, {300, 0});
    const QUuid ab = kit.connect("A", "B");
    CanvasView& view = canvas();
    const QList<QGraphicsItem*> before = view.scene()->items();
    kit.node("B")->setPosition({400, 40});
    EXPECT_EQ(card("B")->frame().topLeft(), QPointF(400, 40)) << "followed without a sync call";
    EXPECT_EQ(view.sceneSync().connectionShapeLayers().value(ab)->to(), QPointF(400, 94));
    EXPECT_EQ(view.scene()->items().size(), before.size()) << "no item made";
}

// A drag step moves the dragged cards and their connections and touches
// nothing else: a full sync of the canvas at each pointer move made moving
// the cards of a large flow stutter.
TEST_F(CanvasFixture, ADragStepRedrawsOnlyTheDraggedCardsAndTheirConnections)
{
    kit.add("A", "test.step", {}, false, {0, 0});
    kit.add("B", "test.step", {}, false, {300, 0});
    kit.add("C", "test.step", {}, false, {0, 300});
    kit.add("D", "test.step", {}, false, {300, 300});
    const QUuid ab = kit.connect("A", "B");
    CanvasView& view = canvas();
    // Joined after the canvas was made: the card's move still finds it.
    const QUuid ac = kit.connect("A", "C");
    const QUuid cd = kit.connect("C", "D");
    ConnectionShapeLayer* abLayer = view.sceneSync().connectionShapeLayers().value(ab);
    ConnectionShapeLayer* acLayer = view.sceneSync().connectionShapeLayers().value(ac);
    ConnectionShapeLayer* cdLayer = view.sceneSync().connectionShapeLayers().value(cd);
    ASSERT_TRUE(abLayer && acLayer && cdLayer);
    const QPointF abFrom = abLayer->from();
    const QPointF acFrom = acLayer->from();
    press({50, 20});
    // A picture no sync would draw: only a sync of this connection would
    // set it right.
    cdLayer->updatePath({-50, -50}, {-40, -40}, std::nullopt);
    move({90, 20});
    EXPECT_EQ(card("A")->frame().topLeft(), QPointF(40, 0));
    EXPECT_EQ(abLayer->from(), abFrom + QPointF(40, 0));
    EXPECT_EQ(acLayer->from(), acFrom + QPointF(40, 0));
    EXPECT_EQ(cdLayer->from(), QPointF(-50, -50)) << "a connection away from the dragged card is left alone";
    release({90, 20});
}

// Dragged cards carry their pictures along: a move draws no card again, the
// dragged ones nor the others, and a curve between two dragged cards lands
// where both ends went; what shows is what a fresh drawing shows. A click
// that moves the selection draws only the cards that gain or lose the
// outline, and a change of what a card shows draws it again. Drawing every
// selected card again at each pointer move made dragging many cards crawl.
TEST_F(CanvasFixture, DraggedCardsKeepTheirPicturesAndTheirCurvesFollow)
{
    kit.add("A", "test.step", {}, false, {0, 0});
    kit.add("B", "test.step", {}, false, {300, 0});
    kit.add("C", "test.step", {}, false, {0, 300});
    kit.add("D", "test.step", {}, false, {300, 300});
    const QUuid ab = kit.connect("A", "B");
    const QUuid bc = kit.connect("B", "C");
    CanvasView& view = canvas();
    // Every card wholly in view: the view keeps only what shows of a card.
    canvasModel->setOffset(QPointF(100, 100));
    view.applyCameraTransform();
    // The cards' entrance is over (its glow draws them at each of its
    // frames) and the dashes stand still.
    for (NodeCardLayer* layer : view.sceneSync().nodeCardLayers())
        layer->effects().animations.setTime(120000);
    setConnectionDashesMoving(false);
    const auto moving = qScopeGuard([] { setConnectionDashesMoving(true); });
    select({"A", "B"});
    QImage frame(view.viewport()->size(), QImage::Format_ARGB32_Premultiplied);
    const auto draw = [&] {
        QCoreApplication::processEvents();
        view.viewport()->render(&frame);
        return frame;
    };
    const auto renders = [&] {
        QMap<QString, int> counts;
        for (const char* name : {"A", "B", "C", "D"})
            counts.insert(QString::fromUtf8(name), card(name)->renderCount());
        return counts;
    };
    draw();
    const QMap<QString, int> drawn = renders();
    for (const int count : drawn)
        ASSERT_GT(count, 0);
    ConnectionShapeLayer* abLayer = view.sceneSync().connectionShapeLayers().value(ab);
    ConnectionShapeLayer* bcLayer = view.sceneSync().connectionShapeLayers().value(bc);
    const QPointF abFrom = abLayer->from(), abTo = abLayer->to(), bcFrom = bcLayer->from(), bcTo = bcLayer->to();

    press({50, 20});
    for (const QPointF at : {QPointF(70, 30), QPointF(90, 60)}) {
        move(at);
        draw();
    }
    EXPECT_EQ(renders(), drawn) << "a move draws no card again";
    EXPECT_EQ(card("A")->frame().topLeft(), QPointF(40, 40));
    EXPECT_EQ(card("B")->frame().topLeft(), QPointF(340, 40));
    EXPECT_EQ(abLayer->from(), abFrom + QPointF(40, 40));
    EXPECT_EQ(abLayer->to(), abTo + QPointF(40, 40));
    EXPECT_EQ(bcLayer->from(), bcFrom + QPointF(40, 40));
    EXPECT_EQ(bcLayer->to(), bcTo) << "the end on a card left in place stays";
    // What shows of the dragged cards is what a fresh drawing of them shows.
    const auto dragged = [&] {
        const QImage shown = draw();
        QList<QImage> cards;
        for (const char* name : {"A", "B"})
            cards << shown.copy(view.mapFromScene(card(name)->sceneBoundingRect()).boundingRect());
        return cards;
    };
    const QList<QImage> carried = dragged();
    card("A")->update();
    card("B")->update();
    EXPECT_EQ(dragged(), carried) << "the carried pictures are what a fresh drawing shows";
    release({90, 60});

    const QMap<QString, int> beforeClick = renders();
    press(card("C")->frame().center());
    release(card("C")->frame().center());
    draw();
    const QMap<QString, int> afterClick = renders();
    EXPECT_EQ(cardsShownSelected(), QSet<QUuid>{kit.id("C")});
    for (const char* name : {"A", "B", "C"})
        EXPECT_GT(afterClick.value(name), beforeClick.value(name)) << name << " gained or lost the outline";
    EXPECT_EQ(afterClick.value("D"), beforeClick.value("D")) << "a card the click left alone is not drawn again";

    kit.node("D")->setCustomName(QStringLiteral("Renamed"));
    draw();
    EXPECT_GT(card("D")->renderCount(), afterClick.value("D")) << "a new title is drawn";
}

// Select All, Delete and Undo on a flow of many joined cards: the scene is
// emptied and then made again card for card and curve for curve, every
// card where its node is and every curve between its ports.
TEST_F(CanvasFixture, DeletingAndUndoingManyCardsEmptiesAndRestoresTheScene)
{
    QStringList names;
    for (int i = 0; i < 30; ++i) {
        names << QStringLiteral("N%1").arg(i);
        kit.add(names.last(), "test.step", {}, false, {double(i % 6) * 300, double(i / 6) * 160});
        if (i > 0)
            kit.connect(names[i - 1], names[i]);
        if (i >= 6 && i % 2 == 0)
            kit.connect(names[i - 6], names[i]);
    }
    CanvasView& view = canvas();
    const auto picture = [&] {
        QMap<QUuid, QString> shown;
        for (auto it = view.sceneSync().nodeCardLayers().cbegin(); it != view.sceneSync().nodeCardLayers().cend(); ++it)
            shown.insert(it.key(), QStringLiteral("card %1,%2").arg(it.value()->frame().x()).arg(it.value()->frame().y()));
        const auto& curves = view.sceneSync().connectionShapeLayers();
        for (auto it = curves.cbegin(); it != curves.cend(); ++it)
            shown.insert(it.key(), QStringLiteral("curve %1,%2 %3,%4")
                                       .arg(it.value()->from().x()).arg(it.value()->from().y())
                                       .arg(it.value()->to().x()).arg(it.value()->to().y()));
        return shown;
    };
    const QMap<QUuid, QString> before = picture();
    const Workflow::ConnectionMap connections = kit.flow->connections();
    ASSERT_EQ(before.size(), 30 + connections.size());

    key(Qt::Key_A, 0, Qt::ControlModifier);
    key(Qt::Key_Delete, 0);
    QCoreApplication::processEvents();
    EXPECT_TRUE(kit.flow->nodes().isEmpty());
    EXPECT_TRUE(kit.flow->connections().isEmpty());
    EXPECT_TRUE(picture().isEmpty());
    EXPECT_TRUE(view.nodeLayer()->childItems().isEmpty());
    EXPECT_TRUE(view.connectionLayer()->childItems().isEmpty());

    key(Qt::Key_Z, 0, Qt::ControlModifier);
    QCoreApplication::processEvents();
    EXPECT_EQ(kit.flow->connections(), connections);
    EXPECT_EQ(picture(), before);
    EXPECT_EQ(view.connectionLayer()->childItems().size(), connections.size());

    // The restored cards are followed again: a move takes their curves along.
    kit.node("N7")->setPosition({640, 180});
    for (const Connection& connection : connections) {
        if (connection.targetNodeID == kit.id("N7"))
            EXPECT_EQ(view.sceneSync().connectionShapeLayers().value(connection.id)->to(), QPointF(640, 234));
    }
}

TEST_F(CanvasFixture, BecomingIncomingPulsesEachConnectionIntoTheNodeOnce)
{
    kit.add("A", "test.step", {}, false, {0, 0});
    kit.add("B", "test.step", {}, false, {0, 200});
    kit.add("C", "test.step", {}, false, {300, 0});
    const QUuid ac = kit.connect("A", "C");
    const QUuid bc = kit.connect("B", "C");
    const QUuid ab = kit.connect("A", "B");
    CanvasView& view = canvas();
    kit.node("C")->setExecutionStatus(NodeExecutionStatus::incoming());
    view.sceneSync().syncNodeLayers();
    view.sceneSync().syncNodeLayers();
    EXPECT_EQ(view.sceneSync().connectionShapeLayers().value(ac)->pulseCount(), 1);
    EXPECT_EQ(view.sceneSync().connectionShapeLayers().value(bc)->pulseCount(), 1);
    EXPECT_EQ(view.sceneSync().connectionShapeLayers().value(ab)->pulseCount(), 0);
    // A 0.5 s pulse: the head arrives after 0.5 s, the tail 15 % later.
    EXPECT_EQ(view.sceneSync().connectionShapeLayers().value(ac)->pulseAnimation()->duration(), 575);
    kit.node("C")->setExecutionStatus(NodeExecutionStatus::running());
    kit.node("C")->setExecutionStatus(NodeExecutionStatus::incoming());
    EXPECT_EQ(view.sceneSync().connectionShapeLayers().value(ac)->pulseCount(), 2) << "a new transition pulses again";
}

TEST_F(CanvasFixture, InletsTakeTheFeedingOutletsColourAndDisabledEndsFade)
{
    kit.add("N", "test.number_out", {}, false, {0, 0});
    kit.add("J", "test.json_in", {}, false, {300, 0});
    kit.add("Off", "test.step", {}, true, {0, 200});
    kit.add("On", "test.step", {}, false, {300, 200});
    Connection typed{QUuid::createUuid(), kit.id("N"), "outlet_0", kit.id("J"), "inlet_0"};
    kit.flow->putConnection(typed);
    const QUuid faded = kit.connect("Off", "On");
    CanvasView& view = canvas();
    const QColor number = portDataTypeColor(PortDataType::Number);
    EXPECT_EQ(card("J")->inputPortLayers().first()->fillColor(), number);
    // The curve rests in the source port's colour at 0.7 alpha.
    EXPECT_EQ(view.sceneSync().connectionShapeLayers().value(typed.id)->strokeColor().rgb(), number.rgb());
    EXPECT_NEAR(view.sceneSync().connectionShapeLayers().value(typed.id)->strokeColor().alphaF(), 0.7, 0.01);
    EXPECT_TRUE(view.sceneSync().connectionShapeLayers().value(faded)->passesThroughDisabledNode);
    EXPECT_LT(view.sceneSync().connectionShapeLayers().value(faded)->strokeColor().alphaF(), 0.5);

    // The source port goes away: the curve keeps its path, the inlet its own colour.
    const QPointF oldEnd = view.sceneSync().connectionShapeLayers().value(typed.id)->to();
    Connection broken = typed;
    broken.sourcePortID = "outlet_gone";
    kit.flow->putConnection(broken);
    view.sceneSync().syncConnectionLayers();
    EXPECT_EQ(view.sceneSync().connectionShapeLayers().value(typed.id)->to(), oldEnd);
    EXPECT_EQ(card("J")->inputPortLayers().first()->fillColor(), portDataTypeColor(PortDataType::Json));
}

TEST_F(CanvasFixture, TheFlowModelsSelectionShowsAConnectionSelected)
{
    kit.add("A", "test.step", {}, false, {0, 0});
    kit.add("B", "test.step", {}, false, {300, 0});
    const QUuid ab = kit.connect("A", "B");
    CanvasView& view = canvas();
    EXPECT_FALSE(view.sceneSync().connectionShapeLayers().value(ab)->isSelected);
    model->selection().setConnectionIDs({ab});
    EXPECT_TRUE(view.sceneSync().connectionShapeLayers().value(ab)->isSelected);
    model->selection().clear();
    EXPECT_FALSE(view.sceneSync().connectionShapeLayers().value(ab)->isSelected);
}

TEST_F(CanvasFixture, NewCardsGlowInTurnOnlyWhenSeveralArrive)
{
    CanvasView& view = canvas();
    kit.add("One", "test.step", {}, false, {0, 0});
    view.sceneSync().syncNodeLayers();
    EXPECT_FALSE(card("One")->animation("entranceGlow"));

    kit.add("A", "test.step", {}, false, {0, 100});
    kit.add("B", "test.step", {}, false, {0, 200});
    kit.add("C", "test.step", {}, false, {0, 300});
    view.sceneSync().syncNodeLayers();
    // Driven by setting the animation time: each glow peaks at the same
    // moment after its own start, and the starts are 0, 0.06 and 0.12 s.
    QList<int> peaks;
    for (NodeCardLayer* layer : view.sceneSync().nodeCardLayers()) {
        if (layer == card("One"))
            continue;
        ASSERT_TRUE(layer->animation("entranceGlow"));
        EXPECT_EQ(layer->animation("entranceGlow")->duration(), 900);
        int peak = -1;
        double best = 0;
        for (int t = 0; t <= 400; t += 5) {
            layer->effects().animations.setTime(t);
            const double value = layer->effects().animations.value("shadowOpacity").value_or(QVariant(0.0)).toDouble();
            if (value > best + 1e-9) {
                best = value;
                peak = t;
            }
        }
        peaks.append(peak);
    }
    std::sort(peaks.begin(), peaks.end());
    ASSERT_EQ(peaks.size(), 3);
    EXPECT_EQ(peaks[1] - peaks[0], 60);
    EXPECT_EQ(peaks[2] - peaks[0], 120);
    EXPECT_LT(peaks[0], 900) << "the first glows at once";
}

// An undo brings deleted cards back as one arrival: a few glow in turn, and
// many come back at once with nothing left animating. In turn, the glows of
// 500 cards took half a minute, the canvas repainting cards all along.
TEST_F(CanvasFixture, AnUndoOfManyCardsBringsThemBackWithoutEntranceGlows)
{
    constexpr quint32 kZ = 52, kDelete = 119;
    constexpr qsizetype most = CanvasSceneSync::maxEntranceGlows;
    CanvasView& view = canvas();
    const struct {
        qsizetype cards;
        qsizetype glowing;
    } cases[] = {{3, 3}, {most, most}, {most + 1, 0}, {120, 0}};
    int group = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.cards);
        QSet<QUuid> ids;
        for (qsizetype i = 0; i < c.cards; ++i)
            ids.insert(kit.add(QStringLiteral("G%1-%2").arg(group).arg(i), "test.step", {}, false,
                               {double(i % 20) * 300, double(group * 1000 + (i / 20) * 140)}));
        ++group;
        view.sceneSync().syncAll();
        model->selection().setNodeIDs(ids);
        key(Qt::Key_Delete, kDelete);
        ASSERT_FALSE(view.sceneSync().nodeCardLayers().contains(*ids.cbegin()));
        key(Qt::Key_W, kZ, Qt::ControlModifier);
        qsizetype glowing = 0;
        qsizetype animating = 0;
        for (const QUuid& id : std::as_const(ids)) {
            const NodeCardLayer* layer = view.sceneSync().nodeCardLayers().value(id);
            ASSERT_TRUE(layer) << "the undo brought every card back";
            glowing += layer->animation("entranceGlow") != nullptr;
            animating += layer->effects().animations.isRunning();
        }
        EXPECT_EQ(glowing, c.glowing);
        EXPECT_EQ(animating, c.glowing);
    }
}

TEST_F(CanvasFixture, RunArrowsFollowCallingNodes)
{
    defineEditorType(types, "action.run_ferrowisp", NodeCategory::Action, 1, 1, "Run Flow");
    kit.add("Calls", "action.run_ferrowisp", callingConfig(QUuid::createUuid()), false, {100, 100});
    kit.add("Idle", "action.run_ferrowisp", {}, false, {400, 100});
    CanvasView& view = canvas();
    view.sceneSync().refreshRunNodePreviews();
    ASSERT_EQ(view.sceneSync().runArrowLayers().size(), 1);
    RunArrowLayer* arrow = view.sceneSync().runArrowLayers().value(kit.id("Calls"));
    ASSERT_TRUE(arrow);
    const QRectF frame = card("Calls")->frame();
    EXPECT_EQ(arrow->frame(), QRectF(frame.right() - 128, frame.bottom() - 28, 116, 22));
    EXPECT_EQ(arrow->labelColor(), nodeCategoryColor(NodeCategory::Action));
    // A moved card takes its arrow along.
    kit.node("Calls")->setPosition(QPointF(250, 180));
    const QRectF moved = card("Calls")->frame();
    ASSERT_EQ(moved.topLeft(), QPointF(250, 180));
    EXPECT_EQ(arrow->frame(), QRectF(moved.right() - 128, moved.bottom() - 28, 116, 22));

    QUuid jumped;
    QObject::connect(&view, &CanvasView::jumpToFlowRequested, &view, [&](const QUuid& id) { jumped = id; });
    press(arrow->frame().center());
    release(arrow->frame().center());
    EXPECT_FALSE(jumped.isNull()) << "the arrow opens the called flow";
    EXPECT_TRUE(model->selection().nodeIDs().isEmpty()) << "and leaves the selection";

    kit.node("Calls")->setConfig({});
    view.sceneSync().refreshRunNodePreviews();
    EXPECT_TRUE(view.sceneSync().runArrowLayers().isEmpty());
}

TEST_F(CanvasFixture, AnAppearanceSwitchRemakesCardsAndConnectionsButKeepsArrows)
{
    defineEditorType(types, "action.run_ferrowisp", NodeCategory::Action, 1, 1, "Run Flow");
    kit.add("A", "action.run_ferrowisp", callingConfig(QUuid::createUuid()), false, {0, 0});
    kit.add("B", "test.step", {}, false, {300, 0});
    const QUuid ab = kit.connect("A", "B");
    FixedColorSchemeProvider scheme(ColorScheme::Dark);
    CanvasView& view = canvas();
    view.appearance().setColorSchemeProvider(&scheme);
    view.sceneSync().refreshRunNodePreviews();
    EXPECT_EQ(CanvasPalette::current(), CanvasPalette::dark());
    EXPECT_EQ(view.backgroundBrush().color(), CanvasPalette::dark().background);
    QPointer<NodeCardLayer> oldCard = card("A");
    QPointer<ConnectionShapeLayer> oldConnection = view.sceneSync().connectionShapeLayers().value(ab);
    RunArrowLayer* arrow = view.sceneSync().runArrowLayers().value(kit.id("A"));

    scheme.setColorScheme(ColorScheme::Light);
    EXPECT_EQ(CanvasPalette::current(), CanvasPalette::light());
    EXPECT_EQ(view.backgroundBrush().color(), CanvasPalette::light().background);
    EXPECT_EQ(view.gridLayer()->minorDotColor(), CanvasPalette::light().gridDotMinor);
    EXPECT_FALSE(oldCard) << "made again";
    EXPECT_FALSE(oldConnection);
    EXPECT_TRUE(card("A"));
    EXPECT_TRUE(view.sceneSync().connectionShapeLayers().value(ab));
    EXPECT_EQ(view.sceneSync().nodeCardLayers().size(), 2);
    EXPECT_EQ(view.sceneSync().runArrowLayers().value(kit.id("A")), arrow);
    view.appearance().setColorSchemeProvider(nullptr);
    CanvasPalette::setCurrent(CanvasPalette::dark());
}

TEST_F(CanvasFixture, WithoutModelsOnlyTheGridIsDrawn)
{
    CanvasView bare(types);
    bare.applyCameraTransform();
    bare.sceneSync().syncNodeLayers();
    bare.sceneSync().syncConnectionLayers();
    EXPECT_TRUE(bare.sceneSync().nodeCardLayers().isEmpty());
    EXPECT_FALSE(bare.hits().hitTest({0, 0}));
    EXPECT_TRUE(canvasAccessibleCards(bare).isEmpty());
}
