#include "ui/runs/pipelinedotsview.h"
#include "ui/runs/relativetimetext.h"
#include "ui/runs/runlistrow.h"
#include "ui/runs/runningglowoverlay.h"
#include "ui/runs/runsparklineview.h"
#include "ui/runs/terminallogview.h"

#include "catalog/nodetyperegistry.h"
#include "engine/runregistry.h"
#include "model/workflow.h"
#include "platform/reducemotionprovider.h"
#include "support/manualclock.h"
#include "support/manualtimeoutscheduler.h"
#include "ui/runs-model/liveterminallog.h"
#include "ui/runs-model/relativetime.h"

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QVariantAnimation>
#include <QTest>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <optional>
#include <random>

namespace {

LogLine line(const QString& text)
{
    return {"10:00:00.000", "node", QColor(), LogLine::LogLevel::Info, text};
}

// One flow of one node, its dots' clock and the registry of its runs.
struct DotsFixture : ::testing::Test {
    ManualTimeoutScheduler scheduler;
    ManualClock clock;
    RunRegistry registry{clock};
    NodeTypeRegistry types;
    FixedReduceMotionProvider motion{false};
    Workflow flow{QUuid::createUuid(), "f"};

    DotsFixture() { flow.addNode("x", QPointF(0, 0)); }
    UiClock uiClock() { return UiClock{[this] { return scheduler.now(); }, &scheduler}; }
};

}  // namespace

TEST_F(DotsFixture, AnimateOnlyWhileRunningWithMotionAllowed)
{
    PipelineDotsView dots(flow, PipelineDots::Size::Card, registry, types, motion, uiClock());
    dots.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dots));
    EXPECT_FALSE(dots.isAnimating());
    EXPECT_EQ(scheduler.pendingCount(), 0);

    registry.beginRun(flow.id());
    dots.setRunning(true);
    EXPECT_TRUE(dots.isAnimating());
    scheduler.advance(PipelineDotsView::kFrameSeconds * 3);
    EXPECT_EQ(scheduler.pendingCount(), 1) << "one frame pending at a time";

    motion.setReduceMotion(true);
    EXPECT_FALSE(dots.isAnimating());
    EXPECT_EQ(scheduler.pendingCount(), 0);
    motion.setReduceMotion(false);
    EXPECT_TRUE(dots.isAnimating());
    dots.hide();
    EXPECT_FALSE(dots.isAnimating()) << "nothing ticks off screen";
    dots.show();
    dots.setRunning(false);
    EXPECT_FALSE(dots.isAnimating());
    EXPECT_EQ(scheduler.pendingCount(), 0);
}

TEST(RunWidgets, GlowLetsClicksThroughAndBreathesFromTheFaintEnd)
{
    FixedReduceMotionProvider motion(false);
    QWidget card;
    card.resize(200, 100);
    auto* button = new QPushButton("Open", &card);
    button->setGeometry(card.rect());
    int clicks = 0;
    QObject::connect(button, &QPushButton::clicked, [&] { ++clicks; });
    RunningGlowOverlay glow(&card, 12, motion);
    card.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&card));
    glow.setRunning(true);
    EXPECT_TRUE(glow.isVisible());
    EXPECT_TRUE(glow.testAttribute(Qt::WA_TransparentForMouseEvents));
    EXPECT_EQ(card.childAt(QPoint(100, 50)), button) << "the overlay is never hit";
    QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(100, 50));
    EXPECT_EQ(clicks, 1);

    EXPECT_EQ(glow.breathing(), 0);
    glow.animation()->setCurrentTime(RunningGlowOverlay::kHalfCycleMs);
    EXPECT_NEAR(glow.breathing(), 1, 1e-9);

    motion.setReduceMotion(true);
    EXPECT_EQ(glow.animation()->state(), QAbstractAnimation::Stopped);
    EXPECT_EQ(glow.breathing(), 0);
    card.resize(300, 120);
    EXPECT_EQ(glow.size(), QSize(300, 120));
    glow.setRunning(false);
    EXPECT_FALSE(glow.isVisible());
}

