// The editor's host of the canvas: one first fit, the refresh token, the
// view size, the empty-state hint.
#include "canvasfixture.h"

#include "ui/canvas/canvasemptystateview.h"
#include "ui/canvas/workflowcanvasview.h"

#include <gtest/gtest.h>

// The host sits in a shown window, as in the editor, at no size at first.
struct HostFixture : CanvasFixture {
    WorkflowCanvasView& host()
    {
        if (!model)
            open();
        canvasModel = std::make_unique<CanvasViewModel>(types);
        window = std::make_unique<QWidget>();
        window->resize(1000, 800);
        auto* created = new WorkflowCanvasView(*canvasModel, *model, window.get());
        created->setGeometry(0, 0, 0, 0);
        return *created;
    }
    void showWindow()
    {
        window->show();
        QCoreApplication::processEvents();
    }
    std::unique_ptr<QWidget> window;
};

TEST_F(HostFixture, FitsOnceWhenTheViewFirstHasASize)
{
    kit.add("A", "test.step", {}, false, {1000, 1000});
    WorkflowCanvasView& view = host();
    CanvasView* ready = nullptr;
    view.onCanvasReady = [&](CanvasView* canvas) { ready = canvas; };
    EXPECT_FALSE(ready) << "told later, not inside the constructor";
    showWindow();
    EXPECT_EQ(ready, view.canvasView());
    EXPECT_EQ(canvasModel->offset(), QPointF(0, 0));
    view.resize(800, 600);
    QCoreApplication::processEvents();
    EXPECT_EQ(canvasModel->viewSize(), QSizeF(800, 600));
    EXPECT_EQ(canvasModel->worldToView({1110, 1037}), QPointF(400, 300)) << "fitted: the card is centred";
    canvasModel->setOffset({5, 5});
    view.resize(900, 700);
    QCoreApplication::processEvents();
    EXPECT_EQ(canvasModel->viewSize(), QSizeF(900, 700));
    EXPECT_EQ(canvasModel->offset(), QPointF(5, 5)) << "later resizes do not fit again";
}

TEST_F(HostFixture, NoFitForAnEmptyFlowOrAStoredCamera)
{
    WorkflowCanvasView& empty = host();
    empty.resize(800, 600);
    showWindow();
    EXPECT_TRUE(empty.emptyState()->isVisible());
    kit.add("A", "test.step", {}, false, {1000, 1000});
    empty.resize(700, 500);
    QCoreApplication::processEvents();
    EXPECT_EQ(canvasModel->offset(), QPointF(0, 0)) << "empty at the first size: never fitted";
    EXPECT_FALSE(empty.emptyState()->isVisible()) << "the hint goes with the first node";
    window.reset();

    WorkflowCanvasView& stored = host();
    stored.setStoredCamera(WorkflowCanvasView::StoredCamera{{-30, 40}, 0.5});
    stored.resize(800, 600);
    showWindow();
    EXPECT_EQ(canvasModel->offset(), QPointF(-30, 40));
    EXPECT_EQ(canvasModel->scale(), 0.5);
    EXPECT_TRUE(stored.canvasView()->didPreviewFit()) << "the previews' fit leaves it alone too";
    EXPECT_EQ(stored.canvasView()->mapFromScene(QPointF(0, 0)), QPoint(-30, 40));
}

TEST_F(HostFixture, ANewRefreshTokenResyncsEverything)
{
    kit.add("A", "test.step", {}, false, {0, 0});
    WorkflowCanvasView& view = host();
    CanvasView* canvas = view.canvasView();
    EXPECT_EQ(canvas->sceneSync().nodeCardLayers().size(), 1);
    // A change the canvas does not follow by itself: the camera set behind its back.
    canvasModel->setOffset({70, 80});
    model->refreshCanvas();
    EXPECT_EQ(canvas->mapFromScene(QPointF(0, 0)), QPoint(70, 80));
    EXPECT_EQ(canvasModel->previewBoundsProvider()(), std::nullopt);
    window.reset();
    EXPECT_EQ(canvasModel->previewBoundsProvider()(), std::nullopt) << "the provider outlives the canvas";
}
