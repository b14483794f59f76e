// The pointer on an offscreen canvas: drags, the rubber band, panning,
// resizing, drawing connections and the right-button menus.
#include "canvasfixture.h"

#include "engine/breakpointtable.h"
#include "store/viewers/logviewerstore.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMenu>
#include <QSignalSpy>

#include <atomic>
#include <thread>

#include <gtest/gtest.h>

TEST_F(CanvasFixture, DraggingSeveralCardsMovesThemAllAndSnapsOnRelease)
{
    kit.add("A", "test.step", {}, false, {100, 100});
    kit.add("B", "test.step", {}, false, {400, 100});
    kit.add("C", "test.step", {}, false, {100, 300});
    canvas();
    select({"A", "B", "C"});
    EXPECT_EQ(cardsShownSelected(), model->selection().nodeIDs()) << "a selection made in the flow model shows";
    const QDateTime stamped = kit.flow->updatedAt();
    clock.advance(5);
    press({150, 120});
    EXPECT_EQ(model->selection().nodeIDs().size(), 3) << "a press on a selected card keeps the selection";
    move({163, 147});
    EXPECT_EQ(kit.node("A")->position(), QPointF(113, 127)) << "not snapped while dragging";
    EXPECT_EQ(kit.node("C")->position(), QPointF(113, 327));
    EXPECT_EQ(card("B")->frame().topLeft(), QPointF(413, 127));
    EXPECT_TRUE(canvasModel->isDraggingNode());
    release({163, 147});
    EXPECT_EQ(kit.node("A")->position(), QPointF(120, 120));
    EXPECT_EQ(kit.node("B")->position(), QPointF(420, 120));
    EXPECT_EQ(kit.node("C")->position(), QPointF(120, 320));
    EXPECT_FALSE(canvasModel->isDraggingNode());
    EXPECT_GT(kit.flow->updatedAt(), stamped);
    EXPECT_EQ(cardsShownSelected(), model->selection().nodeIDs());

    // Ctrl-press on a selected card drops it and drags the others.
    press({170, 140}, Qt::ControlModifier);
    EXPECT_FALSE(model->selection().nodeIDs().contains(kit.id("A")));
    move({190, 140}, Qt::ControlModifier);
    release({190, 140}, Qt::ControlModifier);
    EXPECT_EQ(kit.node("A")->position(), QPointF(120, 120));
    EXPECT_EQ(kit.node("B")->position(), QPointF(440, 120));
}

// The second click of a double click reaches the press rules as a press of
// its own: a Ctrl double click toggles a card out and back in.
TEST_F(CanvasFixture, ADoubleClickActsAsTwoClicks)
{
    kit.add("A", "test.step", {}, false, {100, 100});
    kit.add("B", "test.step", {}, false, {400, 100});
    canvas();
    select({"A", "B"});
    const QPointF onA(150, 120);
    press(onA, Qt::ControlModifier);
    release(onA, Qt::ControlModifier);
    EXPECT_EQ(model->selection().nodeIDs(), QSet<QUuid>{kit.id("B")});
    mouse(QEvent::MouseButtonDblClick, onA, Qt::LeftButton, Qt::LeftButton, Qt::ControlModifier);
    release(onA, Qt::ControlModifier);
    EXPECT_EQ(model->selection().nodeIDs(), QSet<QUuid>({kit.id("A"), kit.id("B")}));
    EXPECT_EQ(cardsShownSelected(), model->selection().nodeIDs());
}

