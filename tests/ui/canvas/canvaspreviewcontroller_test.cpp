// The previews of called flows on a real preview-flow cache over a temporary
// SQLite file, inside an offscreen canvas.

#include "ui/canvas/canvaspreviewcontroller.h"

#include "canvasfixture.h"
#include "support/screensdir.h"
#include "model/runferrowispspec.h"
#include "model/uuidtext.h"
#include "store/workflowstore.h"
#include "ui/canvas/runspecconfigvalue.h"

#include <QApplication>
#include <QScopeGuard>
#include <QVariantAnimation>

#include <cmath>

#include <gtest/gtest.h>

namespace {

struct PreviewFixture : CanvasFixture {
    void TearDown() override { previews.reset(); }
    PreviewFixture() { defineEditorType(types, "action.run_ferrowisp", NodeCategory::Action, 1, 1, "Run Flow"); }

    // A saved flow of `count` chained steps.
    QUuid savedFlow(int count, const QString& name = QStringLiteral("called"), bool locked = false)
    {
        Workflow flow(QUuid::createUuid(), name, types, clock);
        flow.setLocked(locked);
        WorkflowNodePtr previous;
        for (int i = 0; i < count; ++i) {
            WorkflowNodePtr node = flow.addNode(QStringLiteral("test.step"), QPointF(i * 10, 0));
            if (previous)
                flow.putConnection(Connection{QUuid::createUuid(), previous->id(), QStringLiteral("outlet_0"), node->id(),
                                              QStringLiteral("inlet_0")});
            previous = node;
        }
        EXPECT_TRUE(store.save(flow).has_value());
        return flow.id();
    }

    static AnyCodable::Map runSpec(const QList<QUuid>& flows)
    {
        RunFerrowispSpec spec;
        for (const QUuid& id : flows) {
            RunFerrowispSpec::Invocation invocation;
            invocation.id = QUuid::createUuid();
            invocation.workflowID = id;
            spec.invocations.append(invocation);
        }
        // Five invocations are stored as they are; the reader keeps three.
        AnyCodable::Map value = runSpecConfigValue(spec);
        return {{QStringLiteral("runSpec"), value}};
    }

    CanvasPreviewController& controller()
    {
        if (!previews) {
            canvas();
            previews = std::make_unique<CanvasPreviewController>(cache, scheduler, center);
            previews->attach(view.get());
        }
        return *previews;
    }

    WorkflowStore store{db.manager()};
    // A pointer move with no button held.
    void hover(QPointF world)
    {
        const QPointF at = canvasModel->worldToView(world);
        QMouseEvent event(QEvent::MouseMove, at, view->viewport()->mapToGlobal(at), Qt::NoButton, Qt::NoButton,
                          Qt::NoModifier);
        QCoreApplication::sendEvent(view->viewport(), &event);
    }

    // Where the band of `flowID` beside sub-flow node `run` shows its first
    // card, and that card's key.
    std::pair<PreviewKey, QPointF> firstCard(const char* run, const QUuid& flowID)
    {
        const auto band = previews->bands().value({kit.id(run), flowID});
        const QUuid sub = previews->shownNodeIDs(band).first();
        return {PreviewKey{kit.id(run), flowID, sub}, band.layout.positions.value(sub)};
    }
    // The inline edit starts on the turn after the press.
    void settle() { QCoreApplication::sendPostedEvents(view.get(), QEvent::MetaCall); }

