// The canvas of a 500-node, 600-connection flow in an offscreen 1600 × 1000
// view: one rendered frame per pan or zoom step, and the cost of one node
// moved or one status changed (no item is made by either).
#include "engine/nodeexecutorregistry.h"
#include "catalog/nodetyperegistry.h"
#include "engine/runregistry.h"
#include "model/workflow.h"
#include "platform/keepawakemanager.h"
#include "platform/notificationcenter.h"
#include "platform/timeoutscheduling.h"
#include "platform/wallclock.h"
#include "store/databasemanager.h"
#include "store/executionstore.h"
#include "store/previewflowcache.h"
#include "support/nokeepawake.h"
#include "ui/canvas/canvasview.h"
#include "ui/editor/canvasviewmodel.h"
#include "ui/editor/workflowviewmodel.h"

#include <QCoreApplication>
#include <QGraphicsScene>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <memory>

namespace {

PortDefinition port(const QString& id, PortDirection direction, PortDataType type)
{
    PortDefinition result;
    result.id = id;
    result.label = id;
    result.direction = direction;
    result.dataType = type;
    return result;
}

// 500 cards in rows of 25, each joined to the next, and 101 more joins a row
// down: 600 connections, no cycle.
struct Canvas {
    Canvas()
    {
        const NodeCategory categories[] = {NodeCategory::Trigger, NodeCategory::Transformer, NodeCategory::Action,
                                           NodeCategory::Condition};
        for (int c = 0; c < 4; ++c) {
            NodeTypeDefinition step;
            step.id = QStringLiteral("bench.step%1").arg(c);
            step.name = QStringLiteral("Step %1").arg(c);
            step.category = categories[c];
            step.ports = {port("inlet_in", PortDirection::Inlet, PortDataType::Any),
                          port("outlet_out", PortDirection::Outlet, PortDataType::String)};
            types.registerDefinition(step);
        }
        flow = std::make_shared<Workflow>(QUuid::createUuid(), QStringLiteral("Bench"), types, SystemClock::shared());
        for (int i = 0; i < 500; ++i) {
            auto node = std::make_shared<WorkflowNode>(QUuid::createUuid(), QStringLiteral("bench.step%1").arg(i % 4),
                                                       QPointF((i % 25) * 300, (i / 25) * 140), AnyCodable::Map{},
                                                       QStringLiteral("Node %1").arg(i));
            flow->putNode(node);
            ids << node->id();
        }
        for (int i = 0; i + 1 < 500; ++i)
            flow->putConnection({QUuid::createUuid(), ids[i], "outlet_out", ids[i + 1], "inlet_in"});
        for (int i = 0; i < 101; ++i)
            flow->putConnection({QUuid::createUuid(), ids[i * 3], "outlet_out", ids[i * 3 + 25], "inlet_in"});
        db = std::make_unique<DatabaseManager>(folder.filePath("canvas.db"));
        store = std::make_unique<ExecutionStore>(*db, folder.filePath("blobs"));
        WorkflowViewModel::Dependencies deps{
            .executions = *store,
            .registry = registry,
            .executors = NodeExecutorRegistry::shared(),
            .types = types,
            .clock = SystemClock::shared(),
            .scheduler = scheduler,
            .keepAwake = std::make_shared<NoKeepAwake>(),
            .notifications = center,
            .previewCache = cache,
        };
        model = std::make_unique<WorkflowViewModel>(flow, deps);
        while (model->isLoadingHistory())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        camera = std::make_unique<CanvasViewModel>(types);
        view = std::make_unique<CanvasView>(types);
        view->resize(1600, 1000);
        view->show();
        view->setModels(camera.get(), model.get());
        view->armLiveStatusObservation();
        view->syncNodeLayers();
        view->syncConnectionLayers();
        camera->setScale(0.6);
        view->applyCameraTransform();
        QCoreApplication::processEvents();
        frame = QImage(view->viewport()->size(), QImage::Format_ARGB32_Premultiplied);
        renderFrame();
    }
    void renderFrame()
    {
        view->viewport()->render(&frame);
    }

    QTemporaryDir folder;
    NodeTypeRegistry types;
    std::shared_ptr<Workflow> flow;
    QList<QUuid> ids;
    std::unique_ptr<DatabaseManager> db;
    std::unique_ptr<ExecutionStore> store;
    RunRegistry registry{SystemClock::shared()};
    QtTimeoutScheduler scheduler;
    NotificationCenter center;
    PreviewFlowCache cache{*db, center, &scheduler};
    std::unique_ptr<WorkflowViewModel> model;
    std::unique_ptr<CanvasViewModel> camera;
    std::unique_ptr<CanvasView> view;
    QImage frame;
};

Canvas& canvas()
{
    static Canvas* shared = new Canvas;  // lives for the process: its scene is reused by every case
    return *shared;
}

// A pan step: the camera moves and the visible part is drawn again.
void BM_PanFrame(benchmark::State& state)
{
    Canvas& c = canvas();
    c.camera->setScale(state.range(0) / 100.0);
    int step = 0;
    for (auto _ : state) {
        const double dx = (step++ / 40) % 2 ? -12 : 12;
        c.camera->setOffset(c.camera->offset() + QPointF(dx, 5 * (step % 2 ? 1 : -1)));
        c.view->applyCameraTransform();
        c.renderFrame();
    }
    state.counters["scale%"] = double(state.range(0));
    state.counters["items"] = double(c.view->scene()->items().size());
}
BENCHMARK(BM_PanFrame)->Arg(15)->Arg(60)->Arg(100)->Arg(200)->Unit(benchmark::kMillisecond);


// A zoom step around the view's centre, in and out by turns.
void BM_ZoomFrame(benchmark::State& state)
{
    Canvas& c = canvas();
    c.camera->setScale(0.6);
    c.camera->setOffset({0, 0});
    int step = 0;
    for (auto _ : state) {
        c.camera->zoom((step++ / 10) % 2 ? -0.04 : 0.04, QPointF(800, 500));
        c.view->applyCameraTransform();
        c.renderFrame();
    }
}
BENCHMARK(BM_ZoomFrame)->Unit(benchmark::kMillisecond);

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

// The drag step the pointer runs: one card moved, then every card and
// connection brought in line.
void BM_DragStepFullSync(benchmark::State& state)
{
    Canvas& c = canvas();
    const WorkflowNodePtr node = c.flow->node(c.ids[262]);
    int step = 0;
    for (auto _ : state) {
        node->setPosition(node->position() + QPointF((step++ % 2) ? 1 : -1, 0));
        c.view->syncNodeLayers();
        c.view->syncConnectionLayers();
    }
}
BENCHMARK(BM_DragStepFullSync)->Unit(benchmark::kMillisecond);

}  // namespace