// The sidebar shows a flow as running until a while after its last run. Its
// dots move while a run is active and until the sweep under way reaches the
// end of the track, then draw nothing until the next run, however long that
// is: an hour between runs costs no more frames than a second.
TEST_F(DotsFixture, ShownRunningBetweenRunsHoldStill)
{
    PipelineDotsView dots(flow, PipelineDots::Size::Strip, registry, types, motion, uiClock());
    dots.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dots));
    int frames = 0;
    const auto framesWhile = [&](double seconds) {
        const int before = frames;
        for (double t = 0; t < seconds; t += PipelineDotsView::kFrameSeconds) {
            scheduler.advance(PipelineDotsView::kFrameSeconds);
            frames += dots.isAnimating() ? 1 : 0;
        }
        return frames - before;
    };

    dots.setRunning(true);
    EXPECT_FALSE(dots.isAnimating()) << "shown running with no run yet";

    for (const double rest : {1.0, 10.0, 3600.0}) {
        const QUuid run = registry.beginRun(flow.id());
        EXPECT_TRUE(dots.isAnimating()) << rest;
        EXPECT_GE(framesWhile(0.5), 29) << rest;
        registry.endRun(run);
        // The sweep finishes its way along the track: at most one more period.
        const int after = framesWhile(PipelineDots::kSweepSeconds + 0.1);
        EXPECT_LE(after, int(PipelineDots::kSweepSeconds / PipelineDotsView::kFrameSeconds) + 1) << rest;
        EXPECT_FALSE(dots.isAnimating()) << rest;
        EXPECT_EQ(scheduler.pendingCount(), 0) << rest;
        EXPECT_EQ(framesWhile(rest), 0) << rest;
    }
}

namespace {

// Counts the paint events a widget receives.
class RunWidgetPaintCounter final : public QObject {
public:
    explicit RunWidgetPaintCounter(QWidget& widget) { widget.installEventFilter(this); }
    int paints = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Paint)
            ++paints;
        return false;
    }
};

// Delivers what is posted (repaints among it) but runs no timer: only the
// manual scheduler and the tests move time.
void deliverPosted()
{
    QCoreApplication::sendPostedEvents();
}

}  // namespace

// The sweep that goes on after a run ends runs along the track; dots with no
// track (a flow of one trigger, the common schedule) have none to finish, so
// they are still at once and draw nothing more until the next run.
TEST_F(DotsFixture, NothingToFinishWithoutATrack)
{
    struct Case {
        int nodes;
        bool sweeps;
    };
    for (const Case c : {Case{1, false}, Case{3, true}}) {
        SCOPED_TRACE(c.nodes);
        Workflow shown{QUuid::createUuid(), "f"};
        for (int i = 0; i < c.nodes; ++i)
            shown.addNode("x", QPointF(100 * i, 0));
        PipelineDotsView dots(shown, PipelineDots::Size::Strip, registry, types, motion, uiClock());
        RunWidgetPaintCounter counter(dots);
        dots.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&dots));
        dots.setRunning(true);
        const QUuid run = registry.beginRun(shown.id());
        scheduler.advance(0.3);
        ASSERT_TRUE(dots.isAnimating());
        registry.endRun(run);
        deliverPosted();
        const int atEnd = counter.paints;
        for (double t = 0; t < 5; t += PipelineDotsView::kFrameSeconds) {
            scheduler.advance(PipelineDotsView::kFrameSeconds);
            deliverPosted();
        }
        const int after = counter.paints - atEnd;
        if (c.sweeps) {
            EXPECT_GT(after, 0) << "the sweep under way finishes";
            EXPECT_LE(after, int(PipelineDots::kSweepSeconds / PipelineDotsView::kFrameSeconds) + 1);
        } else {
            EXPECT_EQ(after, 0) << "nothing changes, nothing is drawn";
        }
        EXPECT_FALSE(dots.isAnimating());
        EXPECT_EQ(scheduler.pendingCount(), 0);
    }
}