    std::unique_ptr<CanvasPreviewController> previews;
};

TEST_F(PreviewFixture, BandsHoldsAndGivingThemBack)
{
    const QUuid a = savedFlow(2), b = savedFlow(1), c = savedFlow(1), d = savedFlow(1);
    // A, A again (merged, leaves a gap), B, C, D (beyond the first three).
    kit.add("run", "action.run_ferrowisp", PreviewFixture::runSpec({a, a, b, c, d}), false, QPointF(0, 0));
    kit.add("run2", "action.run_ferrowisp", PreviewFixture::runSpec({a}), false, QPointF(0, 2000));
    CanvasPreviewController& previews = controller();
    view->sceneSync().refreshRunNodePreviews();

    EXPECT_EQ(previews.bands().size(), 3);  // run: A and B; run2: A
    const auto bandB = previews.bands().value({kit.id("run"), b});
    EXPECT_EQ(bandB.bandIndex, 2);
    EXPECT_FALSE(previews.bands().contains({kit.id("run"), c}));
    EXPECT_EQ(previews.heldFlowIDs().value(a), 2);
    EXPECT_EQ(cache.holdCount(a), 2);
    EXPECT_EQ(previews.cardLayers().size(), 2 + 1 + 2);
    EXPECT_EQ(previews.connLayers().size(), 3 + 2);  // three branch lines, A's one connection in each of its bands
    EXPECT_TRUE(previews.connLayers().contains(QStringLiteral("branch_") + uuidText(kit.id("run")) + "_" + uuidText(a)));
    // The fit took the previews in once.
    EXPECT_TRUE(view->didPreviewFit());

    // A second pass over unchanged bands computes no layout and makes no card.
    const qint64 computed = previews.layoutComputeCount();
    NodeCardLayer* anyCard = previews.cardLayers().begin().value();
    view->sceneSync().refreshRunNodePreviews();
    EXPECT_EQ(previews.layoutComputeCount(), computed);
    EXPECT_EQ(previews.cardLayers().begin().value(), anyCard);

    // Dropping the second run node gives its hold back.
    kit.flow->removeNode(kit.id("run2"));
    view->sceneSync().refreshRunNodePreviews();
    EXPECT_EQ(cache.holdCount(a), 1);

    // Destroying the controller gives back every hold it still has.
    previews.reset();
    EXPECT_EQ(cache.holdCount(a), 0);
    EXPECT_EQ(cache.holdCount(b), 0);
    EXPECT_EQ(cache.cachedWorkflow(a), nullptr);
}

// The inspector's picker writes the node's configuration: the preview comes
// and goes with it, without the flow being opened again.
TEST_F(PreviewFixture, AFlowPickedForTheNodeShowsItsPreviewAtOnce)
{
    const QUuid called = savedFlow(2);
    kit.add("run", "action.run_ferrowisp", {}, false, QPointF(0, 0));
    CanvasPreviewController& previews = controller();
    view->sceneSync().refreshRunNodePreviews();
    ASSERT_TRUE(previews.bands().isEmpty());

    const AnyCodable::Map picked = PreviewFixture::runSpec({called});
    model->updateNodeConfig(kit.id("run"), QStringLiteral("runSpec"), picked.value(QStringLiteral("runSpec")));
    EXPECT_EQ(previews.bands().size(), 1);
    EXPECT_EQ(previews.cardLayers().size(), 2);
    EXPECT_EQ(view->sceneSync().runArrowLayers().size(), 1);

    kit.node("run")->setConfig({});
    EXPECT_TRUE(previews.bands().isEmpty());
    EXPECT_TRUE(previews.cardLayers().isEmpty());
    EXPECT_EQ(cache.holdCount(called), 0);
}

TEST_F(PreviewFixture, ALoadAfterTheCanvasClosedGivesItsHoldBack)
{
    const QUuid a = savedFlow(1);
    kit.add("run", "action.run_ferrowisp", PreviewFixture::runSpec({a}));
    CanvasPreviewController& previews = controller();
    const QList<WorkflowNodePtr> runNodes{kit.node("run")};
    view.reset();
    previews.sync(runNodes);
    EXPECT_TRUE(previews.bands().isEmpty());
    EXPECT_TRUE(previews.heldFlowIDs().isEmpty());
    EXPECT_EQ(cache.holdCount(a), 0);
}

TEST_F(PreviewFixture, SixtyCardCapAndLowZoom)
{
    const QUuid big = savedFlow(61);
    kit.add("run", "action.run_ferrowisp", PreviewFixture::runSpec({big}));
    CanvasPreviewController& previews = controller();
    view->sceneSync().refreshRunNodePreviews();
    EXPECT_EQ(previews.cardLayers().size(), 60);
    EXPECT_EQ(previews.overflowTexts(), QStringList{QStringLiteral("+1 more")});

    canvasModel->setScale(0.29);
    previews.syncBandLayers();
    for (NodeCardLayer* card : previews.cardLayers())
        EXPECT_FALSE(card->isVisible());
    EXPECT_TRUE(previews.overflowTexts().isEmpty());
    EXPECT_FALSE(previews.connLayers().isEmpty());  // lines stay
    canvasModel->setScale(0.3);
    previews.syncBandLayers();
    EXPECT_TRUE(previews.cardLayers().begin().value()->isVisible());
    EXPECT_EQ(previews.overflowTexts().size(), 1);
}

TEST_F(PreviewFixture, DragCommitWritesTheRunSpecAndDriftShows)
{
    const QUuid a = savedFlow(2);
    kit.add("run", "action.run_ferrowisp", PreviewFixture::runSpec({a}), false, QPointF(100, 100));
    CanvasPreviewController& previews = controller();
    view->sceneSync().refreshRunNodePreviews();
    const QUuid runID = kit.id("run");
    const auto band = previews.bands().value({runID, a});
    const QUuid sub = band.layout.positions.keys().first();
    const PreviewKey key{runID, a, sub};
    const QPointF outlet = previews.runNodeOutletPoint(*kit.node("run"));

    previews.setSelectedKeys({key});
    EXPECT_DOUBLE_EQ(previews.cardLayers().value(key)->opacity(), 1.0);
    EXPECT_TRUE(previews.cardLayers().value(key)->isSelected());
    previews.moveCard(key, QPointF(400, 200));
    EXPECT_EQ(previews.cardLayers().value(key)->frame().topLeft(), QPointF(400, 200));
    const QDateTime before = kit.flow->updatedAt();
    previews.commitCardPositions(previews.selectedCardPositions(), *kit.flow);
    const RunFerrowispSpec spec = RunFerrowispSpec::fromNodeConfig(kit.node("run")->config());
    ASSERT_EQ(spec.invocations.size(), 1);
    EXPECT_EQ(spec.invocations[0].previewLayout.value(sub), QPointF(400, 200) - outlet);
    EXPECT_TRUE(spec.invocations[0].previewUpdatedAt.has_value());
    EXPECT_NE(kit.flow->updatedAt(), before);
    // Shaking is the only answer to deleting a preview card.
    EXPECT_TRUE(previews.shakeSelection());
    EXPECT_TRUE(previews.cardLayers().value(key)->effects().animations.contains(QStringLiteral("shake")));

    // The called flow changes after the places were saved: the band is laid
    // out again, keeps the pinned place, and says so.
    EXPECT_TRUE(previews.driftCaptionTexts().isEmpty());
    std::shared_ptr<Workflow> called = cache.cachedWorkflow(a);
    ASSERT_TRUE(called);
    called->setUpdatedAt(QDateTime::currentDateTimeUtc().addSecs(60));
    view->sceneSync().refreshRunNodePreviews();
    EXPECT_EQ(previews.bands().value({runID, a}).layout.positions.value(sub), QPointF(400, 200));
    EXPECT_EQ(previews.driftCaptionTexts(), QStringList{QStringLiteral("flow changed \u2014 layout refreshed")});
}

// Through the canvas: a press on a preview card selects it alone and opens
// its flow for editing; the drag moves it and the release keeps its place in
// the calling node, which the next sync lays it out at; a press on one of
// the flow's own cards closes the edit and deselects the preview card.
TEST_F(PreviewFixture, APressOnAPreviewCardOpensItsFlowAndTheDragKeepsItsPlace)
{
    const QUuid a = savedFlow(2);
    kit.add("run", "action.run_ferrowisp", PreviewFixture::runSpec({a}), false, QPointF(100, 100));
    kit.add("host", "test.step", {}, false, QPointF(100, 600));
    CanvasPreviewController& previews = controller();
    view->sceneSync().refreshRunNodePreviews();
    const auto [key, start] = firstCard("run", a);
    select({"host"});

    press(start + QPointF(5, 5));
    EXPECT_EQ(previews.selectedKeys(), QSet<PreviewKey>{key});
    EXPECT_TRUE(model->selection().nodeIDs().isEmpty());
    EXPECT_TRUE(canvasModel->isDraggingNode());
    EXPECT_FALSE(model->sharedFlowEditTarget()) << "the press does not wait for the called flow";
    settle();
    EXPECT_EQ(model->sharedFlowEditTarget(), (WorkflowViewModel::SharedFlowEditTarget{key.runNodeID, a, key.subNodeID}));
    ASSERT_TRUE(model->sharedFlowEditVM());
    EXPECT_EQ(model->sharedFlowEditVM()->selection().nodeIDs(), QSet<QUuid>{key.subNodeID});

    move(start + QPointF(45, 35));
    EXPECT_EQ(previews.cardLayers().value(key)->frame().topLeft(), start + QPointF(40, 30));
    release(start + QPointF(45, 35));
    EXPECT_FALSE(canvasModel->isDraggingNode());
    const RunFerrowispSpec spec = RunFerrowispSpec::fromNodeConfig(kit.node("run")->config());
    ASSERT_EQ(spec.invocations.size(), 1);
    EXPECT_EQ(spec.invocations[0].previewLayout.value(key.subNodeID),
              start + QPointF(40, 30) - previews.runNodeOutletPoint(*kit.node("run")));
    EXPECT_TRUE(spec.invocations[0].previewUpdatedAt.has_value());
    view->sceneSync().refreshRunNodePreviews();
    EXPECT_EQ(previews.cardLayers().value(key)->frame().topLeft(), start + QPointF(40, 30));

    const QPointF onHost = card("host")->frame().center();
    press(onHost);
    release(onHost);
    EXPECT_FALSE(model->sharedFlowEditTarget());
    EXPECT_FALSE(model->sharedFlowEditVM());
    EXPECT_TRUE(previews.selectedKeys().isEmpty());
    EXPECT_EQ(model->selection().nodeIDs(), QSet<QUuid>{kit.id("host")});
}

// A locked called flow's card is selected but its flow is not opened; a
// press on empty canvas deselects the cards and leaves an open edit alone; a
// rubber band selects the cards it meets and closes the edit.
TEST_F(PreviewFixture, ALockedFlowStaysClosedAndTheRubberBandSelectsPreviewCards)
{
    const QUuid open = savedFlow(1, QStringLiteral("open"));
    const QUuid locked = savedFlow(1, QStringLiteral("locked"), true);
    kit.add("run", "action.run_ferrowisp", PreviewFixture::runSpec({open}), false, QPointF(0, 0));
    kit.add("held", "action.run_ferrowisp", PreviewFixture::runSpec({locked}), false, QPointF(0, 800));
    CanvasPreviewController& previews = controller();
    view->sceneSync().refreshRunNodePreviews();
    const auto [lockedKey, lockedAt] = firstCard("held", locked);
    const auto [openKey, openAt] = firstCard("run", open);

    press(lockedAt + QPointF(5, 5));
    release(lockedAt + QPointF(5, 5));
    settle();
    EXPECT_EQ(previews.selectedKeys(), QSet<PreviewKey>{lockedKey});
    EXPECT_FALSE(model->sharedFlowEditTarget());

    press(openAt + QPointF(5, 5));
    release(openAt + QPointF(5, 5));
    settle();
    ASSERT_TRUE(model->sharedFlowEditTarget());

    const QPointF empty = lockedAt + QPointF(-40, -40);
    ASSERT_FALSE(view->hits().hitTest(empty));
    ASSERT_FALSE(previews.previewKey(empty, {}));
    press(empty);
    EXPECT_TRUE(previews.selectedKeys().isEmpty());
    EXPECT_TRUE(model->sharedFlowEditTarget()) << "empty canvas does not close the edit";
    move(lockedAt + QPointF(5, 5));
    EXPECT_EQ(previews.selectedKeys(), QSet<PreviewKey>{lockedKey});
    EXPECT_FALSE(model->sharedFlowEditTarget());
    // Off the card and back within its fade: it ends lit.
    move(empty + QPointF(1, 1));
    EXPECT_TRUE(previews.selectedKeys().isEmpty());
    move(lockedAt + QPointF(5, 5));
    release(lockedAt + QPointF(5, 5));
    EXPECT_EQ(previews.selectedKeys(), QSet<PreviewKey>{lockedKey});
    NodeCardLayer* lockedCard = previews.cardLayers().value(lockedKey);
    lockedCard->effects().animations.setTime(5000);
    EXPECT_DOUBLE_EQ(lockedCard->opacity(), 1.0);
}

TEST_F(PreviewFixture, LiveStatusesClearedAfterTheRunFinishes)
{
    const QUuid a = savedFlow(2);
    kit.add("run", "action.run_ferrowisp", PreviewFixture::runSpec({a}));
    CanvasPreviewController& previews = controller();
    view->sceneSync().refreshRunNodePreviews();
    const QUuid runID = kit.id("run");
    const QUuid sub = previews.bands().value({runID, a}).layout.positions.keys().first();
    const PreviewKey key{runID, a, sub};
    RunNodePreviewSession& session = model->previewSession();
    ASSERT_TRUE(session.onEvent);

    session.onEvent(SubflowPlaybackEvent{runID, a, QUuid::createUuid(), sub, NodeExecutionStatus::incoming()});
    EXPECT_FALSE(previews.liveRunningKeys().contains(key));
    session.apply(SubflowPlaybackEvent{runID, a, QUuid::createUuid(), sub, NodeExecutionStatus::running()});
    EXPECT_TRUE(previews.liveRunningKeys().contains(key));
    NodeCardLayer* card = previews.cardLayers().value(key);
    EXPECT_EQ(card->lastVisualState().kind, NodeCardLayer::VisualStateKind::running);
    EXPECT_DOUBLE_EQ(card->opacity(), 1.0);

    // Another flow's finish changes nothing; this flow's clears 0.6 s later.
    center.post(Notifications::workflowRunFinished, nullptr, {{"workflowID", QUuid::createUuid()}});
    scheduler.advance(1);
    EXPECT_TRUE(previews.liveRunningKeys().contains(key));
    center.post(Notifications::workflowRunFinished, nullptr, {{"workflowID", kit.flow->id()}});
    scheduler.advance(0.5);
    EXPECT_TRUE(previews.liveRunningKeys().contains(key));
    scheduler.advance(0.1);
    EXPECT_FALSE(previews.liveRunningKeys().contains(key));
    EXPECT_EQ(card->lastVisualState().kind, NodeCardLayer::VisualStateKind::idle);
    EXPECT_DOUBLE_EQ(card->opacity(), 0.3);
    EXPECT_TRUE(session.liveStatus().isEmpty());
}

TEST_F(PreviewFixture, HoverOverPreviewCardsAndResizeCorners)
{
    const QUuid a = savedFlow(1);
    kit.add("run", "action.run_ferrowisp", PreviewFixture::runSpec({a}), false, QPointF(0, 0));
    kit.add("chart", "utility.time_series_viewer", {}, false, QPointF(0, 400));
    CanvasPreviewController& previews = controller();
    view->sceneSync().refreshRunNodePreviews();
    canvasModel->setScale(1);
    canvasModel->setOffset(QPointF(0, 0));
    view->applyCameraTransform();
    const auto band = previews.bands().value({kit.id("run"), a});
    const QUuid sub = band.layout.positions.keys().first();
    const QPointF cardTopLeft = band.layout.positions.value(sub);
    canvasModel->setOffset(-cardTopLeft + QPointF(100, 100));
    view->applyCameraTransform();
    QApplication::setActiveWindow(view.get());
    ASSERT_TRUE(QTest::qWaitForWindowActive(view.get()));

    hover(cardTopLeft + QPointF(5, 5));
    ASSERT_TRUE(previews.hoveredKey().has_value());
    EXPECT_EQ(previews.hoveredKey()->subNodeID, sub);
    EXPECT_DOUBLE_EQ(previews.cardLayers().begin().value()->opacity(), 1.0);

    // The chart's resize corner shows the resize cursor and keeps the hover.
    const QRectF chart = card("chart")->frame();
    hover(chart.bottomRight() - QPointF(1, 1));
    EXPECT_EQ(view->viewport()->cursor().shape(), Qt::SizeFDiagCursor);
    EXPECT_TRUE(previews.hoveredKey().has_value());
    hover(chart.bottomRight() - QPointF(17, 1));
    EXPECT_EQ(view->viewport()->cursor().shape(), Qt::ArrowCursor);
    EXPECT_FALSE(previews.hoveredKey().has_value());

    // Over a window in the background the pointer changes nothing.
    QWidget front;
    front.show();
    QApplication::setActiveWindow(&front);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&front));
    hover(cardTopLeft + QPointF(5, 5));
    EXPECT_FALSE(previews.hoveredKey().has_value());
    hover(chart.bottomRight() - QPointF(1, 1));
    EXPECT_EQ(view->viewport()->cursor().shape(), Qt::ArrowCursor);
}

