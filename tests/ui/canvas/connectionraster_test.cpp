// The connections' cached pictures: after every change that can leave them
// stale, the frame the canvas shows is the frame it draws from nothing, and
// both match the connections stroked one by one onto the view. A still
// canvas cycles through the dashes' pictures it already has, repaints only
// where dashes run, and a hidden one lets the dash clock go.
#include "canvasfixture.h"

#include "ui/canvas/connectionrasterlayer.h"
#include "ui/common/canvaspalette.h"

#include <QCoreApplication>
#include <QPalette>
#include <QVariantAnimation>

#include <functional>

#include <gtest/gtest.h>

namespace {

// The largest difference of any channel of any pixel.
int maxDifference(const QImage& a, const QImage& b)
{
    if (a.size() != b.size())
        return 256;
    int most = 0;
    for (int y = 0; y < a.height(); ++y) {
        const auto* rowA = reinterpret_cast<const QRgb*>(a.constScanLine(y));
        const auto* rowB = reinterpret_cast<const QRgb*>(b.constScanLine(y));
        for (int x = 0; x < a.width(); ++x) {
            most = std::max({most, std::abs(qRed(rowA[x]) - qRed(rowB[x])),
                             std::abs(qGreen(rowA[x]) - qGreen(rowB[x])), std::abs(qBlue(rowA[x]) - qBlue(rowB[x])),
                             std::abs(qAlpha(rowA[x]) - qAlpha(rowB[x]))});
        }
    }
    return most;
}

struct RasterFixture : CanvasFixture {
    RasterFixture()
    {
        // Still dashes: the shared clock moves only when a test moves it.
        setConnectionDashesMoving(false);
    }
    ~RasterFixture() override
    {
        setConnectionDashesMoving(true);
        CanvasPalette::setCurrent(CanvasPalette::dark());
    }

    ConnectionRasterLayer& raster() { return *view->connectionRasterLayer(); }

    QImage frame()
    {
        QImage image(view->viewport()->size(), QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::black);
        view->viewport()->render(&image);
        return image;
    }
    // The frame with the picture drawn again from nothing.
    QImage freshFrame()
    {
        raster().invalidate();
        return frame();
    }
    // The frame with every connection stroked straight onto the view.
    QImage strokedFrame()
    {
        raster().setCachingEnabled(false);
        const QImage image = frame();
        raster().setCachingEnabled(true);
        return image;
    }
};

}  // namespace

TEST_F(RasterFixture, EveryChangeThatMattersDrawsWhatAFreshPictureShows)
{
    kit.add("A", "test.step", {}, false, {0, 0});
    kit.add("B", "test.step", {}, false, {300, 40});
    kit.add("C", "test.step", {}, false, {600, 0});
    kit.add("D", "test.step", {}, false, {300, 260});
    const QUuid ab = kit.connect("A", "B");
    const QUuid bc = kit.connect("B", "C");
    const QUuid ad = kit.connect("A", "D");
    CanvasView& view = canvas();
    canvasModel->setScale(0.9);
    canvasModel->setOffset({60, 80});
    view.applyCameraTransform();

    struct Case {
        const char* change;
        std::function<void()> apply;
    };
    const Case cases[] = {
        {"a connection added", [&] { kit.connect("D", "C"); }},
        {"a connection removed", [&] { model->removeConnection(bc); }},
        {"a card moved", [&] { kit.node("B")->setPosition({320, 120}); }},
        {"a node disabled (dimmed connections)", [&] { model->setNodeDisabled(kit.id("D"), true); }},
        {"a connection selected", [&] { model->selection().setConnectionIDs({ab}); }},
        {"the selection cleared", [&] { model->selection().clear(); }},
        {"a connection lit", [&] { view.sceneSync().connectionShapeLayers().value(ad)->setStreamingActive(true); }},
        {"a pulse under way",
         [&] {
             ConnectionShapeLayer* layer = view.sceneSync().connectionShapeLayers().value(ab);
             layer->playPulse(0.5);
             layer->animations().setTime(250);
         }},
        {"the pulse further on", [&] { view.sceneSync().connectionShapeLayers().value(ab)->animations().setTime(400); }},
        {"the dashes moved on", [&] { connectionDashClock()->setCurrentTime(300); }},
        {"a pan by whole pixels",
         [&] {
             canvasModel->setOffset(canvasModel->offset() + QPointF(37, -21));
             view.applyCameraTransform();
         }},
        {"a pan by part of a pixel",
         [&] {
             canvasModel->setOffset(canvasModel->offset() + QPointF(0.5, 0.25));
             view.applyCameraTransform();
         }},
        {"a zoom",
         [&] {
             canvasModel->zoom(0.1, QPointF(400, 300));
             view.applyCameraTransform();
         }},
        {"the light appearance",
         [&] {
             QPalette light;
             light.setColor(QPalette::Window, QColor(240, 240, 242));
             view.setPalette(light);
         }},
    };
    frame();
    for (const Case& c : cases) {
        c.apply();
        const QImage shown = frame();
        EXPECT_EQ(maxDifference(shown, freshFrame()), 0) << c.change;
        // Stroked one by one onto the view, the connections blend straight
        // onto the background instead of onto a layer first: the same up to
        // rounding.
        EXPECT_LE(maxDifference(shown, strokedFrame()), 3) << c.change;
        frame();
    }
    EXPECT_FALSE(CanvasPalette::currentIsDark()) << "the last case changed the appearance";
}

