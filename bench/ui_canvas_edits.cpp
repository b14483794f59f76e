// Editing a large flow on the editor's canvas (an offscreen 1600 × 1000
// view at 60 %), at 50, 200 and 500 nodes: Select All and Delete, the Undo
// that brings everything back, a rubber band drawn over 80 cards (40 on the
// smallest flow) and Delete, and one step of a drag that moves every card.
// Keys and the pointer go in as events, so each case runs what a person's
// keystroke or drag runs. An edit is timed until the canvas has settled: the
// effects it started have ended and the updates and repaints they queued are
// done (the Time column is the wall clock up to then, CPU the main thread's).
#include "support/canvasbench.h"

#include <QCoreApplication>
#include <QGraphicsScene>
#include <QImage>
#include <QKeyEvent>
#include <QMouseEvent>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <ctime>
#include <map>
#include <memory>

namespace {

// `count` cards in rows of 25, 300 × 140 apart, each joined to the next,
// and every third card of a row joined to the card below it: about 1.3
// connections a card, no cycle.
struct EditedFlow {
    explicit EditedFlow(int count)
    {
        registerBenchCanvasStep(types, QStringLiteral("bench.edit"), QStringLiteral("Step"), NodeCategory::Action);
        flow = benchCanvasRows(
            types, count, [](int) { return QStringLiteral("bench.edit"); }, [](int i) { return i % 3 == 0; }, ids);
    }
    NodeTypeRegistry types;
    QList<QUuid> ids;
    std::shared_ptr<Workflow> flow;
};

struct EditedCanvas : EditedFlow, BenchCanvas {
    explicit EditedCanvas(int count) : EditedFlow(count), BenchCanvas(types, flow, QPointF(20, 20)) { }

    void key(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QKeyEvent press(QEvent::KeyPress, key, modifiers);
        QCoreApplication::sendEvent(view.get(), &press);
        QKeyEvent release(QEvent::KeyRelease, key, modifiers);
        QCoreApplication::sendEvent(view.get(), &release);
    }
    void mouse(QEvent::Type type, const QPointF& world, Qt::MouseButtons buttons)
    {
        const QPointF at = camera->worldToView(world);
        QMouseEvent event(type, at, view->viewport()->mapToGlobal(at), Qt::LeftButton, buttons, Qt::NoModifier);
        QCoreApplication::sendEvent(view->viewport(), &event);
    }
    // What the window does after a change: the queued scene update, then
    // every effect the change started, frame by frame, to its end.
    // False (and the run marked) when it had not settled in five minutes.
    bool settle()
    {
        if (settleFully())
            return true;
        stuck = true;
        return false;
    }
    void selectAllAndDelete()
    {
        key(Qt::Key_A, Qt::ControlModifier);
        key(Qt::Key_Delete);
        settle();
    }
    void undo()
    {
        key(Qt::Key_Z, Qt::ControlModifier);
        settle();
    }
    // A band from the empty space left of the first card over the first 20
    // cards of the first four rows.
    void rubberBandDelete()
    {
        mouse(QEvent::MouseButtonPress, QPointF(-40, -40), Qt::LeftButton);
        mouse(QEvent::MouseMove, QPointF(3000, 300), Qt::LeftButton);
        mouse(QEvent::MouseMove, QPointF(20 * 300 - 60, 4 * 140 - 40), Qt::LeftButton);
        mouse(QEvent::MouseButtonRelease, QPointF(20 * 300 - 60, 4 * 140 - 40), Qt::NoButton);
        key(Qt::Key_Delete);
        settle();
    }

