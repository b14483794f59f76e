#include "ui/canvas/nodecardlayer.h"

#include "ui/canvas/cardglow.h"

#include "catalog/nodetyperegistry.h"
#include "store/viewers/logviewerstore.h"
#include "store/viewers/timeseriesstore.h"
#include "ui/common/canvaspalette.h"
#include "ui/canvas/portdotlayer.h"
#include "support/builtinregistryscope.h"

#include <QGraphicsScene>
#include <QPainter>
#include <QPixmapCache>

#include <algorithm>
#include <cmath>
#include <functional>

#include <gtest/gtest.h>

namespace {

struct Cards {
    BuiltInRegistryScope registry;
    LogViewerStore logs;
    FileLogStore fileLogs;
    TimeSeriesStore series;
    QGraphicsScene scene;

    std::shared_ptr<WorkflowNode> node(const QString& type, const AnyCodable::Map& config = {})
    {
        return std::make_shared<WorkflowNode>(QUuid::createUuid(), type, QPointF(100, 40), config);
    }
    NodeCardLayer* card(const WorkflowNode& node)
    {
        auto* card = new NodeCardLayer(node, registry.registry(), ViewerStores{logs, fileLogs, series});
        scene.addItem(card);
        card->update(node, false);
        return card;
    }
};

TEST(NodeCardLayer, VisualStatesStartEachEffectOnce)
{
    Cards c;
    auto node = c.node(QStringLiteral("condition.compare"));
    NodeCardLayer* card = c.card(*node);
    using S = NodeExecutionStatus;
    struct Step {
        S status;
        bool changed;
        QStringList keys;
    };
    const Step steps[] = {
        {S::running(), true, {"borderPulse", "glowPulse"}},
        {S::running(), false, {"borderPulse", "glowPulse"}},
        {S::success(), true, {"successBorderFade", "successGlowFade", "successWidthFade"}},
        {S::incoming(), true, {"successBorderFade", "successGlowFade", "successWidthFade"}},  // nothing cleared
        {S::failed(QStringLiteral("x")), true, {"failGlowFade", "failShake"}},
        {S::failed(QStringLiteral("other")), false, {"failGlowFade", "failShake"}},
        {S::skipped(), true, {}},
        {S::idle(), true, {}},
    };
    for (const Step& step : steps) {
        EXPECT_EQ(card->applyVisualState(step.status), step.changed);
        EXPECT_EQ(card->effects().animations.keys(), step.keys);
    }
}

TEST(NodeCardLayer, CopyPillReadsCopiedForItsTimeAndAgainOnASecondCopy)
{
    Cards c;
    auto node = c.node(QStringLiteral("utility.log"));
    NodeCardLayer* card = c.card(*node);
    card->flashCopied();
    EXPECT_EQ(card->copyPillText(), QStringLiteral("Copied!"));
    card->effects().animations.setTime(799);
    EXPECT_EQ(card->copyPillText(), QStringLiteral("Copied!"));
    card->effects().animations.setTime(800);
    EXPECT_EQ(card->copyPillText(), QStringLiteral("Copy"));
    card->flashCopied();
    EXPECT_EQ(card->copyPillText(), QStringLiteral("Copied!"));
}

TEST(NodeCardLayer, DeadEndGlowsTheNamedOutletOnly)
{
    Cards c;
    auto node = c.node(QStringLiteral("condition.compare"));
    NodeCardLayer* card = c.card(*node);
    ASSERT_EQ(card->outputPortLayers().size(), 2);
    PortDotLayer* first = card->outputPortLayers()[0];
    PortDotLayer* second = card->outputPortLayers()[1];
    const QString glow = QStringLiteral("portDeadEndGlow");
    EXPECT_TRUE(card->applyVisualState(NodeExecutionStatus::deadEnd(second->portDefinition().id)));
    EXPECT_TRUE(second->effects().animations.contains(glow));
    EXPECT_FALSE(first->effects().animations.contains(glow));
    EXPECT_TRUE(card->applyVisualState(NodeExecutionStatus::deadEnd(first->portDefinition().id)));
    EXPECT_TRUE(first->effects().animations.contains(glow));
    EXPECT_FALSE(second->effects().animations.contains(glow));
    EXPECT_TRUE(card->effects().animations.contains(QStringLiteral("deadEndShake")));
    EXPECT_TRUE(card->applyVisualState(NodeExecutionStatus::deadEnd(QStringLiteral("outlet_nowhere"))));
    EXPECT_FALSE(first->effects().animations.contains(glow));
}

TEST(NodeCardLayer, DisabledWinsAndNotesIgnoreRuns)
{
    Cards c;
    auto node = c.node(QStringLiteral("action.set_value"), {{"key", "k"}});
    node->setDisabled(true);
    node->setExecutionStatus(NodeExecutionStatus::running());
    NodeCardLayer* card = c.card(*node);
    EXPECT_EQ(card->lastVisualState().kind, NodeCardLayer::VisualStateKind::disabled);
    EXPECT_TRUE(card->isDisabledNode());
    EXPECT_TRUE(card->standardLayout().showsDisabledBadge);
    EXPECT_EQ(card->frame(), QRectF(100, 40, 220, card->standardLayout().height));

    auto note = c.node(QStringLiteral("note"), {{"text", "# Hi"}});
    note->setExecutionStatus(NodeExecutionStatus::failed(QStringLiteral("x")));
    NodeCardLayer* noteCard = c.card(*note);
    EXPECT_EQ(noteCard->mode(), NodeCardLayer::Mode::note);
    EXPECT_EQ(noteCard->lastVisualState().kind, NodeCardLayer::VisualStateKind::idle);
    EXPECT_TRUE(noteCard->inputPortLayers().isEmpty());
    EXPECT_TRUE(noteCard->effects().animations.keys().isEmpty());
}

TEST(NodeCardLayer, ModesAndViewerChrome)
{
    Cards c;
    auto chart = c.node(QStringLiteral("utility.time_series_viewer"));
    NodeCardLayer* chartCard = c.card(*chart);
    EXPECT_EQ(chartCard->mode(), NodeCardLayer::Mode::chartViewer);
    EXPECT_EQ(chartCard->frame().size(), QSizeF(480, 280));
    EXPECT_EQ(chartCard->copyPillFrame(), QRectF(428, 7, 42, 20));
    EXPECT_EQ(chartCard->viewerTitle(), QStringLiteral("Time Series \u2014 value"));

    auto log = c.node(QStringLiteral("utility.log_viewer"));
    NodeCardLayer* logCard = c.card(*log);
    EXPECT_EQ(logCard->mode(), NodeCardLayer::Mode::logViewer);
    EXPECT_EQ(logCard->viewerTitle(), QStringLiteral("JSON Viewer"));
    // Under either palette a log viewer keeps its dark terminal body.
    EXPECT_EQ(logCard->bodyColor(), QColor::fromRgbF(0.1f, 0.1f, 0.12f));

    auto standard = c.node(QStringLiteral("trigger.webhook"));
    NodeCardLayer* standardCard = c.card(*standard);
    EXPECT_TRUE(standardCard->copyPillFrame().isEmpty());
    EXPECT_EQ(standardCard->standardLayout().subtitle, QStringLiteral("POST /webhook"));
    EXPECT_EQ(standardCard->outputPortLayers()[0]->pos(), QPointF(220, 54));

    // A type the catalogue does not know draws nothing and has no ports.
    auto unknown = c.node(QStringLiteral("test.unknown"));
    NodeCardLayer* unknownCard = c.card(*unknown);
    EXPECT_TRUE(unknownCard->inputPortLayers().isEmpty());
    EXPECT_EQ(unknownCard->title(), QString());
}

} // namespace

