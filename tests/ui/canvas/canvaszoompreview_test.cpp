// A zoom gesture shows the last sharp frame scaled to the new camera and
// draws sharp once it rests; any other change of camera draws sharp at once.
#include "canvasfixture.h"

#include "ui/canvas/canvaszoompreview.h"
#include "ui/canvas/connectionrasterlayer.h"

#include <QApplication>
#include <QPainter>
#include <QWheelEvent>

#include <gtest/gtest.h>

namespace {

struct ZoomFixture : CanvasFixture {
    ZoomFixture()
    {
        setConnectionDashesMoving(false);
        kit.add("A", "test.step", {}, false, {40, 60});
        kit.add("B", "test.step", {}, false, {360, 200});
        kit.connect("A", "B");
        canvas();
        settle();
    }
    ~ZoomFixture() override { setConnectionDashesMoving(true); }

    CanvasZoomPreview& preview() { return *view->findChild<CanvasZoomPreview*>(); }
    void settle() { preview().settle(); }
    QImage frame()
    {
        QImage image(view->viewport()->size(), QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::black);
        view->viewport()->render(&image);
        return image;
    }
    // Control and the wheel at a view point, as a person zooms.
    void wheel(const QPointF& at, int angle, Qt::KeyboardModifiers modifiers = Qt::ControlModifier)
    {
        QWheelEvent event(at, view->viewport()->mapToGlobal(at), QPoint(), QPoint(0, angle), Qt::NoButton,
                          modifiers, Qt::NoScrollPhase, false);
        QApplication::sendEvent(view->viewport(), &event);
    }
    NodeCardLayer* card(const char* name) { return view->sceneSync().nodeCardLayers().value(kit.id(name)); }
};

}  // namespace

TEST_F(ZoomFixture, AGestureScalesTheLastSharpFrameUntilItRests)
{
    const QImage before = frame();
    const QTransform sharp = view->transform();
    wheel({300, 200}, 120);
    wheel({300, 200}, 120);
    ASSERT_TRUE(preview().isActive());
    EXPECT_GT(canvasModel->scale(), 1.2) << "the camera zoomed";

    // What shows is the frame before the gesture, moved by the camera's change.
    QImage expected(before.size(), QImage::Format_ARGB32_Premultiplied);
    expected.fill(Qt::black);
    {
        QPainter painter(&expected);
        painter.fillRect(expected.rect(), view->backgroundBrush());
        painter.setTransform(sharp.inverted() * view->transform());
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(QPointF(0, 0), before);
    }
    EXPECT_EQ(frame(), expected);

    // At rest the canvas draws sharp: what a canvas that never previewed shows.
    settle();
    EXPECT_FALSE(preview().isActive());
    const QImage sharpFrame = frame();
    EXPECT_NE(sharpFrame, expected);
    view->connectionRasterLayer()->invalidate();
    EXPECT_EQ(sharpFrame, frame());
}

TEST_F(ZoomFixture, OtherCameraChangesAndPressesDrawSharpAtOnce)
{
    struct Case {
        const char* what;
        std::function<void()> apply;
    };
    const Case cases[] = {
        {"a pan with the wheel", [&] { wheel({300, 200}, 120, Qt::NoModifier); }},
        {"a camera set outside a gesture",
         [&] {
             canvasModel->setScale(0.7);
             view->applyCameraTransform();
         }},
    };
    for (const Case& c : cases) {
        frame();
        c.apply();
        EXPECT_FALSE(preview().isActive()) << c.what;
    }
    // A press during the preview ends it.
    wheel({300, 200}, 120);
    ASSERT_TRUE(preview().isActive());
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(5, 5), view->viewport()->mapToGlobal(QPointF(5, 5)),
                      Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(view->viewport(), &press);
    EXPECT_FALSE(preview().isActive());
    QMouseEvent release(QEvent::MouseButtonRelease, QPointF(5, 5), view->viewport()->mapToGlobal(QPointF(5, 5)),
                        Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(view->viewport(), &release);
    // A camera set outside the gesture while it previews draws sharp too.
    wheel({300, 200}, 120);
    ASSERT_TRUE(preview().isActive());
    QCoreApplication::processEvents();  // the gesture's event is over
    canvasModel->setScale(0.8);
    view->applyCameraTransform();
    EXPECT_FALSE(preview().isActive());
}