// A still canvas with previews wakes only as often as its dashes change:
// the preview lines, drawn as items of their own, step the dash period one
// device pixel at a time as the connections' shared layer does, the clock
// moving within a step repaints nothing, and lines out of view let it go.
TEST_F(PreviewFixture, AStillCanvasWithPreviewsRepaintsOnlyAtItsDashSteps)
{
    const QUuid called = savedFlow(3);
    kit.add("run", "action.run_ferrowisp", PreviewFixture::runSpec({called}), false, QPointF(0, 0));
    CanvasPreviewController& previews = controller();
    view->sceneSync().refreshRunNodePreviews();
    ASSERT_EQ(previews.connLayers().size(), 3) << "the branch line and the band's two";
    // The test moves the clock: the timer that would stands still.
    setConnectionDashesMoving(false);
    const auto moving = qScopeGuard([] { setConnectionDashesMoving(true); });
    QVariantAnimation* clock = connectionDashClock();
    ASSERT_TRUE(clock);
    // The cards' dimming fades end.
    for (NodeCardLayer* card : previews.cardLayers())
        card->effects().animations.setTime(1000);

    struct PaintCounter : QObject {
        int paints = 0;
        bool eventFilter(QObject*, QEvent* event) override
        {
            paints += event->type() == QEvent::Paint;
            return false;
        }
    } counter;
    view->viewport()->installEventFilter(&counter);
    const auto flush = [] {
        for (int i = 0; i < 3; ++i)
            QCoreApplication::processEvents();
    };
    // Dash periods of 14 and 7 device pixels.
    for (const auto& [scale, steps] : {std::pair{1.0, 14}, std::pair{0.5, 7}}) {
        canvasModel->setScale(scale);
        view->applyCameraTransform();
        clock->setCurrentTime(1);
        flush();
        counter.paints = 0;
        // One period in the finest steps the clock takes.
        for (int tick = 1; tick <= 48; ++tick) {
            clock->setCurrentTime((int(std::ceil(800.0 * tick / 48)) + 1) % 800);
            flush();
        }
        EXPECT_EQ(counter.paints, steps) << "scale " << scale;
        counter.paints = 0;
        clock->setCurrentTime(clock->currentTime() + 1);
        flush();
        EXPECT_EQ(counter.paints, 0) << "within a step, scale " << scale;
    }

    // Scrolled away from every line, the canvas lets the clock go.
    setConnectionDashesMoving(true);
    ASSERT_TRUE(connectionDashClockRunning());
    canvasModel->setOffset(QPointF(-100000, -100000));
    view->applyCameraTransform();
    clock->setCurrentTime(clock->currentTime() + 100);
    EXPECT_FALSE(connectionDashClockRunning());
}

