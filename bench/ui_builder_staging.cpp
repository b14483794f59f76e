// The builder's staging on the main thread: each event of a 150-node build
// applied to a 500-node open flow with its canvas refreshed (animations off),
// and the review state of the result (attention items, checklist groups, the
// bar's dot) worked out again, as the capsule does on each change.
#include "builder/attentionitems.h"
#include "builder/draftparser.h"
#include "builder/graphapplier.h"
#include "catalog/builtinnodetypes.h"
#include "catalog/nodetyperegistry.h"
#include "model/workflow.h"
#include "platform/timeoutscheduling.h"
#include "platform/wallclock.h"
#include "support/editormodel.h"
#include "ui/builder/buildercapsulemodel.h"
#include "ui/builder/flowbuilderchoreographer.h"
#include "ui/canvas/canvasview.h"
#include "ui/canvas/cardsize.h"
#include "ui/editor/canvasviewmodel.h"

#include <QCoreApplication>
#include <QDebug>

#include <benchmark/benchmark.h>

#include <memory>

namespace {

// A scheduler that runs nothing: the play's pauses never come due, so each
// step applies exactly one visible event.
class HeldScheduler final : public TimeoutScheduling {
public:
    void schedule(const QUuid&, double, std::function<void()> handler) override { pending = std::move(handler); }
    void cancel(const QUuid&) override { pending = nullptr; }
    void cancelAll() override { pending = nullptr; }
    std::function<void()> pending;
};

struct Staging {
    Staging()
    {
        registerBuiltInNodeTypes(types);
        flow = std::make_shared<Workflow>(QUuid::createUuid(), QStringLiteral("Open"), types, SystemClock::shared());
        // 500 nodes in chains of ten.
        WorkflowNodePtr previous;
        for (int i = 0; i < 500; ++i) {
            const bool head = i % 10 == 0;
            WorkflowNodePtr node = flow->addNode(head ? QStringLiteral("trigger.input") : QStringLiteral("action.set_value"),
                                                 QPointF((i % 10) * 320, (i / 10) * 220));
            if (!head && previous)
                flow->addConnection(previous->id(), QStringLiteral("outlet_output"), node->id(),
                                    QStringLiteral("inlet_input"));
            previous = node;
        }
        editor = std::make_unique<BenchEditorModel>(types, flow);
        model = editor->model.get();
        camera = std::make_unique<CanvasViewModel>(types);
        camera->setViewSize(QSizeF(1600, 1000));
        view = std::make_unique<CanvasView>(types);
        view->resize(1600, 1000);
        view->show();
        view->setModels(camera.get(), model);
        view->sceneSync().syncNodeLayers();
        view->sceneSync().syncConnectionLayers();
        QCoreApplication::processEvents();

        // A 150-node change: chains of five set-value steps hung under the
        // first node of each chain, with a value each.
        QStringList ops;
        for (int i = 0; i < 150; ++i) {
            const QString ref = QStringLiteral("a%1").arg(i);
            ops << QStringLiteral(R"({"op":"add_node","ref":"%1","typeID":"action.set_value","config":{"key":"k%2"}})")
                       .arg(ref)
                       .arg(i);
            const QString from = i % 5 == 0 ? QStringLiteral("n%1").arg((i / 5) * 10 % 500 + 1) : QStringLiteral("a%1").arg(i - 1);
            ops << QStringLiteral(R"({"op":"connect","connection":["%1","outlet_output","%2","inlet_input"]})").arg(from, ref);
        }
        const auto parsed = DraftParser::parse(QStringLiteral(R"({"action":"build","plan":"More","ops":[%1]})").arg(ops.join(',')));
        const auto* delta = std::get_if<DraftParser::BuildDelta>(&parsed);
        QMap<QString, QUuid> refs;
        int n = 0;
        for (const WorkflowNodePtr& node : flow->nodes())
            refs.insert(QStringLiteral("n%1").arg(++n), node->id());
        auto scratch = Workflow::fromSnapshot(flow->snapshot(), types, SystemClock::shared());
        const auto result = GraphApplier::applyDelta(delta->delta, *scratch, refs, types,
                                                      [&](const WorkflowNode& node) { return measuredCardSize(node, types); });
        if (result)
            events = *result;
        else
            for (const ApplyError& error : result.error())
                qWarning().noquote() << error.message();
        for (const QUuid& id : flow->nodes().keys())
            seed.insert(id, id);
    }