    bool stuck = false;
};

// One canvas per size for the process: making one is not what is measured.
EditedCanvas& editedCanvas(int count)
{
    static std::map<int, EditedCanvas*> canvases;
    EditedCanvas*& canvas = canvases[count];
    if (!canvas)
        canvas = new EditedCanvas(count);
    for (auto& [size, other] : canvases)
        other->view->setVisible(other == canvas);
    return *canvas;
}

void countFlow(benchmark::State& state, EditedCanvas& c)
{
    c.stuck = false;
    state.counters["nodes"] = double(c.flow->nodes().size());
    state.counters["connections"] = double(c.flow->connections().size());
}

void checkSettled(benchmark::State& state, const EditedCanvas& c)
{
    if (c.stuck)
        state.SkipWithError("the canvas was still animating after five minutes");
}

void BM_SelectAllDelete(benchmark::State& state)
{
    EditedCanvas& c = editedCanvas(int(state.range(0)));
    countFlow(state, c);
    for (auto _ : state) {
        c.selectAllAndDelete();
        state.PauseTiming();
        if (!c.flow->nodes().isEmpty())
            state.SkipWithError("not everything was deleted");
        c.undo();
        state.ResumeTiming();
    }
    checkSettled(state, c);
}
BENCHMARK(BM_SelectAllDelete)->Arg(50)->Arg(200)->Arg(500)->ArgName("nodes")->Unit(benchmark::kMillisecond)->UseRealTime();

// The undo of a delete of every card, until what it brought back has
// settled on the canvas; "card_paints" counts the cards drawn meanwhile.
void BM_UndoDeleteAll(benchmark::State& state)
{
    EditedCanvas& c = editedCanvas(int(state.range(0)));
    const qsizetype nodes = c.flow->nodes().size();
    const qsizetype connections = c.flow->connections().size();
    countFlow(state, c);
    double paints = 0;
    for (auto _ : state) {
        state.PauseTiming();
        c.selectAllAndDelete();
        state.ResumeTiming();
        c.undo();
        state.PauseTiming();
        if (c.flow->nodes().size() != nodes || c.flow->connections().size() != connections
            || c.view->sceneSync().nodeCardLayers().size() != nodes)
            state.SkipWithError("the undo did not bring everything back");
        for (const NodeCardLayer* card : c.view->sceneSync().nodeCardLayers())
            paints += card->renderCount();
        state.ResumeTiming();
    }
    state.counters["card_paints"] = benchmark::Counter(paints, benchmark::Counter::kAvgIterations);
    checkSettled(state, c);
}
BENCHMARK(BM_UndoDeleteAll)->Arg(50)->Arg(200)->Arg(500)->ArgName("nodes")->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_RubberBandDelete(benchmark::State& state)
{
    EditedCanvas& c = editedCanvas(int(state.range(0)));
    const qsizetype nodes = c.flow->nodes().size();
    qsizetype deleted = 0;
    c.stuck = false;
    for (auto _ : state) {
        c.rubberBandDelete();
        state.PauseTiming();
        deleted = nodes - c.flow->nodes().size();
        c.undo();
        state.ResumeTiming();
    }
    state.counters["deleted"] = double(deleted);
    checkSettled(state, c);
}
BENCHMARK(BM_RubberBandDelete)->Arg(50)->Arg(200)->Arg(500)->ArgName("nodes")->Unit(benchmark::kMillisecond)->UseRealTime();

// Every card selected and dragged by the first card, a point a step, and
// the frame drawn: what a person sees at each pointer move. "cpu_ms" is the
// CPU time of the whole process a step (the GUI thread and the pool threads
// that draw the connections), beside the GUI thread's own in the CPU column.
void BM_MoveAllStep(benchmark::State& state)
{
    EditedCanvas& c = editedCanvas(int(state.range(0)));
    countFlow(state, c);
    c.key(Qt::Key_A, Qt::ControlModifier);
    const QPointF grip(100, 40);
    c.mouse(QEvent::MouseButtonPress, grip, Qt::LeftButton);
    int step = 0;
    const std::clock_t start = std::clock();
    for (auto _ : state) {
        const double dx = (step++ / 20) % 2 ? -(step % 20) : (step % 20);
        c.mouse(QEvent::MouseMove, grip + QPointF(dx, 0), Qt::LeftButton);
        c.renderFrame();
    }
    state.counters["cpu_ms"] =
        1000.0 * double(std::clock() - start) / CLOCKS_PER_SEC / double(std::max<benchmark::IterationCount>(1, state.iterations()));
    // Back where it started: the release moves nothing and stamps nothing.
    c.mouse(QEvent::MouseMove, grip, Qt::LeftButton);
    c.mouse(QEvent::MouseButtonRelease, grip, Qt::NoButton);
    c.key(Qt::Key_Escape);
    c.settle();
}
BENCHMARK(BM_MoveAllStep)->Arg(50)->Arg(200)->Arg(500)->ArgName("nodes")->Unit(benchmark::kMillisecond);

}  // namespace