namespace {

TEST(NodeCardLayer, PortDotsRideAlongWithTheShake)
{
    Cards c;
    auto node = c.node(QStringLiteral("action.set_value"));
    NodeCardLayer* card = c.card(*node);
    PortDotLayer* outlet = card->outputPortLayers().first();
    const QPointF rest = outlet->pos();
    card->applyVisualState(NodeExecutionStatus::failed(QStringLiteral("x")));
    card->effects().animations.animation(QStringLiteral("failShake"))->setCurrentTime(60);
    EXPECT_NE(outlet->pos().x(), rest.x());
    EXPECT_EQ(outlet->pos().y(), rest.y());
    card->effects().animations.setTime(400);
    EXPECT_EQ(outlet->pos(), rest);
}

} // namespace

// A card asks the registry it was given whether its type's tool is
// installed, not the process-wide one, which does not know the type.
TEST(NodeCardLayer, AsksItsOwnRegistryWhetherTheToolIsInstalled)
{
    Cards c;
    for (const bool installed : {false, true}) {
        NodeTypeRegistry types([installed](const SystemDependency&) { return installed; });
        NodeTypeDefinition definition;
        definition.id = QStringLiteral("test.needs_tool");
        definition.name = QStringLiteral("Needs a tool");
        definition.category = NodeCategory::Action;
        definition.systemDependency = SystemDependency{QStringLiteral("some-tool"), QStringLiteral("Install it"), {}};
        types.registerDefinition(definition);
        const auto node = c.node(definition.id);
        NodeCardLayer card(*node, types, ViewerStores{c.logs, c.fileLogs, c.series});
        EXPECT_EQ(card.isDependencyUnavailable(), !installed);
    }
}