TEST_F(CanvasFixture, TheRubberBandSelectsWhatItMeetsAndKeepsTheLastSelection)
{
    kit.add("A", "test.step", {}, false, {60, 120});
    kit.add("B", "test.step", {}, false, {400, 400});
    const QUuid ab = kit.connect("A", "B");
    CanvasView& view = canvas();
    press({20, 100});
    ASSERT_TRUE(view.rubberBandLayer());
    move({330, 300});
    EXPECT_EQ(view.rubberBandLayer()->sceneBoundingRect().adjusted(0.5, 0.5, -0.5, -0.5), QRectF(20, 100, 310, 200));
    EXPECT_EQ(model->selection().nodeIDs(), QSet<QUuid>({kit.id("A")}));
    EXPECT_TRUE(model->selection().connectionIDs().contains(ab));
    move({30, 110});
    EXPECT_TRUE(model->selection().nodeIDs().isEmpty()) << "shrinking drops what it no longer meets";
    move({100, 300});
    release({100, 300});
    EXPECT_FALSE(view.rubberBandLayer());
    EXPECT_EQ(model->selection().nodeIDs(), QSet<QUuid>({kit.id("A")}));
    EXPECT_EQ(cardsShownSelected(), model->selection().nodeIDs());
}

TEST_F(CanvasFixture, APressNearAConnectionSelectsItAlone)
{
    kit.add("A", "test.step", {}, false, {0, 0});
    kit.add("B", "test.step", {}, false, {400, 0});
    const QUuid ab = kit.connect("A", "B");
    CanvasView& view = canvas();
    select({"A"});
    press({320, 60});
    release({320, 60});
    EXPECT_TRUE(model->selection().nodeIDs().isEmpty());
    EXPECT_EQ(model->selection().connectionIDs(), QSet<QUuid>({ab}));
    EXPECT_FALSE(view.rubberBandLayer());
    EXPECT_TRUE(view.sceneSync().connectionShapeLayers().value(ab)->isSelected);
    press({320, 60}, Qt::ControlModifier);
    EXPECT_TRUE(model->selection().connectionIDs().isEmpty()) << "Ctrl toggles the connection";
}

TEST_F(CanvasFixture, CtrlDragOnTheBackgroundPans)
{
    kit.add("A", "test.step", {}, false, {0, 0});
    CanvasView& view = canvas();
    canvasModel->setOffset({10, 20});
    view.applyCameraTransform();
    QTest::mousePress(view.viewport(), Qt::LeftButton, Qt::ControlModifier, QPoint(500, 400));
    EXPECT_TRUE(std::holds_alternative<CanvasView::Panning>(view.interactionMode()));
    QMouseEvent moved(QEvent::MouseMove, QPointF(540, 395), view.viewport()->mapToGlobal(QPointF(540, 395)),
                      Qt::NoButton, Qt::LeftButton, Qt::ControlModifier);
    QCoreApplication::sendEvent(view.viewport(), &moved);
    EXPECT_EQ(canvasModel->offset(), QPointF(50, 15));
    EXPECT_EQ(view.mapFromScene(QPointF(0, 0)), QPoint(50, 15));
    EXPECT_TRUE(view.userAdjustedViewport());
    QTest::mouseRelease(view.viewport(), Qt::LeftButton, Qt::ControlModifier, QPoint(540, 395));
    EXPECT_TRUE(std::holds_alternative<CanvasView::Idle>(view.interactionMode()));
    EXPECT_TRUE(model->selection().nodeIDs().isEmpty());
}