TEST_F(RasterFixture, APanDrawsOnlyTheStripThatCameIntoView)
{
    for (int i = 0; i < 6; ++i)
        kit.add(QStringLiteral("N%1").arg(i), "test.step", {}, false, {i * 260.0, (i % 2) * 120.0});
    for (int i = 0; i + 1 < 6; ++i)
        kit.connect(QStringLiteral("N%1").arg(i), QStringLiteral("N%1").arg(i + 1));
    CanvasView& view = canvas();
    frame();
    EXPECT_EQ(raster().lastDrawnPixels(), qint64(800) * 600);
    frame();
    EXPECT_EQ(raster().lastDrawnPixels(), 0) << "nothing changed, nothing drawn";

    canvasModel->setOffset(canvasModel->offset() + QPointF(-12, 5));
    view.applyCameraTransform();
    const QImage panned = frame();
    EXPECT_EQ(raster().lastDrawnPixels(), qint64(12) * 600 + qint64(788) * 5);
    EXPECT_EQ(maxDifference(panned, freshFrame()), 0);

    // A moved card redraws around its connections, not the whole view.
    frame();
    kit.node("N2")->setPosition({520, 200});
    frame();
    EXPECT_GT(raster().lastDrawnPixels(), 0);
    EXPECT_LT(raster().lastDrawnPixels(), qint64(800) * 600 / 2);
}


TEST_F(RasterFixture, TheBackgroundIsFilledWhereTheGridDoesNotReach)
{
    CanvasView& view = canvas();
    const QRgb background = CanvasPalette::current().background.rgb();
    // At scale 1 a view point p shows the canvas point p − offset; the grid
    // ends 10,000 points out.
    struct Case {
        const char* where;
        QPointF offset;
        QPoint probe;
    };
    const Case cases[] = {
        {"between dots inside the grid", {0, 0}, {10, 10}},
        {"past the grid's edge", {-9800, 0}, {500, 10}},
        {"far beyond the grid", {-30000, -30000}, {400, 300}},
    };
    canvasModel->setScale(1);
    for (const Case& c : cases) {
        canvasModel->setOffset(c.offset);
        view.applyCameraTransform();
        EXPECT_EQ(frame().pixel(c.probe), background) << c.where;
    }
}

namespace {

// A row of cards joined left to right and a few joins across.
void addFlow(CanvasFixture& f)
{
    for (int i = 0; i < 6; ++i)
        f.kit.add(QStringLiteral("N%1").arg(i), "test.step", {}, false, {i * 240.0, (i % 2) * 150.0});
    for (int i = 0; i + 1 < 6; ++i)
        f.kit.connect(QStringLiteral("N%1").arg(i), QStringLiteral("N%1").arg(i + 1));
    f.kit.connect("N0", "N3");
    f.kit.connect("N2", "N5");
}

// The clock a little past the start of a step of the dash period.
void showStep(int step, int steps)
{
    connectionDashClock()->setCurrentTime(int(std::ceil(800.0 * step / steps)) + 1);
}

}  // namespace

