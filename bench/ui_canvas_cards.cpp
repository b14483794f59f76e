// Full node cards of all four modes on an offscreen 1600 × 1000 canvas with
// a run changing 50 statuses per frame, and the preview sync of a sub-flow
// node that calls three 60-node flows after one of them changed.
#include "catalog/builtinnodetypes.h"
#include "catalog/nodetyperegistry.h"
#include "model/runferrowispspec.h"
#include "store/workflowstore.h"
#include "support/canvasbench.h"
#include "ui/canvas/canvaspreviewcontroller.h"
#include "ui/canvas/canvasview.h"
#include "ui/canvas/runspecconfigvalue.h"
#include "ui/editor/canvasviewmodel.h"
#include "ui/editor/workflowviewmodel.h"

#include <QCoreApplication>
#include <QImage>

#include <benchmark/benchmark.h>

#include <memory>

namespace {

// 300 cards of four modes (set value, compare, request, the two viewers and
// a note by turns) in rows of 20, each with a run note.
struct CardsFlow {
    CardsFlow()
    {
        registerBuiltInNodeTypes(types);
        const QString kinds[] = {QStringLiteral("action.set_value"), QStringLiteral("condition.compare"),
                                 QStringLiteral("action.api_request"), QStringLiteral("utility.log_viewer"),
                                 QStringLiteral("utility.time_series_viewer"), QStringLiteral("note")};
        flow = std::make_shared<Workflow>(QUuid::createUuid(), QStringLiteral("Cards"), types, SystemClock::shared());
        for (int i = 0; i < 300; ++i) {
            const QString type = kinds[i % 6];
            AnyCodable::Map config;
            if (type == u"note")
                config.insert(QStringLiteral("text"), QStringLiteral("## Step %1\n- **bold** and *soft*\n- `code`").arg(i));
            else if (type == u"action.set_value")
                config.insert(QStringLiteral("key"), QStringLiteral("key%1").arg(i));
            else if (type == u"condition.compare")
                config.insert(QStringLiteral("field"), QStringLiteral("size")), config.insert(QStringLiteral("value"), "10");
            auto node = std::make_shared<WorkflowNode>(QUuid::createUuid(), type, QPointF((i % 20) * 520, (i / 20) * 380),
                                                       config, QStringLiteral("Node %1").arg(i));
            node->setExecutionAnnotation(QStringLiteral("%1 ms").arg(i));
            flow->putNode(node);
            ids << node->id();
        }
    }
    NodeTypeRegistry types{[](const SystemDependency&) { return true; }};
    std::shared_ptr<Workflow> flow;
    QList<QUuid> ids;
};

struct Cards : CardsFlow, BenchCanvas {
    Cards() : BenchCanvas(types, flow) { }
};

Cards& cards()
{
    static Cards* shared = new Cards;  // lives for the process
    return *shared;
}

// A paced run: 50 cards change state, then the visible part is drawn again.
void BM_CardsFrameWith50Statuses(benchmark::State& state)
{
    Cards& c = cards();
    c.camera->setScale(state.range(0) / 100.0);
    c.camera->setOffset({0, 0});
    c.view->applyCameraTransform();
    const NodeExecutionStatus statuses[] = {NodeExecutionStatus::running(), NodeExecutionStatus::success(),
                                            NodeExecutionStatus::failed(QStringLiteral("x")),
                                            NodeExecutionStatus::incoming()};
    int step = 0;
    for (auto _ : state) {
        for (int i = 0; i < 50; ++i) {
            const QUuid id = c.ids[(step * 50 + i) % c.ids.size()];
            c.flow->node(id)->setExecutionStatus(statuses[(step + i) % 4]);
        }
        ++step;
        c.view->viewport()->render(&c.frame);
    }
    state.counters["scale%"] = double(state.range(0));
}
BENCHMARK(BM_CardsFrameWith50Statuses)->Arg(30)->Arg(60)->Arg(100)->Unit(benchmark::kMillisecond);

struct Previews {
    Previews()
    {
        Cards& c = cards();
        WorkflowStore flows(*c.bench->db);
        RunFerrowispSpec spec;
        for (int f = 0; f < 3; ++f) {
            Workflow called(QUuid::createUuid(), QStringLiteral("Called %1").arg(f), c.types, SystemClock::shared());
            WorkflowNodePtr previous;
            for (int i = 0; i < 60; ++i) {
                WorkflowNodePtr node = called.addNode(QStringLiteral("action.set_value"), QPointF());
                if (previous)
                    called.putConnection({QUuid::createUuid(), previous->id(), QStringLiteral("outlet_out"), node->id(),
                                          QStringLiteral("inlet_in")});
                previous = node;
            }
            (void)flows.save(called);
            RunFerrowispSpec::Invocation invocation;
            invocation.id = QUuid::createUuid();
            invocation.workflowID = called.id();
            spec.invocations.append(invocation);
            calledIDs << called.id();
        }
        runNode = std::make_shared<WorkflowNode>(QUuid::createUuid(), QStringLiteral("action.run_ferrowisp"),
                                                 QPointF(-2000, 0),
                                                 AnyCodable::Map{{QStringLiteral("runSpec"), runSpecConfigValue(spec)}});
        c.flow->putNode(runNode);
        controller = std::make_unique<CanvasPreviewController>(*c.bench->cache, c.bench->scheduler, c.bench->center);
        controller->attach(c.view.get());
        controller->sync({runNode});
    }
    WorkflowNodePtr runNode;
    QList<QUuid> calledIDs;
    std::unique_ptr<CanvasPreviewController> controller;
};

// One called flow changed: its band is laid out again and the layers follow.
void BM_PreviewSyncAfterOneFlowChanged(benchmark::State& state)
{
    static Previews* previews = new Previews;
    Cards& c = cards();
    const std::shared_ptr<Workflow> changed = c.bench->cache->cachedWorkflow(previews->calledIDs[1]);
    if (!changed || previews->controller->cardLayers().size() != 180) {
        state.SkipWithError("the previews did not build");
        return;
    }
    QDateTime stamp = changed->updatedAt();
    for (auto _ : state) {
        stamp = stamp.addMSecs(1);
        changed->setUpdatedAt(stamp);
        previews->controller->sync({previews->runNode});
    }
    state.counters["layouts"] = double(previews->controller->layoutComputeCount());
}
BENCHMARK(BM_PreviewSyncAfterOneFlowChanged)->Unit(benchmark::kMillisecond);

}  // namespace
