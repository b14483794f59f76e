// The canvas of a 500-node, 600-connection flow in an offscreen 1600 × 1000
// view: one rendered frame per pan or zoom step, and the cost of one node
// moved or one status changed (no item is made by either); and what a shown
// canvas that nobody touches costs per second, for that flow and for four
// nodes. Every frame case
// starts from the same camera and a frame drawn there, so it measures the
// same repaint whatever case ran before it; its "busy" form keeps every
// other core spinning for the case's length, as a build or a busy desktop
// would.
#include "support/canvasbench.h"
#include "ui/canvas/canvaszoompreview.h"
#include "ui/canvas/connectionrasterlayer.h"
#include "ui/canvas/nodecardlayer.h"
#include "ui/canvas/connectionshapelayer.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QGraphicsScene>
#include <QImage>
#include <QPainter>
#include <QTimer>
#include <QWheelEvent>
#include <QVariantAnimation>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <optional>
#include <ctime>
#include <memory>
#include <thread>
#include <utility>
#include <vector>

namespace {

// 500 cards in rows of 25, each joined to the next, and 101 more joins a row
// down: 600 connections, no cycle. A smaller flow is the first `count` cards
// of the same rows, each joined to the next.
struct CanvasFlow {
    explicit CanvasFlow(int count)
    {
        const NodeCategory categories[] = {NodeCategory::Trigger, NodeCategory::Transformer, NodeCategory::Action,
                                           NodeCategory::Condition};
        for (int c = 0; c < 4; ++c)
            registerBenchCanvasStep(types, QStringLiteral("bench.step%1").arg(c), QStringLiteral("Step %1").arg(c),
                                    categories[c]);
        flow = benchCanvasRows(
            types, count, [](int i) { return QStringLiteral("bench.step%1").arg(i % 4); },
            [](int i) { return i % 3 == 0 && i / 3 < 101; }, ids);
    }
    NodeTypeRegistry types;
    QList<QUuid> ids;
    std::shared_ptr<Workflow> flow;
};

struct Canvas : CanvasFlow, BenchCanvas {
    explicit Canvas(int count = 500) : CanvasFlow(count), BenchCanvas(types, flow) { }
};

Canvas& canvas()
{
    static Canvas* shared = new Canvas;  // lives for the process: its scene is reused by every case
    return *shared;
}

// Keeps every core but this one spinning while it lives. Quiet, it reports
// the CPU time the whole process spent per iteration ("cpu_ms": the GUI
// thread and the pool threads it hands drawing to), a figure a loaded
// machine distorts less than the wall time.
class BusyCores {
public:
    BusyCores(benchmark::State& state, bool busy) : m_state(state), m_busy(busy), m_start(std::clock())
    {
        if (!busy)
            return;
        const unsigned others = std::max(1u, std::thread::hardware_concurrency()) - 1;
        for (unsigned i = 0; i < others; ++i)
            m_threads.emplace_back([this] {
                volatile unsigned long spin = 0;
                while (!m_stop.load(std::memory_order_relaxed))
                    spin = spin + 1;
            });
    }
    ~BusyCores()
    {
        m_stop = true;
        for (std::thread& thread : m_threads)
            thread.join();
        if (!m_busy && m_state.iterations() > 0)
            m_state.counters["cpu_ms"] =
                1000.0 * double(std::clock() - m_start) / CLOCKS_PER_SEC / double(m_state.iterations());
    }

private:
    benchmark::State& m_state;
    bool m_busy;
    std::clock_t m_start;
    std::atomic<bool> m_stop{false};
    std::vector<std::thread> m_threads;
};

// Each frame's own time, for the 95th percentile ("p95_ms") beside the
// benchmark's mean: a person notices the slow frames.
class FrameTimes {
public:
    explicit FrameTimes(benchmark::State& state) : m_state(state) { }
    void lap()
    {
        const auto now = std::chrono::steady_clock::now();
        if (m_last)
            m_times.push_back(std::chrono::duration<double, std::milli>(now - *m_last).count());
        m_last = now;
    }
    ~FrameTimes()
    {
        if (m_times.empty())
            return;
        std::sort(m_times.begin(), m_times.end());
        m_state.counters["p95_ms"] = m_times[std::min(m_times.size() - 1, size_t(double(m_times.size()) * 0.95))];
    }

private:
    benchmark::State& m_state;
    std::optional<std::chrono::steady_clock::time_point> m_last;
    std::vector<double> m_times;
};

Canvas& smallCanvas()
{
    static Canvas* shared = new Canvas(4);
    return *shared;
}

void settle(Canvas& c);

// The camera every frame case starts from: `scale` around the middle of the
// flow, nothing selected or lit, and one frame drawn there.
void startAt(Canvas& c, double scale, QPointF middle = QPointF(3700, 1400))
{
    c.model->selection().clear();
    c.camera->setScale(scale);
    c.camera->setOffset(QPointF(800, 500) - middle * scale);
    c.view->applyCameraTransform();
    c.view->sceneSync().syncNodeLayers();
    c.view->sceneSync().syncConnectionLayers();
    QCoreApplication::processEvents();
    settle(c);
    c.renderFrame();
}

// The zoom gesture's rest: the canvas draws sharp again.
void settle(Canvas& c)
{
    if (auto* preview = c.view->findChild<CanvasZoomPreview*>())
        preview->settle();
}

// A step of a zoom gesture as a person makes it: Control and the wheel, a
// fifth of a notch (4 % of scale) in or out around the view's centre.
void zoomStep(Canvas& c, bool in)
{
    const QPointF centre(800, 500);
    QWheelEvent wheel(centre, c.view->viewport()->mapToGlobal(centre), QPoint(), QPoint(0, in ? 24 : -24),
                      Qt::NoButton, Qt::ControlModifier, Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(c.view->viewport(), &wheel);
}

// A pan step: the camera moves and the visible part is drawn again.
void BM_PanFrame(benchmark::State& state)
{
    Canvas& c = canvas();
    startAt(c, state.range(0) / 100.0);
    BusyCores busy(state, state.range(1) != 0);
    int step = 0;
    FrameTimes times(state);
    for (auto _ : state) {
        times.lap();
        const double dx = (step++ / 40) % 2 ? -12 : 12;
        c.camera->setOffset(c.camera->offset() + QPointF(dx, 5 * (step % 2 ? 1 : -1)));
        c.view->applyCameraTransform();
        c.renderFrame();
    }
    state.counters["scale%"] = double(state.range(0));
    state.counters["items"] = double(c.view->scene()->items().size());
}
BENCHMARK(BM_PanFrame)->ArgsProduct({{15, 60, 100, 200}, {0, 1}})->ArgNames({"scale%", "busy"})
    ->Unit(benchmark::kMillisecond)->UseRealTime();

// A frame in which only the dashes moved on: while a canvas shows, the
// shared dash clock asks for one at display rate, so this is the frame a
// person sees most (every connection on screen drawn again).
void BM_DashTickFrame(benchmark::State& state)
{
    Canvas& c = canvas();
    startAt(c, state.range(0) / 100.0);
    QVariantAnimation* clock = connectionDashClock();
    BusyCores busy(state, state.range(1) != 0);
    int step = 0;
    FrameTimes times(state);
    for (auto _ : state) {
        times.lap();
        clock->setCurrentTime((++step * 16) % 800);
        c.renderFrame();
    }
}
BENCHMARK(BM_DashTickFrame)->ArgsProduct({{15, 60, 100, 200}, {0, 1}})->ArgNames({"scale%", "busy"})
    ->Unit(benchmark::kMillisecond)->UseRealTime();

// A step of a zoom gesture around the view's centre, in and out by turns,
// from a scale in percent: the frame shown while the gesture runs.
void BM_ZoomFrame(benchmark::State& state)
{
    Canvas& c = canvas();
    startAt(c, state.range(0) / 100.0);
    BusyCores busy(state, state.range(1) != 0);
    int step = 0;
    FrameTimes times(state);
    for (auto _ : state) {
        times.lap();
        zoomStep(c, (step++ / 10) % 2 == 0);
        c.renderFrame();
    }
    settle(c);
}
BENCHMARK(BM_ZoomFrame)->ArgsProduct({{15, 60, 100, 200}, {0, 1}})->ArgNames({"scale%", "busy"})
    ->Unit(benchmark::kMillisecond)->UseRealTime();

// A zoom step and the gesture's rest at once: the sharp frame drawn at the
// new scale, once per gesture.
void BM_ZoomRestFrame(benchmark::State& state)
{
    Canvas& c = canvas();
    startAt(c, state.range(0) / 100.0);
    BusyCores busy(state, state.range(1) != 0);
    int step = 0;
    FrameTimes times(state);
    for (auto _ : state) {
        times.lap();
        zoomStep(c, (step++ / 10) % 2 == 0);
        settle(c);
        c.renderFrame();
    }
}
BENCHMARK(BM_ZoomRestFrame)->ArgsProduct({{60, 100}, {0, 1}})->ArgNames({"scale%", "busy"})
    ->Unit(benchmark::kMillisecond)->UseRealTime();

// A zoom step at 60 % while a run lights 20 connections on screen and sends
// pulses along them, as the animation clock runs between frames.
void BM_ZoomFrameWhileRunAnimates(benchmark::State& state)
{
    Canvas& c = canvas();
    startAt(c, 0.6);
    QList<ConnectionShapeLayer*> lit;
    const QRectF visible = c.view->mapToScene(c.view->viewport()->rect()).boundingRect();
    for (ConnectionShapeLayer* layer : c.view->sceneSync().connectionShapeLayers()) {
        if (lit.size() < 20 && visible.contains(layer->path().boundingRect()))
            lit.append(layer);
    }
    for (ConnectionShapeLayer* layer : lit)
        layer->setStreamingActive(true);
    BusyCores busy(state, state.range(0) != 0);
    int step = 0;
    FrameTimes times(state);
    for (auto _ : state) {
        times.lap();
        for (ConnectionShapeLayer* layer : lit) {
            if (!layer->pulseAnimation())
                layer->playPulse(0.5);
        }
        QCoreApplication::processEvents();
        zoomStep(c, (step++ / 10) % 2 == 0);
        c.renderFrame();
    }
    settle(c);
    for (ConnectionShapeLayer* layer : lit)
        layer->setStreamingActive(false);
    state.counters["lit"] = double(lit.size());
}
BENCHMARK(BM_ZoomFrameWhileRunAnimates)->Arg(0)->Arg(1)->ArgName("busy")->Unit(benchmark::kMillisecond)->UseRealTime();

// A drag step of ten selected cards at 60 %: the cards and their
// connections move by a point and the frame is drawn.
void BM_DragTenCardsFrame(benchmark::State& state)
{
    Canvas& c = canvas();
    startAt(c, 0.6);
    QList<WorkflowNodePtr> dragged;
    for (int i = 0; i < 10; ++i)
        dragged.append(c.flow->node(c.ids[262 + i]));
    QSet<QUuid> selection;
    for (const WorkflowNodePtr& node : dragged)
        selection.insert(node->id());
    c.model->selection().setNodeIDs(selection);
    c.view->sceneSync().syncNodeLayers();
    BusyCores busy(state, state.range(0) != 0);
    int step = 0;
    FrameTimes times(state);
    for (auto _ : state) {
        times.lap();
        const QPointF by((step++ / 20) % 2 ? -1 : 1, 0);
        for (const WorkflowNodePtr& node : dragged)
            node->setPosition(node->position() + by);
        c.renderFrame();
    }
    c.model->selection().clear();
}
BENCHMARK(BM_DragTenCardsFrame)->Arg(0)->Arg(1)->ArgName("busy")->Unit(benchmark::kMillisecond)->UseRealTime();

// One node moved by a point: its card and its connections follow, nothing
// else is touched and no item is made.
void BM_OneNodeMoved(benchmark::State& state)
{
    Canvas& c = canvas();
    const WorkflowNodePtr node = c.flow->node(c.ids[260]);
    const qsizetype items = c.view->scene()->items().size();
    int step = 0;
    for (auto _ : state)
        node->setPosition(node->position() + QPointF((step++ % 2) ? 1 : -1, 0));
    if (c.view->scene()->items().size() != items)
        state.SkipWithError("an item was made");
}
BENCHMARK(BM_OneNodeMoved)->Unit(benchmark::kMicrosecond);

// One node's run status changed: its card restyles (a pulse on the way in).
void BM_OneStatusChanged(benchmark::State& state)
{
    Canvas& c = canvas();
    const WorkflowNodePtr node = c.flow->node(c.ids[261]);
    const qsizetype items = c.view->scene()->items().size();
    int step = 0;
    for (auto _ : state)
        node->setExecutionStatus((step++ % 2) ? NodeExecutionStatus::success() : NodeExecutionStatus::running());
    if (c.view->scene()->items().size() != items)
        state.SkipWithError("an item was made");
}
BENCHMARK(BM_OneStatusChanged)->Unit(benchmark::kMicrosecond);

// A shown canvas that nobody touches, at 60 %, while the event loop runs as
// in the application: the process's CPU time per second of wall time, in
// percent of one core ("core%"). The first second, not measured, lets
// everything that runs once settle; the other canvas is hidden meanwhile.
// The canvas of `nodes` (500 or 4) shown alone at 60 %, as an editor open for
// a while shows it: the cards' entrance (staggered over half a minute on the
// large flow) is over. Returns it and the other, hidden one.
std::pair<Canvas&, Canvas&> showAlone(int nodes)
{
    const bool large = nodes == 500;
    Canvas& c = large ? canvas() : smallCanvas();
    Canvas& other = large ? smallCanvas() : canvas();
    other.view->hide();
    c.view->show();
    startAt(c, 0.6, large ? QPointF(3700, 1400) : QPointF(450, 60));
    for (Canvas* canvas : {&c, &other}) {
        for (NodeCardLayer* card : canvas->view->sceneSync().nodeCardLayers())
            card->effects().animations.setTime(120000);
    }
    return {c, other};
}

void BM_IdleShownCanvas(benchmark::State& state)
{
    auto [c, other] = showAlone(int(state.range(0)));
    const auto runFor = [](int milliseconds) {
        QEventLoop loop;
        QTimer::singleShot(milliseconds, &loop, &QEventLoop::quit);
        loop.exec();
    };
    runFor(1000);
    double cpu = 0;
    double wall = 0;
    for (auto _ : state) {
        const std::clock_t start = std::clock();
        QElapsedTimer timer;
        timer.start();
        runFor(2000);
        const double seconds = double(timer.nsecsElapsed()) / 1e9;
        cpu += double(std::clock() - start) / CLOCKS_PER_SEC;
        wall += seconds;
        state.SetIterationTime(seconds);
    }
    state.counters["core%"] = wall > 0 ? 100 * cpu / wall : 0;
    other.view->show();
}
BENCHMARK(BM_IdleShownCanvas)->Arg(500)->Arg(4)->ArgName("nodes")->Iterations(2)->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// One step of the dash period as the resting canvas takes it: the clock
// moves to the next step, the layer asks for the squares its dashes cross
// and the window repaints them into its backing store. Every step's picture
// was drawn once before timing, as on a canvas open for a while; "core%" is
// the CPU of the steps one second holds, in percent of one core.
void BM_DashStepRepaint(benchmark::State& state)
{
    auto [c, other] = showAlone(int(state.range(0)));
    QVariantAnimation* clock = connectionDashClock();
    const int steps = std::max(1, c.view->connectionRasterLayer()->dashSteps());
    const auto stepTo = [&](int step) {
        clock->setCurrentTime(int(800.0 * (step % steps) / steps) + 1);
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
    };
    for (int step = 0; step < 2 * steps; ++step)
        stepTo(step);
    int step = 0;
    double redrawn = 0;
    const std::clock_t start = std::clock();
    for (auto _ : state) {
        stepTo(++step);
        redrawn += double(c.view->connectionRasterLayer()->lastDrawnPixels()
                          + c.view->connectionRasterLayer()->lastDrawnDashPixels());
    }
    state.counters["redrawn_px"] = redrawn / double(state.iterations());
    const double cpuPerStep = double(std::clock() - start) / CLOCKS_PER_SEC / double(state.iterations());
    state.counters["steps"] = steps;
    state.counters["cpu_ms"] = 1000 * cpuPerStep;
    state.counters["core%"] = 100 * cpuPerStep * steps / 0.8;
    other.view->show();
}
BENCHMARK(BM_DashStepRepaint)->Arg(500)->Arg(4)->ArgName("nodes")->Unit(benchmark::kMillisecond);

// The drag step the pointer runs: one card moved, then every card and
// connection brought in line.
void BM_DragStepFullSync(benchmark::State& state)
{
    Canvas& c = canvas();
    const WorkflowNodePtr node = c.flow->node(c.ids[262]);
    int step = 0;
    for (auto _ : state) {
        node->setPosition(node->position() + QPointF((step++ % 2) ? 1 : -1, 0));
        c.view->sceneSync().syncNodeLayers();
        c.view->sceneSync().syncConnectionLayers();
    }
}
BENCHMARK(BM_DragStepFullSync)->Unit(benchmark::kMillisecond);

}  // namespace
