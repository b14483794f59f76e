#include "stagingfixture.h"

#include "builder/canvastext.h"
#include "ui/canvas/connectionshapelayer.h"
#include "ui/canvas/nodecardlayer.h"

#include <QWheelEvent>
#include <QWidget>

#include <gtest/gtest.h>

namespace {

using Event = StagingEvent;
using Choreographer = FlowBuilderChoreographer;

struct ChoreographerTest : StagingFixture {
    ChoreographerTest()
    {
        choreographer = std::make_unique<Choreographer>(*model, canvasVM, canvas.get(), uiClock);
        choreographer->sleeper = [this](double seconds, std::function<void()> resume) {
            pauses << seconds;
            scheduler.schedule(pauseTimer, seconds, std::move(resume));
        };
        choreographer->nodeAnimator = [this](NodeCardLayer&, bool reduce) { animated << (reduce ? "node-" : "node"); };
        choreographer->noteAnimator = [this](NodeCardLayer&, bool reduce) { animated << (reduce ? "note-" : "note"); };
        choreographer->connectionAnimator = [this](ConnectionShapeLayer&, bool) { animated << "connection"; };
        choreographer->narrationHandler = [this](const QString& text) { narrations << text; };
    }

    // Plays and lets time pass until the play has ended.
    bool playToEnd(const QList<Event>& events, const QHash<QUuid, QUuid>& seed = {})
    {
        start(events, seed);
        for (int i = 0; i < 200 && !done; ++i)
            scheduler.advance(0.1);
        return done;
    }
    void start(const QList<Event>& events, const QHash<QUuid, QUuid>& seed = {})
    {
        done = false;
        choreographer->play(events, "AI Build", seed, [this] { done = true; });
    }
    static QHash<QUuid, QUuid> identity(const Workflow& flow)
    {
        QHash<QUuid, QUuid> seed;
        for (const QUuid& id : flow.nodes().keys())
            seed.insert(id, id);
        return seed;
    }