// A minimised window keeps its widgets "visible": the dots and the glow must
// still stop on their next frame there, and start again with the paint that
// comes when the window is shown.
TEST_F(DotsFixture, NothingTicksInAMinimisedWindow)
{
    QWidget window;
    window.resize(320, 160);
    auto* dots = new PipelineDotsView(flow, PipelineDots::Size::Card, registry, types, motion, uiClock(), &window);
    dots->move(10, 10);
    auto* card = new QWidget(&window);
    card->setGeometry(10, 50, 200, 90);
    auto* glow = new RunningGlowOverlay(card, 12, motion);
    const auto breathing = [glow] { return glow->animation()->state() == QAbstractAnimation::Running; };
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    registry.beginRun(flow.id());
    dots->setRunning(true);
    glow->setRunning(true);
    ASSERT_TRUE(dots->isAnimating());
    ASSERT_TRUE(breathing());

    window.showMinimized();
    scheduler.advance(PipelineDotsView::kFrameSeconds);
    glow->animation()->setCurrentTime(RunningGlowOverlay::kHalfCycleMs / 2);
    EXPECT_FALSE(dots->isAnimating());
    EXPECT_EQ(scheduler.pendingCount(), 0) << "no frame waits to wake the thread";
    EXPECT_FALSE(breathing());
    EXPECT_EQ(glow->breathing(), 0);
    scheduler.advance(60);
    EXPECT_EQ(scheduler.pendingCount(), 0);

    window.showNormal();
    window.update();
    deliverPosted();
    EXPECT_TRUE(dots->isAnimating()) << "drawn again";
    EXPECT_TRUE(breathing());
}

// Nothing draws and no frame waits to wake the thread while nothing on
// screen changes, whatever happens: random sequences of runs starting and
// ending, time passing, the window minimised and shown, the dots hidden,
// motion reduced and the host's running state switched, against a model of
// when the dots move (a run active, or the sweep of the last one finishing
// along a track, in a window on screen).
TEST_F(DotsFixture, NothingDrawsWhileNothingChanges)
{
    const char* fromEnv = std::getenv("FERROWISPS_SEED");
    const unsigned seed = fromEnv ? unsigned(std::strtoul(fromEnv, nullptr, 10)) : 20261218u;
    SCOPED_TRACE(QStringLiteral("seed %1 (set FERROWISPS_SEED to repeat)").arg(seed).toStdString());
    std::mt19937 random(seed);
    const auto pick = [&random](int count) { return int(random() % unsigned(count)); };
    const double frame = PipelineDotsView::kFrameSeconds;

    for (int sequence = 0; sequence < 6; ++sequence) {
        Workflow shown{QUuid::createUuid(), "f"};
        const bool track = sequence % 2 == 1;
        for (int i = 0; i < (track ? 3 : 1); ++i)
            shown.addNode("x", QPointF(100 * i, 0));
        QWidget window;
        window.resize(200, 60);
        auto* dots = new PipelineDotsView(shown, PipelineDots::Size::Strip, registry, types, motion, uiClock(), &window);
        RunWidgetPaintCounter counter(*dots);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        motion.setReduceMotion(false);

        // The model.
        bool running = false, minimised = false, hidden = false, reduced = false;
        std::optional<QUuid> run;
        double movesUntil = 0;
        const auto onScreen = [&] { return !minimised && !hidden; };
        const auto moves = [&] {
            return running && !reduced && onScreen() && (run || (track && scheduler.now() < movesUntil));
        };

        for (int step = 0; step < 60; ++step) {
            QString did;
            switch (pick(8)) {
            case 0:
                if (!run) {
                    run = registry.beginRun(shown.id());
                    did = "run begins";
                }
                break;
            case 1:
                if (run) {
                    registry.endRun(*run);
                    run.reset();
                    if (running)
                        movesUntil = (std::floor(scheduler.now() / PipelineDots::kSweepSeconds) + 1)
                            * PipelineDots::kSweepSeconds;
                    did = "run ends";
                }
                break;
            case 2:
                scheduler.advance(frame * (1 + pick(200)));
                did = "time passes";
                break;
            case 3:
                minimised = !minimised;
                if (minimised) {
                    window.showMinimized();
                } else {
                    // Shown again: the window system has it repainted.
                    window.showNormal();
                    window.update();
                }
                did = minimised ? "minimised" : "shown";
                break;
            case 4:
                hidden = !hidden;
                dots->setVisible(!hidden);
                did = hidden ? "hidden" : "unhidden";
                break;
            case 5:
                reduced = !reduced;
                motion.setReduceMotion(reduced);
                did = reduced ? "motion reduced" : "motion allowed";
                break;
            default:
                running = !running;
                movesUntil = 0;
                dots->setRunning(running);
                did = running ? "shown running" : "shown idle";
                break;
            }
            SCOPED_TRACE(QStringLiteral("sequence %1 step %2: %3").arg(sequence).arg(step).arg(did).toStdString());
            // One frame for the change to be seen, and its repaint.
            scheduler.advance(frame);
            deliverPosted();
            // A sweep may end within a frame either way of the model's end.
            if (std::abs(scheduler.now() - movesUntil) < 2 * frame)
                continue;
            EXPECT_EQ(dots->isAnimating(), moves());
            if (moves())
                continue;
            EXPECT_EQ(scheduler.pendingCount(), 0) << "nothing waits to wake the thread";
            const int paints = counter.paints;
            for (int f = 0; f < 30; ++f) {
                scheduler.advance(frame);
                deliverPosted();
            }
            EXPECT_EQ(counter.paints, paints) << "nothing is drawn";
        }
        if (run)
            registry.endRun(*run);
    }
}

