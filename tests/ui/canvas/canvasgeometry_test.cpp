// Geometry answered without pixels: colours, card sizes, ports, hit order,
// grid dots, zoom and fit.
#include "canvasfixture.h"

#include "ui/canvas/canvasgridlayer.h"
#include "ui/common/canvaspalette.h"

#include <QWheelEvent>

#include <gtest/gtest.h>

TEST(CanvasPalette, HexTextsAreReadLeniently)
{
    struct Case {
        const char* text;
        std::optional<QRgb> rgb;
    };
    const Case cases[] = {
        {"#1E90FF", 0x1E90FF}, {"1E90FF", 0x1E90FF}, {"#1E90FF#", 0x1E90FF}, {"##1e90ff", 0x1E90FF},
        {"#FFF", std::nullopt}, {"", std::nullopt}, {"#12345678", std::nullopt},
        {"zzzzzz", 0x000000}, {"12zz56", 0x000012}, {"0x1234", 0x001234},
    };
    for (const Case& c : cases) {
        const auto color = sixDigitColorFromHex(QString::fromLatin1(c.text));
        ASSERT_EQ(color.has_value(), c.rgb.has_value()) << c.text;
        if (c.rgb)
            EXPECT_EQ(color->rgb() & 0xFFFFFF, *c.rgb) << c.text;
    }
}

TEST(CanvasPalette, DarkAndLightDifferAndCurrentFollows)
{
    EXPECT_NE(CanvasPalette::dark().background, CanvasPalette::light().background);
    EXPECT_EQ(CanvasPalette::dark().gridDotMajor, QColor::fromRgbF(1, 1, 1, 0.11f));
    EXPECT_EQ(CanvasPalette::light().chartAccent, QColor::fromRgbF(0.11f, 0.42f, 0.96f, 1));
}

TEST(CanvasGrid, DotsStartBelowTheRectangleAndMajorsSitOnHundreds)
{
    const QList<CanvasGridLayer::Dot> dots = CanvasGridLayer::dotsIn(QRectF(-37, -37, 60, 20));
    ASSERT_FALSE(dots.isEmpty());
    EXPECT_EQ(dots.first().centre, QPointF(-40, -40));
    EXPECT_EQ(dots.last().centre, QPointF(20, -20));
    struct Case {
        QPointF at;
        bool major;
    };
    const Case cases[] = {{{0, 0}, true}, {{-100, -100}, true}, {{-80, -100}, false}, {{100, 20}, false},
                          {{200, 300}, true}, {{-100, 0}, true}};
    for (const Case& c : cases)
        EXPECT_EQ(CanvasGridLayer::isMajor(c.at), c.major) << c.at.x() << "," << c.at.y();
}

TEST(CanvasGrid, SnapsHalvesAwayFromZero)
{
    const std::pair<double, double> cases[] = {{30, 40}, {-30, -40}, {10, 20}, {-10, -20}, {29.9, 20}, {433, 440}, {151, 160}};
    for (const auto& [in, out] : cases)
        EXPECT_EQ(CanvasCommands::snapToGrid(in), out) << in;
}

TEST_F(CanvasFixture, PortsLieOnTheCardEdgesWithinReach)
{
    kit.add("A", "test.two_three", {}, false, {100, 100});
    CanvasView& view = canvas();
    const QUuid a = kit.id("A");
    EXPECT_EQ(view.hits().portPoint(a, "inlet_0", false), QPointF(100, 154));
    EXPECT_EQ(view.hits().portPoint(a, "inlet_1", false), QPointF(100, 178));
    EXPECT_EQ(view.hits().portPoint(a, "outlet_2", true), QPointF(320, 202));
    EXPECT_FALSE(view.hits().portPoint(a, "outlet_0", false)) << "an outlet asked for as an inlet";

    struct Case {
        QPointF at;
        std::optional<QString> port;
    };
    const Case cases[] = {
        {{88, 154}, "inlet_0"},     // exactly 12 away
        {{87.99, 154}, {}},         // 12.01 away: the card's outside
        {{320, 160}, "outlet_0"},   // the right edge is no body, but the outlet reaches it
        {{319, 110}, {}},           // body
    };
    for (const Case& c : cases) {
        const auto hit = view.hits().hitTest(c.at);
        if (!c.port) {
            if (hit)
                EXPECT_FALSE(hit->portID) << c.at.x();
            continue;
        }
        ASSERT_TRUE(hit) << c.at.x();
        EXPECT_EQ(hit->portID, c.port) << c.at.x();
    }
    EXPECT_FALSE(view.hits().hitTest({87.99, 154}));
    EXPECT_FALSE(view.hits().hitTest({320, 110})) << "right edge exclusive";
}