// An edit made in place to a called flow shows on its preview card at once,
// not at the next change of the calling flow; the click that opened the edit
// moved nothing, so it stores no place in the calling node and leaves that
// flow unstamped.
TEST_F(PreviewFixture, AnInlineEditShowsOnItsPreviewCardAtOnce)
{
    defineEditorType(types, "action.set_value", NodeCategory::Action, 1, 1, "Set Value");
    Workflow called(QUuid::createUuid(), QStringLiteral("called"), types, clock);
    called.addNode(QStringLiteral("action.set_value"), QPointF())
        ->setConfig({{"key", AnyCodable(QStringLiteral("count"))}, {"value", AnyCodable(QStringLiteral("42"))}});
    ASSERT_TRUE(store.save(called).has_value());
    kit.add("run", "action.run_ferrowisp", PreviewFixture::runSpec({called.id()}), false, QPointF(100, 100));
    CanvasPreviewController& previews = controller();
    view->sceneSync().refreshRunNodePreviews();
    const auto [key, at] = firstCard("run", called.id());
    const auto shown = [&] {
        return previews.cardLayers().value(key)->standardLayout().subtitle.value_or(QStringLiteral("(none)"));
    };
    ASSERT_EQ(shown(), QStringLiteral("count = 42"));

    const AnyCodable::Map runConfig = kit.node("run")->config();
    const QDateTime stamped = kit.flow->updatedAt();
    clock.advance(5);
    press(at + QPointF(5, 5));
    release(at + QPointF(5, 5));
    settle();
    ASSERT_TRUE(model->sharedFlowEditVM());
    EXPECT_EQ(kit.node("run")->config(), runConfig) << "a click stores no place";
    EXPECT_EQ(kit.flow->updatedAt(), stamped);

    model->sharedFlowEditVM()->updateNodeConfig(key.subNodeID, QStringLiteral("value"), AnyCodable(QStringLiteral("4321")));
    EXPECT_EQ(shown(), QStringLiteral("count = 4321"));
    EXPECT_EQ(previews.cardLayers().value(key)->frame().topLeft(), at) << "the card keeps its place";
}