TEST_F(CanvasFixture, ResizingClampsSnapsAndAClickKeepsTheSize)
{
    kit.add("Log", "utility.log_viewer", {{"_width", AnyCodable(500.0)}, {"_height", AnyCodable(300.0)}}, false, {0, 0});
    kit.add("Note", "note", {}, false, {0, 400});
    kit.add("Series", "utility.time_series_viewer", {}, false, {600, 0});
    canvas();
    const auto size = [&](const char* name) {
        const auto& config = kit.node(name)->config();
        return QSizeF(config.value("_width").doubleValue().value_or(-1), config.value("_height").doubleValue().value_or(-1));
    };
    // A click on the corner without movement keeps the size at the press.
    press({495, 295});
    release({495, 295});
    EXPECT_EQ(size("Log"), QSizeF(500, 300));
    const QSizeF noteSize = card("Note")->frame().size();
    press(QPointF(noteSize.width() - 4, 400 + noteSize.height() - 4));
    release(QPointF(noteSize.width() - 4, 400 + noteSize.height() - 4));
    EXPECT_EQ(size("Note"), QSizeF(CanvasCommands::snapToGrid(noteSize.width()), CanvasCommands::snapToGrid(noteSize.height())))
        << "the size at the press, snapped; not 420 x 340";

    press({495, 295});
    move({428, 146});
    EXPECT_EQ(size("Log"), QSizeF(433, 151));
    move({0, 0});
    EXPECT_EQ(size("Log"), QSizeF(260, 140)) << "a log viewer's smallest size";
    move({428, 146});
    release({428, 146});
    EXPECT_EQ(size("Log"), QSizeF(440, 160));
    EXPECT_EQ(card("Log")->frame().size(), QSizeF(440, 160));

    press({1075, 275});
    move({0, 0});
    release({0, 0});
    EXPECT_EQ(size("Series"), QSizeF(300, 180));
    press(QPointF(noteSize.width() - 4, 400 + noteSize.height() - 4));
    move({0, 0});
    release({0, 0});
    EXPECT_EQ(size("Note"), QSizeF(140, 60));
}

TEST_F(CanvasFixture, AViewerCardsRemoveControlRemovesTheNode)
{
    kit.add("Log", "utility.log_viewer", {}, false, {100, 100});
    canvas();
    for (QPointF outside : {QPointF(105.9, 109), QPointF(124.1, 125)}) {
        press(outside);
        release(outside);
        EXPECT_TRUE(kit.node("Log")) << "just outside the control";
        EXPECT_EQ(kit.node("Log")->position(), QPointF(100, 100));
    }
    press({124, 125});
    release({124, 125});
    EXPECT_FALSE(kit.node("Log"));
    EXPECT_TRUE(view->sceneSync().nodeCardLayers().isEmpty());
}

// A viewer card's copy pill puts the viewer's text on the clipboard and says
// so, for the screen's "copied" toast; a click beside the pill copies nothing.
TEST_F(CanvasFixture, AViewerCardsCopyPillCopiesItsTextAndSaysSo)
{
    const QUuid log = kit.add("Log", "utility.log_viewer", {}, false, {100, 100});
    logViewers.setPayload(log, PayloadValue::string("the viewer's text"));
    CanvasView& view = canvas();
    QSignalSpy copied(&view, &CanvasView::viewerTextCopied);
    QGuiApplication::clipboard()->clear();
    const QRectF pill = card("Log")->copyPillFrame().translated(100, 100);
    ASSERT_FALSE(pill.isEmpty());
    const QPointF beside = pill.bottomLeft() + QPointF(-8, 8);
    press(beside);
    release(beside);
    EXPECT_EQ(copied.count(), 0);
    press(pill.center());
    release(pill.center());
    EXPECT_EQ(copied.count(), 1);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), logViewers.text(log).value_or(QString()));
    EXPECT_TRUE(QGuiApplication::clipboard()->text().contains("the viewer's text"));
    logViewers.removePayload(log);
}