TEST_F(CanvasFixture, CardsMeasureOneWayWithOrWithoutTheirItem)
{
    kit.add("Log", "utility.log_viewer", {{"_width", AnyCodable(qint64(600))}}, false, {0, 0});
    kit.add("Series", "utility.time_series_viewer", {}, false, {0, 0});
    kit.add("Big", "test.two_three", {}, false, {0, 0});
    kit.add("Unknown", "test.missing", {}, false, {0, 0});
    open();
    canvasModel = std::make_unique<CanvasViewModel>(types);
    view = std::make_unique<CanvasView>(types);
    view->setModels(canvasModel.get(), model.get());
    const std::pair<const char*, QSizeF> cases[] = {
        {"Log", {600, 340}}, {"Series", {480, 280}}, {"Big", {220, 122}}, {"Unknown", defaultNodeSize(*kit.node("Unknown"), types)}};
    for (const auto& [name, size] : cases)
        EXPECT_EQ(view->hits().cardRect(*kit.node(name)).size(), size) << name << " without a card";
    view->sceneSync().syncNodeLayers();
    for (const auto& [name, size] : cases)
        EXPECT_EQ(view->hits().cardRect(*kit.node(name)).size(), size) << name << " with a card";
    EXPECT_FALSE(view->hits().portPoint(kit.id("Unknown"), "inlet_0", false));
    EXPECT_EQ(view->hits().hitTest({5, 5})->portID, std::nullopt);
}

TEST_F(CanvasFixture, TheTopmostCardIsHitAndPortsComeFirst)
{
    kit.add("Under", "test.step", {}, false, {100, 100});
    kit.add("Over", "test.step", {}, false, {150, 120});
    kit.add("Neighbour", "test.step", {}, false, {310, 60});
    CanvasView& view = canvas();
    // Whatever the flow's map order, the card drawn last (on top) wins.
    card("Under")->stackBefore(card("Over"));
    EXPECT_EQ(view.hits().hitTest({200, 150})->nodeID, kit.id("Over"));
    card("Over")->stackBefore(card("Under"));
    EXPECT_EQ(view.hits().hitTest({200, 150})->nodeID, kit.id("Under"));
    // Inside Under's body, within reach of Neighbour's inlet at (310, 114).
    const auto hit = view.hits().hitTest({305, 114});
    ASSERT_TRUE(hit);
    EXPECT_EQ(hit->nodeID, kit.id("Neighbour"));
    EXPECT_EQ(hit->portDirection, PortDirection::Inlet);
}

TEST_F(CanvasFixture, WheelPansByTheDeltaAndCtrlWheelZoomsAroundThePointer)
{
    CanvasView& view = canvas();
    const auto wheel = [&](QPoint pixel, QPoint angle, Qt::KeyboardModifiers modifiers, QPointF at = {400, 300}) {
        QWheelEvent event(at, view.viewport()->mapToGlobal(at), pixel, angle, Qt::NoButton, modifiers,
                          Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(view.viewport(), &event);
    };
    for (double scale : {0.5, 2.0}) {
        canvasModel->setScale(scale);
        canvasModel->setOffset({10, 10});
        wheel({5, -3}, {}, Qt::NoModifier);
        EXPECT_EQ(canvasModel->offset(), QPointF(15, 7)) << scale;
    }
    canvasModel->setScale(1.0);
    const QPointF under = canvasModel->viewToWorld({400, 300});
    wheel({}, {0, 120}, Qt::ControlModifier);
    EXPECT_DOUBLE_EQ(canvasModel->scale(), 1.2);
    EXPECT_EQ(canvasModel->worldToView(under), QPointF(400, 300));
    EXPECT_EQ(view.viewportTransform().map(under), QPointF(400, 300)) << "the view shows the camera";
    EXPECT_TRUE(view.userAdjustedViewport());

    canvasModel->setScale(4.0);
    const QPointF before = canvasModel->offset();
    wheel({}, {0, 120}, Qt::ControlModifier);
    EXPECT_EQ(canvasModel->scale(), 4.0);
    EXPECT_EQ(canvasModel->offset(), before);

    canvasModel->setScale(1.0);
    QNativeGestureEvent pinch(Qt::ZoomNativeGesture, QPointingDevice::primaryPointingDevice(), 2, QPointF(100, 100),
                              QPointF(100, 100), view.viewport()->mapToGlobal(QPointF(100, 100)), 0.1, QPointF(), 0);
    QCoreApplication::sendEvent(view.viewport(), &pinch);
    EXPECT_DOUBLE_EQ(canvasModel->scale(), 1.1);
}

TEST_F(CanvasFixture, FitNeedsNodesAndASize)
{
    CanvasView& view = canvas();
    canvasModel->setOffset({7, 7});
    EXPECT_FALSE(view.fitCameraToContent()) << "no nodes";
    kit.add("A", "test.step", {}, false, {0, 0});
    view.resize(0, 0);
    EXPECT_FALSE(view.fitCameraToContent()) << "no size yet";
    EXPECT_EQ(canvasModel->offset(), QPointF(7, 7));
    view.resize(800, 600);
    // A preview band far to the right is framed too.
    struct FarBand final : CanvasPreviews {
        void refreshPreviews() override { }
        void followCallingNode(const QUuid&) override { }
        std::optional<QRectF> previewBounds() const override { return QRectF(2000, 0, 200, 100); }
        bool shakePreviewSelection() override { return false; }
        void clearPreviewSelection() override { }
        void hoverPreviews(const QPointF&, const QList<QRectF>&) override { }
    } band;
    view.setPreviews(&band);
    canvasModel->setPreviewBoundsProvider([&view] { return view.previews()->previewBounds(); });
    EXPECT_TRUE(view.fitCameraToContent());
    EXPECT_LT(canvasModel->scale(), 0.4);
    EXPECT_GE(canvasModel->worldToView({2200, 100}).x(), 0);
    EXPECT_LE(canvasModel->worldToView({2200, 100}).x(), 800);
    view.setPreviews(nullptr);
}
