#include "canvasfixture.h"

#include "ui/canvas/canvasgridlayer.h"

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