// A node added to a called flow after its cards were dragged into place gets
// a card at once, and not on top of a card the user placed.
TEST_F(PreviewFixture, ANodeAddedToACalledFlowGetsACardClearOfThePlacedOnes)
{
    const QUuid a = savedFlow(1);
    kit.add("run", "action.run_ferrowisp", PreviewFixture::runSpec({a}), false, QPointF(100, 100));
    CanvasPreviewController& previews = controller();
    view->sceneSync().refreshRunNodePreviews();
    const auto [first, start] = firstCard("run", a);
    const std::shared_ptr<Workflow> called = cache.cachedWorkflow(a);
    ASSERT_TRUE(called);

    // The node to come, and the place the columns give it beside the first.
    const auto added = std::make_shared<WorkflowNode>(QUuid::createUuid(), QStringLiteral("test.step"), QPointF(), AnyCodable::Map());
    Workflow scratch(QUuid::createUuid(), QStringLiteral("scratch"), types, clock);
    scratch.putNode(std::make_shared<WorkflowNode>(first.subNodeID, QStringLiteral("test.step"), QPointF(), AnyCodable::Map()));
    scratch.putNode(std::make_shared<WorkflowNode>(added->id(), QStringLiteral("test.step"), QPointF(), AnyCodable::Map()));
    const QPointF outlet = previews.runNodeOutletPoint(*kit.node("run"));
    const QPointF natural = PreviewLayout::compute(scratch, 0, 1, {}, outlet).positions.value(added->id());

    // The first card dragged onto that place.
    press(start + QPointF(5, 5));
    move(natural + QPointF(5, 5));
    release(natural + QPointF(5, 5));
    ASSERT_EQ(previews.cardLayers().value(first)->frame().topLeft(), natural);

    called->putNode(added);
    NodeCardLayer* addedCard = previews.cardLayers().value(PreviewKey{first.runNodeID, a, added->id()});
    ASSERT_TRUE(addedCard) << "the new node shows without a change of the calling flow";
    const QRectF placed = previews.cardLayers().value(first)->frame();
    EXPECT_EQ(placed.topLeft(), natural) << "the placed card stays";
    EXPECT_FALSE(addedCard->frame().intersects(placed));
}