// The breath changes the outline slowly: a display frame that would draw the
// step already on screen draws nothing, so a half cycle paints about
// kBreathSteps times, not once per display frame.
TEST(RunWidgets, GlowDrawsOnlyWhenItsBreathChangesThePicture)
{
    FixedReduceMotionProvider motion(false);
    QWidget card;
    card.resize(200, 100);
    RunningGlowOverlay glow(&card, 12, motion);
    card.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&card));
    glow.setRunning(true);
    deliverPosted();
    RunWidgetPaintCounter counter(glow);
    const int frameMs = 1000 / 60;
    for (int ms = frameMs; ms <= RunningGlowOverlay::kHalfCycleMs; ms += frameMs) {
        glow.animation()->setCurrentTime(ms);
        deliverPosted();
    }
    EXPECT_LE(counter.paints, RunningGlowOverlay::kBreathSteps + 1);
    EXPECT_GE(counter.paints, RunningGlowOverlay::kBreathSteps / 2) << "it still breathes";

    // Within one step the picture is the same; a step further it is not.
    glow.animation()->setCurrentTime(RunningGlowOverlay::kHalfCycleMs / 2);
    const QImage at = glow.grab().toImage();
    glow.animation()->setCurrentTime(RunningGlowOverlay::kHalfCycleMs / 2 + 1);
    EXPECT_EQ(glow.grab().toImage(), at);
    glow.animation()->setCurrentTime(RunningGlowOverlay::kHalfCycleMs / 2 + 8 * RunningGlowOverlay::kHalfCycleMs
                                                                               / RunningGlowOverlay::kBreathSteps);
    EXPECT_NE(glow.grab().toImage(), at);
}

// A running card breathes only while some of it is on screen: hidden with
// its page, or scrolled out of the viewport, it rests at the faint end, and
// it starts afresh from there once it is drawn again.
TEST(RunWidgets, GlowBreathesOnlyOnScreen)
{
    FixedReduceMotionProvider motion(false);
    QScrollArea scroll;
    scroll.resize(240, 160);
    auto* column = new QWidget;
    column->resize(200, 1000);
    auto* card = new QWidget(column);
    card->setGeometry(0, 0, 200, 100);
    auto* glow = new RunningGlowOverlay(card, 12, motion);
    const auto animating = [glow] { return glow->animation()->state() == QAbstractAnimation::Running; };
    scroll.setWidget(column);
    scroll.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&scroll));
    glow->setRunning(true);
    ASSERT_TRUE(animating());

    // The next frame after the card scrolled away stops it.
    scroll.verticalScrollBar()->setValue(scroll.verticalScrollBar()->maximum());
    glow->animation()->setCurrentTime(RunningGlowOverlay::kHalfCycleMs / 2);
    EXPECT_FALSE(animating()) << "scrolled away";
    EXPECT_EQ(glow->breathing(), 0);
    scroll.verticalScrollBar()->setValue(0);
    EXPECT_FALSE(animating()) << "not before it is drawn";
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    EXPECT_TRUE(animating()) << "drawn again";

    // Hidden with an ancestor (the library behind the editor), then shown.
    glow->animation()->setCurrentTime(RunningGlowOverlay::kHalfCycleMs / 2);
    column->hide();
    EXPECT_FALSE(animating()) << "hidden";
    EXPECT_EQ(glow->breathing(), 0);
    column->show();
    EXPECT_TRUE(animating());

    // A card that starts running off screen does not start breathing.
    glow->setRunning(false);
    scroll.verticalScrollBar()->setValue(scroll.verticalScrollBar()->maximum());
    glow->setRunning(true);
    EXPECT_FALSE(animating());
}

