// Renders node cards offscreen to PNG, as a person sees them, into
// FERROWISPS_SCREENS_DIR (or a folder in the build tree): every card mode and
// run state in the dark and the light appearance, a sub-flow node with the
// preview band of the flow it calls, and one frame in the middle of the run
// effects.
#include "canvasfixture.h"

#include "catalog/builtinnodetypes.h"
#include "store/viewers/logviewerstore.h"
#include "store/viewers/timeseriesstore.h"
#include "store/workflowstore.h"
#include "support/screenprobe.h"
#include "support/screensdir.h"
#include "ui/common/canvaspalette.h"
#include "ui/canvas/canvaspreviewcontroller.h"
#include "ui/canvas/portdotlayer.h"
#include "ui/canvas/runspecconfigvalue.h"
#include "ui/canvas/workflowcanvasview.h"

#include <QDir>
#include <QPalette>

#include <gtest/gtest.h>

namespace {

QPalette windowPalette(bool dark)
{
    QPalette palette;
    palette.setColor(QPalette::Window, dark ? QColor(30, 30, 32) : QColor(240, 240, 242));
    palette.setColor(QPalette::WindowText, dark ? QColor(235, 235, 235) : QColor(30, 30, 32));
    palette.setColor(QPalette::Text, dark ? QColor(235, 235, 235) : QColor(30, 30, 32));
    return palette;
}

struct CardScreens : CanvasFixture {
    CardScreens() { registerBuiltInNodeTypes(types); }