TEST_F(CanvasFixture, ConnectionsAreRefusedForTheSameNodeARepeatOrACycle)
{
    kit.add("A", "test.step", {}, false, {0, 0});
    kit.add("B", "test.step", {}, false, {300, 0});
    kit.add("C", "test.step", {}, false, {600, 0});
    kit.connect("A", "B");
    kit.connect("B", "C");
    CanvasView& view = canvas();
    const QPointF aIn(0, 54), aOut(220, 54), bIn(300, 54), cOut(820, 54);

    struct Case {
        const char* name;
        QPointF from;
        QPointF to;
    };
    const Case refused[] = {{"same node", aOut, aIn}, {"repeat", aOut, bIn}, {"cycle", cOut, aIn}};
    for (const Case& c : refused) {
        const QDateTime stamped = kit.flow->updatedAt();
        clock.advance(1);
        press(c.from);
        ASSERT_TRUE(view.dragConnectionLayer()) << c.name;
        EXPECT_TRUE(canvasModel->isDraggingConnection());
        move(c.to);
        if (std::string(c.name) != "repeat")
            EXPECT_FALSE(view.dragConnectionLayer()->isValid()) << c.name;
        release(c.to);
        EXPECT_FALSE(view.dragConnectionLayer());
        EXPECT_EQ(kit.flow->connections().size(), 2) << c.name;
        EXPECT_EQ(kit.flow->updatedAt(), stamped) << c.name;
    }
    EXPECT_FALSE(view.shownMenu()) << "a refused drop on an inlet shows nothing";
    // A press on an inlet drags the card instead.
    press(bIn);
    EXPECT_FALSE(view.dragConnectionLayer());
    release(bIn);
}

TEST_F(CanvasFixture, AMismatchShowsInvalidButConnectsOnRelease)
{
    kit.add("N", "test.number_out", {}, false, {0, 0});
    kit.add("J", "test.json_in", {}, false, {300, 0});
    kit.add("S", "test.string_out", {}, false, {0, 200});
    CanvasView& view = canvas();
    press({220, 54});
    move({300, 54});
    EXPECT_FALSE(view.dragConnectionLayer()->isValid()) << "number into JSON";
    move({250, 250});
    EXPECT_TRUE(view.dragConnectionLayer()->isValid()) << "over empty canvas";
    move({300, 54});
    release({300, 54});
    ASSERT_EQ(kit.flow->connections().size(), 1);
    EXPECT_EQ(kit.flow->connections().first().sourceNodeID, kit.id("N"));
    EXPECT_EQ(view.sceneSync().connectionShapeLayers().size(), 1);

    press({220, 254});
    move({300, 54});
    EXPECT_TRUE(view.dragConnectionLayer()->isValid()) << "text into JSON";
    release({300, 54});
}

TEST_F(CanvasFixture, ReleasingOnEmptyCanvasOffersNodesThatTakeTheConnection)
{
    kit.add("A", "test.step", {}, false, {0, 0});
    CanvasView& view = canvas();
    press({220, 54});
    move({447, 331});
    release({447, 331});
    ASSERT_TRUE(view.actions().pendingConnection());
    ASSERT_TRUE(view.shownMenu());
    EXPECT_EQ(view.shownMenu()->title(), "Add Node");

    const CanvasMenu menu = CanvasCommands::addNodeMenu(types, PortDirection::Outlet);
    const QStringList categories = menu.titles();
    EXPECT_FALSE(categories.contains("Emitters"));
    EXPECT_FALSE(categories.contains("Triggers")) << "no trigger here has an inlet";
    for (const CanvasMenuItem& category : menu.items) {
        for (const CanvasMenuItem& item : category.submenu)
            EXPECT_FALSE(types.definition(item.typeID)->inlets().isEmpty()) << item.typeID.toStdString();
    }
    EXPECT_TRUE(CanvasCommands::addNodeMenu(types, std::nullopt).titles().contains("Emitters"));

    view.actions().menuNodeSelected("test.step");
    ASSERT_EQ(kit.flow->nodes().size(), 2);
    const QUuid added = *model->selection().nodeIDs().begin();
    EXPECT_EQ(kit.flow->node(added)->position(), QPointF(440, 340));
    ASSERT_EQ(kit.flow->connections().size(), 1);
    EXPECT_EQ(kit.flow->connections().first().targetNodeID, added);
    EXPECT_FALSE(view.actions().pendingConnection());
}