    std::unique_ptr<Choreographer> choreographer;
    const QUuid pauseTimer = QUuid::createUuid();
    QList<double> pauses;
    QStringList animated;
    QStringList narrations;
    bool done = false;
};

const QUuid a = QUuid::createUuid();
const QUuid b = QUuid::createUuid();
const QUuid c = QUuid::createUuid();

Event added(const QUuid& id, const QString& type, QPointF at = {})
{
    return Event::NodeAdded{"r", id, type, at};
}
Event connected(const QUuid& connectionID, const QUuid& from, const QUuid& to)
{
    return Event::ConnectionAdded{connectionID, from, "outlet_output", to, "inlet_input"};
}

TEST_F(ChoreographerTest, VisibleChangesPauseEverShorterAndTheBuildIsOneUndoStep)
{
    const QUuid link = QUuid::createUuid();
    ASSERT_TRUE(playToEnd({Event::Narration{"Adding a timer"}, added(a, "trigger.timer"),
                           Event::ConfigFilled{a, "interval", AnyCodable(5.0)}, added(b, "action.move", {300, 0}),
                           added(c, "action.fan", {600, 0}), connected(link, a, b),
                           Event::ConfigWarning{b, "destination", "check"}, Event::BuildCompleted{}}));
    ASSERT_EQ(pauses.size(), 4);
    const double expected[] = {0.55, 0.506, 0.46552, 0.4282784};
    for (int i = 0; i < 4; ++i)
        EXPECT_NEAR(pauses[i], expected[i], 1e-12) << i;
    EXPECT_DOUBLE_EQ(Choreographer::pauseAfter(9), std::max(0.25, 0.55 * std::pow(0.92, 9)));
    EXPECT_EQ(Choreographer::pauseAfter(10), 0.25);
    EXPECT_EQ(narrations, QStringList{"Adding a timer"});
    EXPECT_EQ(animated, (QStringList{"node", "node", "node", "connection"}));

    Workflow& live = flow();
    EXPECT_EQ(live.nodes().size(), 3);
    EXPECT_EQ(live.connections().size(), 1);
    // Live ids, not the events' ids.
    const QUuid liveA = choreographer->liveNodeIDs().value(a);
    EXPECT_NE(liveA, a);
    EXPECT_EQ(configValueText(live.node(liveA)->config().value("interval")), "5.0");
    ASSERT_EQ(model->undoManager().undoStack().size(), 1);
    model->undoManager().undo(live);
    EXPECT_TRUE(live.nodes().isEmpty());
    EXPECT_TRUE(live.connections().isEmpty());
}

TEST_F(ChoreographerTest, NotesPlayLastJustBeforeTheBuildCompletes)
{
    const QUuid note = QUuid::createUuid();
    const QList<Event> events{added(note, "note"), Event::ConfigFilled{note, "text", AnyCodable("Hi")},
                              added(a, "trigger.timer"), Event::ConfigWarning{note, "text", "w"},
                              Event::BuildCompleted{}, Event::Narration{"after"}};
    EXPECT_EQ(eventKinds(Choreographer::orderedForPlayback(events)),
              (QStringList{"nodeAdded", "nodeAdded", "configFilled", "configWarning", "buildCompleted", "narration"}));
    EXPECT_EQ(Choreographer::orderedForPlayback(events)[1], events[0]);
    const QList<Event> noCompletion{added(note, "note"), added(a, "trigger.timer")};
    EXPECT_EQ(Choreographer::orderedForPlayback(noCompletion), (QList<Event>{noCompletion[1], noCompletion[0]}));
    ASSERT_TRUE(playToEnd(events));
    EXPECT_EQ(animated, (QStringList{"node", "note"}));
}

TEST_F(ChoreographerTest, OneUndoRestoresRemovedNodesConnectionsAndValues)
{
    const QUuid start = kit.add("Start", "trigger.timer", {{"interval", AnyCodable(10.0)}});
    const QUuid move = kit.add("Move", "action.move");
    const QUuid fan = kit.add("Fan", "action.fan");
    flow().putConnection(Connection{QUuid::createUuid(), start, "outlet_output", move, "inlet_input"});
    const Connection kept{QUuid::createUuid(), move, "outlet_output", fan, "inlet_input"};
    flow().putConnection(kept);
    const WorkflowSnapshot before = flow().snapshot();

    ASSERT_TRUE(playToEnd({Event::NodeRemoved{move}, Event::ConfigFilled{start, "interval", AnyCodable(99.0)},
                           Event::ConnectionRemoved{kept.id}, added(a, "action.text"), Event::BuildCompleted{}},
                          identity(flow())));
    EXPECT_FALSE(flow().nodes().contains(move));
    EXPECT_TRUE(flow().connections().isEmpty());
    EXPECT_FALSE(choreographer->liveNodeIDs().contains(move)) << "a removed node leaves the map";
    ASSERT_EQ(model->undoManager().undoStack().size(), 1);
    model->undoManager().undo(flow());
    EXPECT_EQ(flow().snapshot().nodes, before.nodes);
    EXPECT_EQ(flow().snapshot().connections, before.connections);
}

TEST_F(ChoreographerTest, SkippedEventsCostNoPauseAndNoRecord)
{
    const QUuid start = kit.add("Start", "trigger.timer");
    const QUuid orphan = QUuid::createUuid();
    ASSERT_TRUE(playToEnd({added(a, "action.move"), connected(QUuid::createUuid(), a, a),
                           connected(QUuid::createUuid(), start, a), connected(QUuid::createUuid(), start, a),
                           connected(QUuid::createUuid(), a, start), connected(QUuid::createUuid(), orphan, a),
                           Event::ConfigFilled{orphan, "x", AnyCodable(1.0)}, Event::ConnectionRemoved{QUuid::createUuid()},
                           Event::NodeRemoved{QUuid::createUuid()}, Event::BuildCompleted{}},
                          identity(flow())));
    EXPECT_EQ(pauses.size(), 2) << "the node and the one good connection";
    EXPECT_EQ(flow().connections().size(), 1) << "self loop, twin, cycle and unknown end skipped";
}

TEST_F(ChoreographerTest, WithoutCompletionTheChangesStayWithoutAnUndoStep)
{
    ASSERT_TRUE(playToEnd({added(a, "trigger.timer")}));
    EXPECT_EQ(flow().nodes().size(), 1);
    EXPECT_TRUE(model->undoManager().undoStack().isEmpty());
    EXPECT_FALSE(choreographer->isGliding());
    ASSERT_TRUE(playToEnd({}));
    EXPECT_TRUE(pauses.size() == 1);
}

TEST_F(ChoreographerTest, ADisconnectOfAConnectionAddedInThePlayIsApplied)
{
    const QUuid link = QUuid::createUuid();
    ASSERT_TRUE(playToEnd({added(a, "trigger.timer"), added(b, "action.move"), connected(link, a, b),
                           Event::ConnectionRemoved{link}, Event::BuildCompleted{}}));
    EXPECT_TRUE(flow().connections().isEmpty());
    model->undoManager().undo(flow());
    EXPECT_TRUE(flow().nodes().isEmpty());
    EXPECT_TRUE(flow().connections().isEmpty());
}

TEST_F(ChoreographerTest, AUserDeletionMidPlayMakesLaterEventsNoOps)
{
    start({added(a, "trigger.timer"), added(b, "action.move"), connected(QUuid::createUuid(), a, b),
           Event::ConfigFilled{a, "interval", AnyCodable(3.0)}, Event::BuildCompleted{}});
    ASSERT_EQ(flow().nodes().size(), 1);
    model->removeNode(choreographer->liveNodeIDs().value(a));
    for (int i = 0; i < 100 && !done; ++i)
        scheduler.advance(0.1);
    ASSERT_TRUE(done);
    EXPECT_EQ(flow().nodes().size(), 1);
    EXPECT_TRUE(flow().connections().isEmpty());
    model->undoManager().undo(flow());
    EXPECT_TRUE(flow().nodes().isEmpty()) << "the build's step takes back what it made";
}

TEST_F(ChoreographerTest, ClosingTheWindowAppliesTheRestAtOnceWithOneUndoStep)
{
    QWidget window;
    canvas->setParent(&window);
    window.resize(1000, 700);
    window.show();
    auto replay = std::make_unique<Choreographer>(*model, canvasVM, canvas.get(), uiClock);
    replay->sleeper = choreographer->sleeper;
    choreographer = std::move(replay);
    choreographer->narrationHandler = [this](const QString& text) { narrations << text; };
    start({added(a, "trigger.timer"), added(b, "action.move"), Event::Narration{"late"}, connected(QUuid::createUuid(), a, b),
           Event::BuildCompleted{}});
    ASSERT_EQ(flow().nodes().size(), 1);
    window.close();
    EXPECT_TRUE(done);
    EXPECT_EQ(flow().nodes().size(), 2);
    EXPECT_EQ(flow().connections().size(), 1);
    EXPECT_TRUE(narrations.isEmpty()) << "a flushed play narrates nothing";
    EXPECT_EQ(model->undoManager().undoStack().size(), 1);
    scheduler.advance(1);
    EXPECT_EQ(flow().nodes().size(), 2) << "the pause that was due plays nothing more";
    canvas->setParent(nullptr);
}

struct GlideTest : ChoreographerTest {
    GlideTest()
    {
        kit.add("Near", "trigger.timer", {}, false, QPointF(-400, -300));
        kit.add("Far", "action.move", {}, false, QPointF(3000, 2000));
        canvasVM.setOffset(QPointF(0, 0));
        canvasVM.setScale(1);
        // Where the fit puts the camera.
        CanvasViewModel probe(types);
        probe.zoomToFit(flow().nodes().values(), std::nullopt, canvasVM.viewSize());
        targetOffset = probe.offset();
        targetScale = probe.scale();
    }
    QPointF targetOffset;
    double targetScale = 1;
};

TEST_F(GlideTest, EasesToTheFittedView)
{
    EXPECT_EQ(Choreographer::easedProgress(0.5), 0.5);
    for (double p : {0.1, 0.25, 0.4})
        EXPECT_NEAR(Choreographer::easedProgress(p) + Choreographer::easedProgress(1 - p), 1.0, 1e-12) << p;
    EXPECT_NEAR(Choreographer::easedProgress(0.25), 4 * 0.25 * 0.25 * 0.25, 1e-12);

    start({Event::BuildCompleted{}}, identity(flow()));
    EXPECT_TRUE(choreographer->isGliding());
    EXPECT_FALSE(done) << "the play waits for its glide";
    EXPECT_TRUE(bool(canvasVM.cameraAnimationInterrupter));
    scheduler.advance(0.3); // about halfway through 0.6 s; the last frame ran within 16 ms before
    const double e = (canvasVM.scale() - 1) / (targetScale - 1);
    EXPECT_GT(e, Choreographer::easedProgress(0.28 / 0.6));
    EXPECT_LE(e, Choreographer::easedProgress(0.3 / 0.6) + 1e-12);
    EXPECT_NEAR(canvasVM.offset().x(), targetOffset.x() * e, 1e-6) << "offset and scale move on one curve";
    EXPECT_NEAR(canvasVM.offset().y(), targetOffset.y() * e, 1e-6);
    scheduler.advance(0.4);
    EXPECT_TRUE(done);
    EXPECT_NEAR(canvasVM.scale(), targetScale, 1e-12);
    EXPECT_EQ(canvasVM.offset(), targetOffset);
    EXPECT_FALSE(bool(canvasVM.cameraAnimationInterrupter)) << "cleared when the glide ends";
}

TEST_F(GlideTest, ReducedMotionJumpsAndZeroDurationLandsAtTheFirstFrame)
{
    choreographer->reduceMotionProvider = [] { return true; };
    ASSERT_TRUE(playToEnd({Event::BuildCompleted{}}, identity(flow())));
    EXPECT_FALSE(choreographer->isGliding());
    EXPECT_NEAR(canvasVM.scale(), targetScale, 1e-12);

    canvasVM.setScale(1);
    canvasVM.setOffset({});
    choreographer->reduceMotionProvider = [] { return false; };
    choreographer->cameraTweenDuration = 0;
    start({Event::BuildCompleted{}}, identity(flow()));
    EXPECT_TRUE(choreographer->isGliding());
    scheduler.advance(Choreographer::kGlideFrameSeconds);
    EXPECT_TRUE(done);
    EXPECT_NEAR(canvasVM.scale(), targetScale, 1e-12);
}

TEST_F(GlideTest, AWheelEventStopsTheGlideWhereItIs)
{
    start({Event::BuildCompleted{}}, identity(flow()));
    scheduler.advance(0.16);
    QWheelEvent wheel(QPointF(500, 350), canvas->viewport()->mapToGlobal(QPointF(500, 350)), QPoint(), QPoint(0, 120),
                      Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(canvas->viewport(), &wheel);
    EXPECT_FALSE(choreographer->isGliding());
    EXPECT_TRUE(done);
    const double scale = canvasVM.scale();
    scheduler.advance(1);
    EXPECT_EQ(canvasVM.scale(), scale) << "nothing moves the camera after the wheel";
    EXPECT_NE(scale, targetScale);
}

TEST_F(GlideTest, NoFramingWhileDraggingOrWithoutSize)
{
    canvasVM.setDraggingNode(true);
    ASSERT_TRUE(playToEnd({Event::BuildCompleted{}}, identity(flow())));
    EXPECT_EQ(canvasVM.scale(), 1);
    canvasVM.setDraggingNode(false);
    canvasVM.setViewSize(QSizeF(0, 700));
    ASSERT_TRUE(playToEnd({Event::BuildCompleted{}}, identity(flow())));
    EXPECT_EQ(canvasVM.scale(), 1);
}

} // namespace