// A band is placed clear of the calling flow's own cards: on first open, and
// for a node added to the called flow later.
TEST_F(PreviewFixture, PreviewCardsAreNotPlacedUnderTheCallingFlowsCards)
{
    const QUuid a = savedFlow(2);
    kit.add("run", "action.run_ferrowisp", PreviewFixture::runSpec({a}), false, QPointF(100, 100));
    // Where the band's cards go without a card of the caller in the way.
    Workflow scratch(QUuid::createUuid(), QStringLiteral("scratch"), types, clock);
    const std::shared_ptr<Workflow> stored = cache.workflow(a);
    ASSERT_TRUE(stored);
    for (const WorkflowNodePtr& node : stored->nodes())
        scratch.putNode(std::make_shared<WorkflowNode>(node->id(), node->typeID(), QPointF(), node->config()));
    for (const Connection& connection : stored->connections())
        scratch.putConnection(connection);
    cache.release(a);
    CanvasPreviewController& previews = controller();
    const QPointF outlet = previews.runNodeOutletPoint(*kit.node("run"));
    const PreviewLayout natural = PreviewLayout::compute(scratch, 0, 1, {}, outlet);
    // The caller's own cards, each where a preview card would go.
    int index = 0;
    for (const QPointF& at : natural.positions)
        kit.add(QStringLiteral("host%1").arg(index++), "test.step", {}, false, at + QPointF(10, 10));
    view->sceneSync().syncNodeLayers();
    view->sceneSync().refreshRunNodePreviews();

    const auto expectClear = [&](const char* when) {
        const auto band = previews.bands().value({kit.id("run"), a});
        ASSERT_EQ(band.layout.positions.size(), cache.cachedWorkflow(a)->nodes().size()) << when;
        for (const QUuid& id : previews.shownNodeIDs(band)) {
            NodeCardLayer* preview = previews.cardLayers().value(PreviewKey{kit.id("run"), a, id});
            ASSERT_TRUE(preview) << when;
            for (const WorkflowNodePtr& node : kit.flow->nodes())
                EXPECT_FALSE(preview->frame().intersects(view->hits().cardRect(*node)))
                    << when << ": a preview card under " << node->id().toString().toStdString();
            for (const QUuid& other : previews.shownNodeIDs(band)) {
                if (other != id)
                    EXPECT_FALSE(preview->frame().intersects(
                        previews.cardLayers().value(PreviewKey{kit.id("run"), a, other})->frame()))
                        << when;
            }
        }
    };
    expectClear("on first open");
    view->fitCameraToContent();
    QCoreApplication::processEvents();
    EXPECT_TRUE(view->grab().save(screensDir() + "/canvas-previews-beside-the-callers-cards.png"));
    const std::shared_ptr<Workflow> called = cache.cachedWorkflow(a);
    ASSERT_TRUE(called);
    const WorkflowNodePtr last = called->nodes().values().last();
    const auto added = std::make_shared<WorkflowNode>(QUuid::createUuid(), QStringLiteral("test.step"), QPointF(),
                                                      AnyCodable::Map());
    called->putNode(added);
    called->putConnection(
        Connection{QUuid::createUuid(), last->id(), QStringLiteral("outlet_0"), added->id(), QStringLiteral("inlet_0")});
    expectClear("after a node was added to the called flow");
}

} // namespace