    NodeTypeRegistry types{[](const SystemDependency&) { return true; }};
    std::shared_ptr<Workflow> flow;
    std::unique_ptr<BenchEditorModel> editor;
    WorkflowViewModel* model = nullptr;
    std::unique_ptr<CanvasViewModel> camera;
    std::unique_ptr<CanvasView> view;
    QList<StagingEvent> events;
    QHash<QUuid, QUuid> seed;
};

Staging& staging()
{
    static Staging* shared = new Staging; // lives for the process
    return *shared;
}

// One visible event applied and the canvas refreshed, per iteration; the
// build is undone (outside the timing) whenever it has played through.
void BM_StagingEventOnALargeCanvas(benchmark::State& state)
{
    Staging& s = staging();
    if (s.events.isEmpty()) {
        state.SkipWithError("the change did not apply");
        return;
    }
    HeldScheduler held;
    std::unique_ptr<FlowBuilderChoreographer> play;
    bool done = true;
    int visible = 0; // plays started
    const auto start = [&] {
        play = std::make_unique<FlowBuilderChoreographer>(*s.model, *s.camera, s.view.get(),
                                                          UiClock{[] { return 0.0; }, &held});
        play->reduceMotionProvider = [] { return true; };
        play->nodeAnimator = nullptr;
        play->noteAnimator = nullptr;
        play->connectionAnimator = nullptr;
        done = false;
        play->play(s.events, QStringLiteral("AI Build"), s.seed, [&] { done = true; });
    };
    for (auto _ : state) {
        if (done) {
            state.PauseTiming();
            if (play) {
                s.model->undoManager().undo(*s.flow);
                s.view->sceneSync().syncNodeLayers();
                s.view->sceneSync().syncConnectionLayers();
            }
            state.ResumeTiming();
            start();
            ++visible;
            continue;
        }
        auto resume = std::exchange(held.pending, nullptr);
        resume();
    }
    state.counters["plays"] = double(visible);
}
BENCHMARK(BM_StagingEventOnALargeCanvas)->Unit(benchmark::kMillisecond);

// The review state after the build: attention items of the whole flow, the
// checklist's three groups and summary, and the dot's colour.
void BM_ReviewStateAfterABuild(benchmark::State& state)
{
    // A flow of its own, built once all the way through: 500 + 150 nodes.
    static Staging* built = [] {
        auto* s = new Staging; // lives for the process
        FlowBuilderChoreographer play(*s->model, *s->camera, nullptr, UiClock{[] { return 0.0; }, &s->editor->scheduler});
        play.reduceMotionProvider = [] { return true; };
        play.sleeper = [](double, std::function<void()> resume) { resume(); };
        play.play(s->events, QStringLiteral("AI Build"), s->seed, {});
        return s;
    }();
    Staging& s = *built;
    for (auto _ : state) {
        const QList<AttentionItem> items = buildAttentionItems(s.events, *s.flow, s.types);
        int red = 0, amber = 0;
        AttentionState worst = AttentionState::Green;
        QList<AttentionItem> groups[3];
        for (const AttentionItem& item : items) {
            groups[int(item.state)].append(item);
            red += item.state == AttentionState::Red;
            amber += item.state == AttentionState::Amber;
            worst = std::min(worst, item.state);
        }
        benchmark::DoNotOptimize(BuilderCapsuleModel::checklistSummary(red, amber));
        benchmark::DoNotOptimize(worst);
    }
    state.counters["nodes"] = double(s.flow->nodes().size());
}
BENCHMARK(BM_ReviewStateAfterABuild)->Unit(benchmark::kMillisecond);

} // namespace
