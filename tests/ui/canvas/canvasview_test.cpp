#include "canvasfixture.h"

#include "ui/canvas/canvasgridlayer.h"

#include <QContextMenuEvent>
#include <QMenu>
#include <QShortcut>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

TEST_F(CanvasFixture, CameraIsTheViewTransform)
{
    CanvasView& view = canvas();
    canvasModel->setOffset({100, 50});
    canvasModel->setScale(2);
    view.applyCameraTransform();
    EXPECT_EQ(view.mapFromScene(QPointF(10, 10)), QPoint(120, 70));
    EXPECT_EQ(view.viewportTransform().map(QPointF(10.5, -3)), QPointF(121, 44));
}

TEST_F(CanvasFixture, LayersStackInOrderWithTheirMaps)
{
    kit.add("A", "test.step", {}, false, {0, 0});
    kit.add("B", "test.step", {}, false, {300, 0});
    kit.connect("A", "B");
    CanvasView& view = canvas();
    const QList<QGraphicsItem*> top = view.scene()->items(Qt::AscendingOrder);
    QList<QGraphicsItem*> roots;
    for (QGraphicsItem* item : top) {
        if (!item->parentItem())
            roots.append(item);
    }
    ASSERT_EQ(roots.size(), 5);
    EXPECT_EQ(roots[0], view.gridLayer());
    EXPECT_EQ(roots[1], view.connectionLayer());
    EXPECT_EQ(roots[2], view.previewLayer());
    EXPECT_EQ(roots[3], view.nodeLayer());
    EXPECT_EQ(roots[4], view.interactionLayer());
    EXPECT_EQ(view.sceneSync().nodeCardLayers().size(), 2);
    EXPECT_EQ(view.sceneSync().connectionShapeLayers().size(), 1);
    EXPECT_EQ(card("A")->parentItem(), view.nodeLayer());
}

// The tour's card listens for Escape across the whole window; on the focused
// canvas the key clears the selection and goes no further.
TEST_F(CanvasFixture, EscapeOnTheFocusedCanvasIsTheCanvasesNotTheWindows)
{
    kit.add("A", "test.step", {}, false, {0, 0});
    CanvasView& view = canvas();
    QShortcut windowEscape(QKeySequence(Qt::Key_Escape), &view);
    windowEscape.setContext(Qt::WindowShortcut);
    QSignalSpy taken(&windowEscape, &QShortcut::activated);
    view.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&view));
    view.setFocus();
    select({"A"});

    QTest::keyClick(&view, Qt::Key_Escape);
    EXPECT_TRUE(model->selection().nodeIDs().isEmpty());
    EXPECT_EQ(taken.count(), 0);
}

// The keyboard's way to the menus the right button opens: the selection's
// menu on its card, the canvas's own in the middle of an empty view.
TEST_F(CanvasFixture, TheKeyboardOpensTheMenuOfTheSelectionOrOfTheCanvas)
{
    kit.add("A", "test.step", {}, false, {0, 0});
    kit.add("B", "test.step", {}, false, {300, 0});
    CanvasView& view = canvas();
    const auto ask = [&view] {
        QContextMenuEvent fromKeys(QContextMenuEvent::Keyboard, view.rect().center(), view.mapToGlobal(view.rect().center()));
        QCoreApplication::sendEvent(&view, &fromKeys);
        return fromKeys.isAccepted();
    };
    select({"B"});
    EXPECT_TRUE(ask());
    ASSERT_TRUE(view.shownMenu());
    EXPECT_EQ(model->selection().nodeIDs(), QSet<QUuid>{kit.id("B")}) << "the selection's menu, on B";
    const QStringList nodeMenu = [&] {
        QStringList texts;
        for (const QAction* action : view.shownMenu()->actions())
            texts << action->text();
        return texts;
    }();
    view.shownMenu()->close();

    select({});
    EXPECT_TRUE(ask());
    ASSERT_TRUE(view.shownMenu());
    QStringList canvasMenu;
    for (const QAction* action : view.shownMenu()->actions())
        canvasMenu << action->text();
    EXPECT_NE(canvasMenu, nodeMenu) << "the canvas's own menu";
    view.shownMenu()->close();
}