namespace {

// Where and how a canvas paints: the device's pixel ratio (a screen's
// scale), the zoom and the card's corner in points.
struct Place {
    double ratio = 1;
    double zoom = 1.25;
    QPointF corner{60, 50};
};

// The card painted on its own into an image of `place`'s pixel ratio.
QImage paintedCard(NodeCardLayer& card, double opacity, const Place& place = {})
{
    QImage image(QSize(400, 260) * place.ratio, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(place.ratio);
    image.fill(QColor(40, 44, 52));
    QPainter painter(&image);
    painter.translate(place.corner);
    painter.scale(place.zoom, place.zoom);
    painter.setOpacity(opacity);
    card.paint(&painter, nullptr, nullptr);
    return image;
}

// What `draw` paints on a dark ground of `ratio`, the painter moved in by
// `shift` points and zoomed by `scale`.
QImage paintedAtScale(double scale, const std::function<void(QPainter&)>& draw, double ratio = 1,
                      QPointF shift = {40, 30})
{
    QImage image(QSize(600, 400) * ratio, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(ratio);
    image.fill(QColor(30, 30, 32));
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.translate(shift);
    painter.scale(scale, scale);
    draw(painter);
    return image;
}

int largestChannelDifference(const QImage& a, const QImage& b)
{
    int largest = 0;
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y);
            const QRgb q = b.pixel(x, y);
            largest = std::max({largest, std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)),
                                std::abs(qBlue(p) - qBlue(q)), std::abs(qAlpha(p) - qAlpha(q))});
        }
    }
    return largest;
}

}  // namespace

// While a run effect animates, the card is painted at every frame: its body
// is drawn into an image once and the frames draw that image, looking as the
// body drawn directly does at every screen scale (the image is made in
// device pixels, not drawn enlarged); what the body shows changing makes it
// again, a move by a fraction of a pixel does not.
TEST(NodeCardLayer, FramesOfARunEffectDrawTheBodyOnce)
{
    Cards c;
    auto node = c.node(QStringLiteral("condition.compare"));
    node->setExecutionStatus(NodeExecutionStatus::success());
    NodeCardLayer* card = c.card(*node);
    ASSERT_EQ(card->lastVisualState().kind, NodeCardLayer::VisualStateKind::success);
    int made = 0;
    for (const double ratio : {1.0, 1.5, 2.0}) {
        // The corner on whole device pixels, where image and drawing meet.
        const Place place{ratio, 1.25, QPointF(60, 50)};
        QList<QImage> frames;
        for (const int ms : {0, 200, 400, 900}) {
            card->effects().animations.setTime(ms);
            frames << paintedCard(*card, 1.0, place);
        }
        EXPECT_EQ(card->bodyImagesMade(), ++made) << ratio;
        // A pan by fractions of a pixel draws the same image.
        for (const double step : {0.1, 0.27, 0.5, 0.74, 1.33})
            (void)paintedCard(*card, 1.0, Place{ratio, 1.25, QPointF(60 + step, 50 + step / 2)});
        EXPECT_EQ(card->bodyImagesMade(), made) << ratio;
        // Just under full opacity the body is drawn directly; the two
        // differ only by the rounding of 8-bit colours composed in another
        // order.
        for (const int ms : {0, 200, 400, 900}) {
            card->effects().animations.setTime(ms);
            EXPECT_LE(largestChannelDifference(frames.takeFirst(), paintedCard(*card, 1.0 - 1e-7, place)), 3)
                << ratio << " " << ms;
        }
    }

    card->effects().animations.setTime(0);
    card->update(*node, true);  // selected: the body changes
    const QImage selected = paintedCard(*card, 1.0);
    (void)paintedCard(*card, 1.0);
    EXPECT_EQ(card->bodyImagesMade(), made + 1);
    EXPECT_LE(largestChannelDifference(selected, paintedCard(*card, 1.0 - 1e-7)), 3);

    // Once the effect has ended (its last values kept) the body is drawn
    // directly again, as without an effect.
    card->effects().animations.setTime(1200);
    ASSERT_FALSE(card->effects().animations.isRunning());
    (void)paintedCard(*card, 1.0);
    node->setExecutionStatus(NodeExecutionStatus::idle());
    card->update(*node, true);
    (void)paintedCard(*card, 1.0);
    EXPECT_EQ(card->bodyImagesMade(), made + 1);
}