    std::unique_ptr<WorkflowCanvasView> show(const QSize& size, bool dark)
    {
        if (!model)
            open();
        canvasModel = std::make_unique<CanvasViewModel>(types);
        auto host = std::make_unique<WorkflowCanvasView>(*canvasModel, *model);
        host->setPalette(windowPalette(dark));
        host->resize(size);
        host->show();
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
        return host;
    }
    void settleEffects(WorkflowCanvasView& host, int ms)
    {
        for (NodeCardLayer* card : host.canvasView()->sceneSync().nodeCardLayers()) {
            card->effects().animations.setTime(ms);
            for (PortDotLayer* dot : card->outputPortLayers())
                dot->effects().animations.setTime(ms);
        }
    }
    QImage save(WorkflowCanvasView& host, const QString& name)
    {
        const QImage image = host.grab().toImage();
        EXPECT_FALSE(image.isNull());
        EXPECT_TRUE(image.save(screensDir() + "/" + name));
        return image;
    }
    // Where `card` stands in the picture of `host`, in image pixels.
    static QRect cardRect(const QImage& image, WorkflowCanvasView& host, NodeCardLayer& card)
    {
        CanvasView& view = *host.canvasView();
        const QRect inView = view.mapFromScene(card.sceneBoundingRect()).boundingRect();
        const QPoint topLeft = screenprobe::pixelOf(image, host, *view.viewport(), inView.topLeft());
        return QRect(topLeft, (QSizeF(inView.size()) * image.devicePixelRatio()).toSize()).intersected(image.rect());
    }
    // Every card of the canvas is drawn where it stands: its title and body
    // stand out from the canvas.
    static void expectCardsDrawn(const QImage& image, WorkflowCanvasView& host, const QString& name)
    {
        const auto cards = host.canvasView()->sceneSync().nodeCardLayers();
        EXPECT_FALSE(cards.isEmpty());
        for (NodeCardLayer* card : cards)
            EXPECT_GT(screenprobe::inkPixels(image, cardRect(image, host, *card), 40), 100) << name.toStdString();
    }
    static int reddish(const QImage& image, QRect rect)
    {
        int count = 0;
        rect = rect.intersected(image.rect());
        for (int y = rect.top(); y <= rect.bottom(); ++y)
            for (int x = rect.left(); x <= rect.right(); ++x) {
                const QColor c = image.pixelColor(x, y);
                count += c.red() > c.green() + 60 && c.red() > c.blue() + 60;
            }
        return count;
    }
};

TEST_F(CardScreens, CardModesAndRunStates)
{
    const QUuid chart = kit.add("Disk usage", "utility.time_series_viewer", {{"valueKey", "percent"}}, false, {40, 40});
    const QDateTime start = QDateTime::fromSecsSinceEpoch(1'700'000'000);
    for (int i = 0; i < 24; ++i)
        timeSeries.append(chart, 40 + 12 * std::sin(i / 3.0) + i * 0.8, start.addSecs(i), 100);
    const QUuid log = kit.add("Last payload", "utility.log_viewer", {{"_width", 400}, {"_height", 280}}, false, {40, 360});
    logViewers.setPayload(
        log, PayloadValue::json({{"file", PayloadValue::string("/home/ada/Downloads/report.pdf")},
                                 {"size", PayloadValue::number(48213)},
                                 {"isNew", PayloadValue::boolean(true)}}));
    kit.add("Note", "note",
            {{"text", "## Downloads tidy-up\n- PDFs go to **Documents**\n- the rest is *archived* weekly\nAsk `ops` before changing"},
             {"_width", 240}},
            false, {560, 40});
    kit.add("Incoming hook", "trigger.webhook", {{"path", "/hooks/deploy"}}, false, {560, 300});
    kit.add("Running", "action.api_request", {{"url", "https://api.example.com/v1/items"}}, false, {840, 40});
    kit.add("Succeeded", "action.set_value", {{"key", "status"}, {"value", "done"}}, false, {840, 200});
    kit.add("Failed", "action.move_trash", {}, false, {840, 360});
    kit.add("Rules", "condition.compare",
            {{"logic", "or"},
             {"rules", AnyCodable::List{AnyCodable::Map{{"field", "size"}, {"operator", "greater_than"}, {"value", "1000"}},
                                        AnyCodable::Map{{"field", "name"}, {"operator", "ends_with"}, {"value", ".pdf"}}}}},
            false, {1120, 40});
    kit.add("Disabled", "action.set_value", {{"key", "k"}}, true, {1120, 240});
    kit.add("Timer", "utility.timer", {{"timerName", "build"}}, false, {1120, 380});
    kit.node("Running")->setExecutionStatus(NodeExecutionStatus::running());
    kit.node("Succeeded")->setExecutionStatus(NodeExecutionStatus::success());
    kit.node("Succeeded")->setExecutionAnnotation(QStringLiteral("_runBy:abc 12 ms"));
    kit.node("Failed")->setExecutionStatus(NodeExecutionStatus::failed(QStringLiteral("permission_denied")));
    const auto outlets = types.definition("condition.compare")->outlets();
    kit.node("Rules")->setExecutionStatus(NodeExecutionStatus::deadEnd(outlets.last().id));

    for (const bool dark : {true, false}) {
        auto host = show({1400, 700}, dark);
        // Hold each effect where it reads best in a still: the failure glow
        // still on, the dead end's amber border still showing.
        settleEffects(*host, 450);
        const QImage settled = save(*host, dark ? "cards-dark.png" : "cards-light.png");
        screenprobe::expectScreen(settled, dark, dark ? "cards-dark" : "cards-light");
        expectCardsDrawn(settled, *host, "cards");
        // The failed card is marked in red; the succeeded one is not.
        NodeCardLayer* failedCard = host->canvasView()->sceneSync().nodeCardLayers().value(kit.id("Failed"));
        NodeCardLayer* succeededCard = host->canvasView()->sceneSync().nodeCardLayers().value(kit.id("Succeeded"));
        ASSERT_TRUE(failedCard && succeededCard);
        EXPECT_GT(reddish(settled, cardRect(settled, *host, *failedCard).adjusted(-12, -12, 12, 12)), 20);
        EXPECT_EQ(reddish(settled, cardRect(settled, *host, *succeededCard)), 0);
        if (dark) {
            // Mid-animation: the shakes half way, the running pulse rising.
            for (NodeCardLayer* card : host->canvasView()->sceneSync().nodeCardLayers())
                card->effects().animations.setTime(0);
            NodeCardLayer* failed = host->canvasView()->sceneSync().nodeCardLayers().value(kit.id("Failed"));
            failed->applyStatus(NodeExecutionStatus::idle());
            failed->applyStatus(NodeExecutionStatus::failed(QStringLiteral("again")));
            failed->effects().animations.setTime(60);
            const QImage moving = save(*host, "cards-mid-animation-dark.png");
            screenprobe::expectScreen(moving, true, "cards-mid-animation-dark");
            EXPECT_NE(moving, settled) << "the effects stand elsewhere mid-way";
        }
    }
}

TEST_F(CardScreens, ASubFlowNodeWithItsPreviewBand)
{
    WorkflowStore store(db.manager());
    Workflow called(QUuid::createUuid(), QStringLiteral("Tidy downloads"), types, clock);
    const auto trigger = called.addNode("trigger.manual", {});
    const auto compare = called.addNode("condition.compare", {});
    const auto move = called.addNode("action.move_trash", {});
    const auto log = called.addNode("utility.log", {});
    const auto firstOutlet = [&](const WorkflowNodePtr& n) { return types.definition(n->typeID())->outlets().first().id; };
    const auto firstInlet = [&](const WorkflowNodePtr& n) { return types.definition(n->typeID())->inlets().first().id; };
    called.putConnection({QUuid::createUuid(), trigger->id(), firstOutlet(trigger), compare->id(), firstInlet(compare)});
    called.putConnection({QUuid::createUuid(), compare->id(), firstOutlet(compare), move->id(), firstInlet(move)});
    called.putConnection({QUuid::createUuid(), compare->id(), types.definition("condition.compare")->outlets().last().id,
                          log->id(), firstInlet(log)});
    ASSERT_TRUE(store.save(called).has_value());

    RunFerrowispSpec spec;
    RunFerrowispSpec::Invocation invocation;
    invocation.id = QUuid::createUuid();
    invocation.workflowID = called.id();
    spec.invocations.append(invocation);
    kit.add("Start", "trigger.manual", {}, false, {40, 120});
    kit.add("Run Tidy downloads", "action.run_ferrowisp", {{"runSpec", runSpecConfigValue(spec)}}, false, {320, 100});
    kit.flow->putConnection({QUuid::createUuid(), kit.id("Start"), types.definition("trigger.manual")->outlets().first().id,
                             kit.id("Run Tidy downloads"), types.definition("action.run_ferrowisp")->inlets().first().id});

    auto host = show({1500, 560}, true);
    CanvasPreviewController* previews = host->previewController();
    ASSERT_NE(previews, nullptr);
    host->canvasView()->sceneSync().refreshRunNodePreviews();
    ASSERT_EQ(previews->bands().size(), 1);
    // One preview card lit as if it were running now.
    const PreviewKey lit{kit.id("Run Tidy downloads"), called.id(), compare->id()};
    model->previewSession().apply(
        SubflowPlaybackEvent{lit.runNodeID, lit.sourceFlowID, QUuid::createUuid(), lit.subNodeID, NodeExecutionStatus::running()});
    host->canvasView()->fitCameraToContent();
    host->canvasView()->applyCameraTransform();
    settleEffects(*host, 450);
    for (NodeCardLayer* card : previews->cardLayers())
        card->effects().animations.setTime(450);
    const QImage band = save(*host, "preview-band-dark.png");
    screenprobe::expectScreen(band, true, "preview-band-dark");
    expectCardsDrawn(band, *host, "preview-band");
    // The called flow's four nodes are drawn in the band.
    ASSERT_EQ(previews->cardLayers().size(), 4);
    for (NodeCardLayer* card : previews->cardLayers())
        EXPECT_GT(screenprobe::inkPixels(band, cardRect(band, *host, *card), 40), 20);
}

} // namespace