// The library keeps cards ready above and below its viewport: their dots are
// shown but out of sight, and must not redraw every frame there.
TEST_F(DotsFixture, AnimateOnlyOnScreen)
{
    QScrollArea scroll;
    scroll.resize(240, 160);
    auto* column = new QWidget;
    column->resize(200, 1000);
    auto* dots = new PipelineDotsView(flow, PipelineDots::Size::Card, registry, types, motion, uiClock(),
                                      column);
    dots->move(10, 900);
    scroll.setWidget(column);
    scroll.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&scroll));

    registry.beginRun(flow.id());
    dots->setRunning(true);
    EXPECT_FALSE(dots->isAnimating()) << "starts running below the viewport";
    EXPECT_EQ(scheduler.pendingCount(), 0);

    scroll.verticalScrollBar()->setValue(scroll.verticalScrollBar()->maximum());
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    EXPECT_TRUE(dots->isAnimating()) << "drawn once scrolled into view";

    scroll.verticalScrollBar()->setValue(0);
    scheduler.advance(PipelineDotsView::kFrameSeconds);
    EXPECT_FALSE(dots->isAnimating()) << "the next frame after it scrolled away";
    EXPECT_EQ(scheduler.pendingCount(), 0);
}

TEST(RunWidgets, RelativeTimeTicksOnlyWhileShown)
{
    ManualTimeoutScheduler scheduler;
    ManualClock clock;
    RelativeTimeText label(clock.now().addSecs(-58), clock, scheduler);
    EXPECT_EQ(label.text(), "55s ago");
    EXPECT_FALSE(label.isTicking());
    label.show();
    EXPECT_TRUE(label.isTicking());
    clock.advance(5);
    scheduler.advance(5);
    EXPECT_EQ(label.text(), "1m ago");
    clock.advance(30);
    scheduler.advance(30);
    EXPECT_EQ(label.text(), "1m ago") << "now once a minute";
    label.hide();
    EXPECT_FALSE(label.isTicking());
    EXPECT_EQ(scheduler.pendingCount(), 0);
}

TEST(RunWidgets, SparklineSize)
{
    RunSparkline ten;
    ten.bars = QList<RunSparkline::Bar>(10, RunSparkline::Bar::Success);
    EXPECT_EQ(RunSparklineView(ten).sizeHint(), QSize(48, 12));
    EXPECT_EQ(RunSparklineView().sizeHint().width(), 0);
}

TEST(RunWidgets, StreamingViewPassesRowChangesAndFollowsNewRows)
{
    ManualTimeoutScheduler scheduler;
    LiveTerminalLog log(scheduler);
    ManualTimeoutScheduler frames;
    FixedReduceMotionProvider motion(false);
    StreamingTerminalLogView view(UiClock{[&] { return frames.now(); }, &frames}, motion);
    view.resize(700, 120);
    view.setLiveLog(&log);
    view.show();
    QSignalSpy changed(&view.logModel(), &QAbstractItemModel::dataChanged);
    QSignalSpy inserted(&view.logModel(), &QAbstractItemModel::rowsInserted);
    QSignalSpy removed(&view.logModel(), &QAbstractItemModel::rowsRemoved);
    for (int i = 0; i < 30; ++i)
        log.append(line(QString("line %1").arg(i)));
    EXPECT_EQ(inserted.count(), 30);
    EXPECT_EQ(view.logModel().rowCount(), 30);
    QCoreApplication::processEvents();
    frames.advance(StreamingTerminalLogView::kScrollSeconds);
    EXPECT_EQ(view.verticalScrollBar()->value(), view.verticalScrollBar()->maximum()) << "follows the newest row";
    EXPECT_GT(view.verticalScrollBar()->maximum(), 0);

    scheduler.advance(0);
    EXPECT_EQ(changed.count(), 1) << "a pass repaints one row";
    view.verticalScrollBar()->setValue(0);
    scheduler.advance(LiveTerminalLog::kTickSeconds);   // settles line 0: no count change
    QCoreApplication::processEvents();
    EXPECT_EQ(view.verticalScrollBar()->value(), 0) << "a settling line does not scroll";

    for (int i = 0; i < 1000; ++i)
        log.append(line(""));
    log.finishStreaming();
    EXPECT_EQ(removed.count(), 1);
    EXPECT_EQ(view.logModel().rowCount(), 1000);
    EXPECT_EQ(view.logModel().line(1000).fullText, "") << "out of range: an empty row";
    EXPECT_FALSE(view.logModel().data(view.logModel().index(5000), Qt::DisplayRole).isValid());
}