// A glow painted from its image looks as its rings stroked directly, at any
// opacity, zoom and screen scale; one image serves every opacity of one look
// and scale. Between two of the images' zoom steps (zoomed out most of all)
// the image is made at the next step up and drawn smaller, which softens the
// rings' edges by a few levels more, but the glow keeps its place and reach.
TEST(CardGlow, ImageLooksAsTheRingsAndServesEveryOpacity)
{
    const CardGlow::Look look{QSizeF(220, 96), 10, QColor(90, 200, 120), 20};
    QPixmapCache::clear();
    const int before = CardGlow::imagesMade();
    struct Case {
        double scale;
        double opacity;
        int tolerance;
        double ratio = 1;
    };
    // Neighbouring rings overlap by half a point, where the two ways round
    // differently.
    const Case cases[] = {{1.0, 0.8, 6},       {1.0, 0.35, 6},       {1.0, 0.05, 6},  {2.0, 0.8, 6},
                          {2.0, 0.5, 6},       {0.48, 1.0, 16},      {0.48, 0.5, 16}, {0.75, 1.0, 16},
                          {1.37, 1.0, 16},     {1.0, 0.8, 6, 1.5},   {1.0, 0.4, 6, 2.0}, {0.75, 1.0, 16, 1.5},
                          {1.0, 1.0, 6, 2.0}};
    for (const Case& c : cases) {
        const QRectF card(QPointF(30, 30), look.size);
        const auto painted = [&](bool cached) {
            return paintedAtScale(
                c.scale,
                [&](QPainter& painter) {
                    if (cached)
                        CardGlow::paintCached(painter, card, look, c.opacity);
                    else
                        CardGlow::paintRings(painter, card, look, c.opacity);
                },
                c.ratio);
        };
        EXPECT_LE(largestChannelDifference(painted(true), painted(false)), c.tolerance)
            << c.scale << " " << c.opacity << " " << c.ratio;
    }
    // One per scale: 1, 2, 0.5, 0.84, 1.41 at a ratio of 1; 1.5 and 1.26
    // at 1.5; 2 at 2 is 2 at 1.
    EXPECT_EQ(CardGlow::imagesMade() - before, 7);
}

// So does the card's outline, at any width and alpha of its fade and at
// every screen scale, put on whole device pixels: a pan by fractions of a
// pixel makes no new image.
TEST(CardGlow, OutlineImageLooksAsTheStroke)
{
    struct Case {
        double scale;
        double width;
        double alpha;
        double ratio = 1;
    };
    const Case cases[] = {{1.0, 2.0, 1.0},      {1.0, 1.3, 0.4},      {1.0, 0.5, 0.8},      {2.0, 2.0, 0.6},
                          {1.5, 1.7, 1.0},      {1.0, 2.0, 1.0, 1.5}, {1.0, 0.5, 0.8, 1.5}, {1.25, 1.3, 0.6, 1.5},
                          {1.0, 2.0, 1.0, 2.0}, {1.0, 0.5, 1.0, 2.0}, {1.0, 1.0, 0.7, 2.0}, {0.5, 1.0, 1.0, 2.0}};
    for (const Case& c : cases) {
        const QColor color = QColor::fromRgbF(0.4f, 0.9f, 0.5f, float(c.alpha));
        const QRectF card(QPointF(32, 32), QSizeF(220, 96));
        const auto painted = [&](bool cached, QPointF shift) {
            return paintedAtScale(
                c.scale,
                [&](QPainter& painter) {
                    if (cached)
                        CardGlow::paintOutlineCached(painter, card, 10, color, c.width);
                    else
                        CardGlow::paintOutline(painter, card, 10, color, c.width);
                },
                c.ratio, shift);
        };
        EXPECT_LE(largestChannelDifference(painted(true, {40, 30}), painted(false, {40, 30})), 6)
            << c.scale << " " << c.width << " " << c.ratio;
        const int made = CardGlow::imagesMade();
        for (const double step : {0.1, 0.3, 0.45, 0.8, 1.2})
            (void)painted(true, QPointF(40 + step, 30 - step));
        EXPECT_EQ(CardGlow::imagesMade(), made) << c.scale << " " << c.width << " " << c.ratio;
    }
}