TEST_F(RasterFixture, AStillCanvasCyclesTheDashPicturesItHas)
{
    addFlow(*this);
    CanvasView& view = canvas();
    canvasModel->setScale(1.2);
    canvasModel->setOffset({40, 60});
    view.applyCameraTransform();
    showStep(0, 2);
    QList<QImage> firstPeriod{frame()};
    const int steps = raster().dashSteps();
    EXPECT_EQ(steps, int(std::ceil(14 * 1.2))) << "one step per device pixel of the period";

    // The first period draws each step's dashes once; the curves stay.
    for (int step = 1; step < steps; ++step) {
        showStep(step, steps);
        firstPeriod.append(frame());
        EXPECT_EQ(raster().shownDashStep(), step);
        EXPECT_GT(raster().lastDrawnDashPixels(), 0) << step;
        EXPECT_EQ(raster().lastDrawnPixels(), 0) << "the curves are kept, step " << step;
    }
    EXPECT_NE(maxDifference(firstPeriod[0], firstPeriod[steps / 2]), 0) << "the dashes moved";
    // The next period draws nothing and shows the same frames.
    for (int step = 0; step < steps; ++step) {
        showStep(step, steps);
        EXPECT_EQ(maxDifference(frame(), firstPeriod[step]), 0) << step;
        EXPECT_EQ(raster().lastDrawnDashPixels(), 0) << step;
        EXPECT_EQ(raster().lastDrawnPixels(), 0) << step;
    }
    // A kept step is what a fresh drawing shows, also after a card moved
    // while other steps showed.
    showStep(3, steps);
    EXPECT_EQ(maxDifference(frame(), freshFrame()), 0);
    for (int step = 0; step < steps; ++step) {
        showStep(step, steps);
        frame();
    }
    kit.node("N2")->setPosition({500, 190});
    showStep(5, steps);
    frame();
    showStep(6, steps);
    const QImage kept = frame();
    EXPECT_EQ(maxDifference(kept, freshFrame()), 0);
    EXPECT_LE(maxDifference(kept, strokedFrame()), 3);
}

TEST_F(RasterFixture, ADashStepRepaintsOnlyWhereDashesRun)
{
    addFlow(*this);
    CanvasView& view = canvas();
    QCoreApplication::processEvents();
    showStep(0, 2);
    const QImage before = frame();
    const int steps = raster().dashSteps();
    ASSERT_GT(steps, 2);
    showStep(1, steps);
    const QRegion repaint = raster().lastDashRepaint();
    const QImage after = frame();
    ASSERT_FALSE(repaint.isEmpty());
    qint64 area = 0;
    for (const QRect& rect : repaint)
        area += qint64(rect.width()) * rect.height();
    const qint64 viewArea = qint64(view.viewport()->width()) * view.viewport()->height();
    EXPECT_LT(area, viewArea / 3) << "not the whole view";
    // Every pixel the step changed lies in what it repainted.
    int changed = 0;
    for (int y = 0; y < before.height(); ++y) {
        for (int x = 0; x < before.width(); ++x) {
            if (before.pixel(x, y) == after.pixel(x, y))
                continue;
            ++changed;
            EXPECT_TRUE(repaint.contains(QPoint(x, y))) << x << "," << y;
            if (!repaint.contains(QPoint(x, y)))
                return;
        }
    }
    EXPECT_GT(changed, 0);
    // The same step again asks for nothing.
    connectionDashClock()->setCurrentTime(connectionDashClock()->currentTime() + 1);
    frame();
    EXPECT_EQ(raster().shownDashStep(), 1);
}

TEST_F(RasterFixture, OnlyAShownCanvasWithConnectionsHoldsTheDashClock)
{
    QVariantAnimation* clock = connectionDashClock();
    setConnectionDashesMoving(true);
    CanvasView& view = canvas();
    frame();
    EXPECT_FALSE(connectionDashClockRunning()) << "no connection, no clock";

    addFlow(*this);
    frame();
    EXPECT_TRUE(connectionDashClockRunning());
    view.hide();
    clock->setCurrentTime(clock->currentTime() + 100);  // a tick
    EXPECT_FALSE(connectionDashClockRunning()) << "a hidden canvas lets it go";
    view.show();
    frame();
    EXPECT_TRUE(connectionDashClockRunning()) << "shown again, its paint takes it";
    view.window()->showMinimized();
    clock->setCurrentTime(clock->currentTime() + 100);
    EXPECT_FALSE(connectionDashClockRunning()) << "minimised";
    view.window()->showNormal();
    frame();
    setConnectionDashesMoving(false);
    EXPECT_FALSE(connectionDashClockRunning()) << "reduced motion stills them";
}