TEST(RunWidgets, StoredLogScrollsOnlyWhenTheLineCountChanges)
{
    auto runWith = [](int records) {
        ExecutionRun run = ExecutionRun::started(QUuid::createUuid(), QDateTime::currentDateTimeUtc());
        for (int i = 0; i < records; ++i) {
            NodeExecutionRecord r = NodeExecutionRecord::started(QUuid::createUuid(), "n", "action.x",
                                                                 run.startTime.addMSecs(i));
            r.endTime = r.startTime;
            r.status = NodeExecutionStatus::success();
            run.storeRecord(r);
        }
        return run;
    };
    const Workflow flow(QUuid::createUuid(), "Flow");
    TerminalLogView view;
    view.resize(600, 100);
    view.show();
    view.setRun(runWith(40), flow);
    EXPECT_EQ(view.logModel().rowCount(), 41);
    EXPECT_EQ(view.verticalScrollBar()->value(), 0) << "a log shown first starts at its top";
    view.setRun(runWith(50), flow);
    EXPECT_EQ(view.verticalScrollBar()->value(), view.verticalScrollBar()->maximum());
    view.verticalScrollBar()->setValue(0);
    view.setRun(runWith(50), flow);
    EXPECT_EQ(view.verticalScrollBar()->value(), 0) << "same count: no scroll";
    view.setRun(runWith(0), flow);
    EXPECT_EQ(view.logModel().rowCount(), 0);

    EXPECT_EQ(TerminalRowDelegate::tagText(QString(17, 'a')), "[" + QString(17, 'a') + " ]");
    EXPECT_EQ(TerminalRowDelegate::tagText(QString(19, 'a')), "[" + QString(19, 'a') + "]");
}

namespace {

// Paints through the terminal delegate and notes each row it paints.
class CountingDelegate final : public QStyledItemDelegate {
public:
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        painted << index.row();
        rows.paint(painter, option, index);
    }
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        measured << index.row();
        return rows.sizeHint(option, index);
    }
    TerminalRowDelegate rows;
    mutable QList<int> painted;
    mutable QList<int> measured;
};

}  // namespace

TEST(RunWidgets, RevealPassRepaintsOnlyItsRow)
{
    ManualTimeoutScheduler scheduler;
    ManualTimeoutScheduler frames;
    LiveTerminalLog log(scheduler);
    const QString wrapped = "IN   path: " + QString(150, u'x');
    for (int i = 0; i < LiveTerminalLog::kMaxLines; ++i)
        log.append(line(i % 2 ? wrapped : QString("line %1").arg(i)));
    log.finishStreaming();
    FixedReduceMotionProvider motion(false);
    StreamingTerminalLogView view(UiClock{[&] { return frames.now(); }, &frames}, motion);
    CountingDelegate delegate;
    view.setItemDelegate(&delegate);
    view.resize(700, 300);
    view.setLiveLog(&log);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    log.append(line("growing line"));
    QCoreApplication::processEvents();
    frames.advance(1);
    QCoreApplication::processEvents();
    const int growing = LiveTerminalLog::kMaxLines;
    ASSERT_TRUE(view.viewport()->rect().contains(view.visualRect(view.logModel().index(growing))))
        << "the growing row is on screen";

    delegate.painted.clear();
    delegate.measured.clear();
    scheduler.advance(0);   // one pass: "grow"
    QCoreApplication::processEvents();
    EXPECT_EQ(log.displayLine(growing).revealedText, "grow");
    EXPECT_EQ(delegate.painted, QList<int>{growing}) << "the changed row and nothing else";
    delegate.measured.removeAll(growing);
    EXPECT_TRUE(delegate.measured.isEmpty()) << "no other row is measured again (no new layout)";
    view.setItemDelegate(nullptr);
}