// The bands alone, with no canvas: a band follows its sub-flow node's calls
// and hangs from the outlet point it is given, is laid out again only when
// its flow changed, and every hold goes back when its band or the bands go.
TEST_F(PreviewFixture, BandsFollowTheirNodesAndHoldsWithoutAScene)
{
    const QUuid called = savedFlow(2);
    kit.add("run", "action.run_ferrowisp", PreviewFixture::runSpec({called}), false, QPointF(0, 0));
    const WorkflowNodePtr run = kit.node("run");
    const auto outlet = [](const WorkflowNode&) { return QPointF(1000, 500); };
    {
        PreviewBands bands(cache);
        EXPECT_TRUE(bands.sync({run}, outlet, false).isEmpty());
        ASSERT_EQ(bands.all().size(), 1);
        EXPECT_EQ(bands.heldFlowIDs().value(called), 1);
        const PreviewBands::Band band = *bands.all().cbegin();
        for (const QPointF& position : band.layout.positions)
            EXPECT_GT(position.x(), 1000) << "to the right of the outlet";
        bands.sync({run}, outlet, false);
        EXPECT_EQ(bands.layoutComputeCount(), 1) << "an unchanged flow keeps its layout";
        band.flow->setUpdatedAt(band.flow->updatedAt().addSecs(1));
        bands.sync({run}, outlet, false);
        EXPECT_EQ(bands.layoutComputeCount(), 2);
        EXPECT_EQ(bands.heldFlowIDs().value(called), 1) << "one hold however often it syncs";

        run->setConfig({});
        const QList<PreviewBands::BandKey> gone = bands.sync({run}, outlet, false);
        EXPECT_EQ(gone, (QList<PreviewBands::BandKey>{{run->id(), called}}));
        EXPECT_TRUE(bands.all().isEmpty());
        EXPECT_FALSE(cache.cachedWorkflow(called)) << "its hold went back with the band";

        run->setConfig(PreviewFixture::runSpec({called}));
        bands.sync({run}, outlet, true);
        EXPECT_TRUE(bands.all().isEmpty()) << "no canvas shows a flow loaded now";
        EXPECT_FALSE(cache.cachedWorkflow(called));

        bands.sync({run}, outlet, false);
        ASSERT_TRUE(cache.cachedWorkflow(called));
    }
    EXPECT_FALSE(cache.cachedWorkflow(called)) << "the bands gave their holds back as they went";
}