TEST_F(CanvasFixture, RightClickMenusFollowTheSelection)
{
    kit.add("A", "test.step", {}, false, {0, 0});
    kit.add("B", "test.step", {}, true, {0, 200});
    kit.add("C", "test.step", {}, true, {0, 400});
    kit.add("D", "test.step", {}, false, {400, 400});
    const QUuid bc = kit.connect("B", "C");
    CanvasView& view = canvas();
    select({"A", "D"});
    model->selection().setConnectionIDs({bc});
    const auto menuAt = [&](QPointF world) { return view.menuForPoint(canvasModel->worldToView(world)); };

    auto menu = menuAt({10, 210});
    ASSERT_TRUE(menu);
    EXPECT_EQ(menu->title, "Node");
    EXPECT_EQ(menu->titles(), QStringList({"Enable Node", "-", "Delete"}));
    EXPECT_EQ(model->selection().nodeIDs(), QSet<QUuid>({kit.id("B")}));
    EXPECT_TRUE(model->selection().connectionIDs().isEmpty());

    select({"A", "B", "C"});
    EXPECT_EQ(menuAt({10, 10})->titles().first(), "Disable 3 Nodes");
    select({"B", "C"});
    EXPECT_EQ(menuAt({10, 410})->titles().first(), "Enable 2 Nodes");
    view.actions().menuToggleDisableSelected();
    EXPECT_FALSE(kit.node("B")->isDisabled());
    EXPECT_TRUE(model->undoManager().canUndo());

    EXPECT_FALSE(menuAt({110, 354})) << "on the connection";
    EXPECT_EQ(model->selection().nodeIDs().size(), 2);

    menu = menuAt({47, 131 + 200});
    ASSERT_TRUE(menu);
    EXPECT_EQ(menu->title, "Add Node");
    EXPECT_EQ(view.actions().contextMenuPoint(), QPointF(47, 331));
    view.actions().menuNodeSelected("test.step");
    EXPECT_EQ(kit.flow->node(*model->selection().nodeIDs().begin())->position(), QPointF(40, 340));

    // A right-button press opens the menu itself.
    QTest::mousePress(view.viewport(), Qt::RightButton, {}, toView({600, 100}));
    ASSERT_TRUE(view.shownMenu());
    EXPECT_EQ(view.shownMenu()->title(), "Add Node");
    view.shownMenu()->close();

    press({0, 0});
    move({100, 100});
    EXPECT_FALSE(menuAt({500, 500})) << "no menu during a gesture";
    release({100, 100});
}

TEST_F(CanvasFixture, APausedCardResumesOnlyTheRunThisEditorFollows)
{
    kit.add("T", "trigger.manual", {}, false, {0, 0});
    kit.add("P", "test.pause", {}, false, {300, 0});
    kit.connect("T", "P");
    CanvasView& view = canvas();
    (void)view;
    // Another run waits at the same node.
    const QUuid otherRun = QUuid::createUuid();
    std::stop_source otherStop;
    std::atomic<bool> otherWoke = false;
    const QUuid nodeID = kit.id("P");
    std::thread other([&] {
        breakpoints.wait(otherRun, nodeID, otherStop.get_token());
        otherWoke = true;
    });
    ASSERT_TRUE(QTest::qWaitFor([&] { return breakpoints.waiterCount() == 1; }, 10000));
    model->run(std::nullopt, {}, false);
    const QUuid ours = *model->history().liveRunID();
    ASSERT_TRUE(QTest::qWaitFor([&] { return breakpoints.waitingNodes(ours).size() == 1; }, 10000));

    press({350, 30});
    release({350, 30});
    EXPECT_TRUE(model->selection().nodeIDs().contains(nodeID)) << "the selection still follows the press";
    EXPECT_EQ(kit.node("P")->position(), QPointF(300, 0)) << "no drag";
    ASSERT_TRUE(waitIdle());
    EXPECT_FALSE(otherWoke);
    EXPECT_EQ(breakpoints.waitingNodes(otherRun).size(), 1);
    breakpoints.resumeRun(otherRun);
    other.join();
}
