#include "ui/sidebar/nodetypecard.h"

#include "ui/canvas/canvasfixture.h"

#include <QMimeData>

namespace {

// A card's drag, dropped on the editor's canvas, adds its type there.
TEST_F(CanvasFixture, APaletteCardDroppedOnTheCanvasAddsItsNodeAtTheSnappedPoint)
{
    CanvasView& view = canvas();
    NodeTypeCard card(*types.definition("test.two_three"));
    std::unique_ptr<QMimeData> data(card.createMimeData());
    const QPointF at(333, 271);
    const QPointF world = canvasModel->viewToWorld(at);

    QDragEnterEvent enter(at.toPoint(), Qt::CopyAction, data.get(), Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(view.viewport(), &enter);
    ASSERT_TRUE(enter.isAccepted());
    QDropEvent drop(at, Qt::CopyAction, data.get(), Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(view.viewport(), &drop);
    ASSERT_TRUE(drop.isAccepted());

    ASSERT_EQ(model->selection().nodeIDs().size(), 1);
    const WorkflowNodePtr added = kit.flow->node(*model->selection().nodeIDs().begin());
    EXPECT_EQ(added->typeID(), "test.two_three");
    auto snap = [](double v) { return std::round(v / 20) * 20; };
    EXPECT_EQ(added->position(), QPointF(snap(world.x() - 110), snap(world.y() - 17)));
}

}  // namespace