TEST(RunWidgets, StreamingViewEasesToTheEndUnlessMotionIsReduced)
{
    ManualTimeoutScheduler scheduler;
    ManualTimeoutScheduler frames;
    FixedReduceMotionProvider motion(false);
    LiveTerminalLog log(scheduler);
    StreamingTerminalLogView view(UiClock{[&] { return frames.now(); }, &frames}, motion);
    view.resize(700, 120);
    view.setLiveLog(&log);
    view.show();
    QScrollBar* bar = view.verticalScrollBar();
    for (int i = 0; i < 30; ++i)
        log.append(line(QString("line %1").arg(i)));
    QCoreApplication::processEvents();
    ASSERT_GT(bar->maximum(), 0);
    EXPECT_EQ(bar->value(), 0) << "nothing jumps: the scroll eases";
    EXPECT_TRUE(view.isEasingScroll());
    frames.advance(StreamingTerminalLogView::kScrollSeconds / 2);
    EXPECT_GT(bar->value(), bar->maximum() / 2) << "ease-out: past halfway at half time";
    EXPECT_LT(bar->value(), bar->maximum());
    frames.advance(StreamingTerminalLogView::kScrollSeconds / 2);
    EXPECT_EQ(bar->value(), bar->maximum());
    EXPECT_FALSE(view.isEasingScroll());
    EXPECT_EQ(frames.pendingCount(), 0);

    // A hand on the scroll bar stops the easing where it is.
    log.append(line("one more"));
    QCoreApplication::processEvents();
    frames.advance(UiTween::kFrameSeconds);
    bar->triggerAction(QAbstractSlider::SliderSingleStepSub);
    EXPECT_FALSE(view.isEasingScroll());
    const int held = bar->value();
    frames.advance(1);
    EXPECT_EQ(bar->value(), held);

    motion.setReduceMotion(true);
    bar->setValue(0);
    log.append(line("and another"));
    QCoreApplication::processEvents();
    EXPECT_EQ(bar->value(), bar->maximum()) << "reduced motion jumps to the end";
    EXPECT_FALSE(view.isEasingScroll());
}

TEST(RunWidgets, SubflowBadgeNeverCoversTheRelativeTime)
{
    const QDateTime start = QDateTime::fromString("2026-03-04T10:15:00Z", Qt::ISODate);
    ExecutionRun plain = ExecutionRun::started(QUuid::createUuid(), start);
    plain.status = ExecutionRunStatus::Completed;
    ExecutionRun subflow = plain;
    NodeExecutionRecord record = NodeExecutionRecord::started(QUuid::createUuid(), "Call", "action.run_ferrowisp", start);
    record.annotation = QStringLiteral("_runBy:subflow");
    subflow.nodeResults.insert(record.nodeID, record);
    const QDateTime now = start.addSecs(12 * 60);
    const auto render = [&](const ExecutionRun& run, int width) {
        QImage image(width, RunListRow::kHeight, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::white);
        QPainter painter(&image);
        RunListRow{run}.paint(painter, image.rect(), QApplication::palette(), now);
        return image;
    };
    // The relative time and the gap before it (8 points) belong to the time:
    // with or without the badge they are drawn alike, at every width a
    // narrow drawer gives.
    QFont timeFont = QApplication::font();
    timeFont.setPixelSize(11);
    const int timeWidth = QFontMetrics(timeFont).horizontalAdvance(relativeTimeLabel(12 * 60));
    for (int width : {180, 220, 270, 400}) {
        const QImage withBadge = render(subflow, width);
        const QImage without = render(plain, width);
        const int timeLeft = width - 12 - timeWidth - 7;
        const QRect trailing(timeLeft, 0, width - timeLeft, RunListRow::kHeight);
        EXPECT_EQ(withBadge.copy(trailing), without.copy(trailing)) << width;
    }
    EXPECT_NE(render(subflow, 400), render(plain, 400)) << "a wide row shows the badge";
}