// The line from a calling node to its previews leaves from the node's port
// wherever the node is dragged, at every step; the previews stay put.
TEST_F(PreviewFixture, TheLineToThePreviewsFollowsItsCallingNodeAsItIsDragged)
{
    const QUuid called = savedFlow(2);
    kit.add("run", "action.run_ferrowisp", PreviewFixture::runSpec({called}), false, QPointF(0, 0));
    CanvasPreviewController& previews = controller();
    view->sceneSync().refreshRunNodePreviews();
    const ConnectionShapeLayer* line =
        previews.connLayers().value(QStringLiteral("branch_") + uuidText(kit.id("run")) + "_" + uuidText(called));
    ASSERT_TRUE(line);
    const QPointF from = line->from(), to = line->to();
    const auto [key, cardAt] = firstCard("run", called);

    press({40, 20});
    for (const QPointF step : {QPointF(43, 27), QPointF(61, 45), QPointF(77, 93)}) {
        move(step);
        EXPECT_EQ(line->from(), from + step - QPointF(40, 20));
        EXPECT_EQ(line->to(), to);
    }
    release({77, 93});
    EXPECT_EQ(line->from(), from + kit.node("run")->position()) << "and where the drop snapped it";
    EXPECT_EQ(firstCard("run", called).second, cardAt);
}
