// The builder's work on the main thread between a model's reply and the first
// card on the canvas: a large new-flow reply parsed, applied and laid out; a
// change set applied to a scratch copy of a large open flow and placed; and
// one turn's prompt text.
#include "builder/builderprompt.h"
#include "builder/canvastext.h"
#include "builder/draftparser.h"
#include "builder/graphapplier.h"
#include "catalog/builtinnodetypes.h"
#include "catalog/nodetyperegistry.h"
#include "model/workflow.h"
#include "platform/wallclock.h"
#include "ui/canvas/cardsize.h"

#include <QStringList>

#include <benchmark/benchmark.h>

#include <memory>

namespace {

// The built-in catalogue, also as the shared registry the templates of the
// worked examples take their defaults from.
struct Catalogue {
    Catalogue()
    {
        registerBuiltInNodeTypes(NodeTypeRegistry::shared());
        for (const NodeTypeDefinition& definition : NodeTypeRegistry::shared().allDefinitions()) {
            const QList<PortDefinition> in = definition.inlets(), out = definition.outlets();
            const bool plainOutlet = out.size() == 1 && out[0].id == u"outlet_output" && out[0].dataType == PortDataType::Any;
            if (definition.category == NodeCategory::Trigger && plainOutlet && trigger.isEmpty())
                trigger = definition.id;
            if (plainOutlet && in.size() == 1 && in[0].id == u"inlet_input" && in[0].dataType == PortDataType::Any
                && definition.category == NodeCategory::Action)
                actions.append(definition.id);
        }
    }
    const NodeTypeRegistry& registry() const { return NodeTypeRegistry::shared(); }

    QString trigger;
    QStringList actions;
};

const Catalogue& catalogue()
{
    static const Catalogue instance;
    return instance;
}

const QString kProse = QStringLiteral(
    "Reads the incoming payload, keeps the fields the next step needs and passes the rest along unchanged so that "
    "later nodes can still reach them; see the note beside it for the values you must fill in before enabling. ");

// A reply of 150 nodes (a trigger, actions and notes anchored to every tenth
// node) and 200 connections, fenced and wrapped in prose: about 60 KB.
QString largeReply()
{
    const Catalogue& types = catalogue();
    QStringList nodes, connections;
    nodes << QStringLiteral(R"({"ref":"n1","typeID":"%1","config":{}})").arg(types.trigger);
    int actionCount = 0;
    for (int i = 2; i <= 150; ++i) {
        if (i % 10 == 0) {
            nodes << QStringLiteral(R"({"ref":"n%1","typeID":"note","config":{"text":"**Step %1.** %2","anchorRef":"n%3"}})")
                         .arg(i).arg(kProse).arg(i - 1);
            continue;
        }
        const QString type = types.actions[actionCount++ % types.actions.size()];
        nodes << QStringLiteral(R"({"ref":"n%1","typeID":"%2","config":{"label":"%3","value":"{{NEEDS_INPUT: value %1}}"}})")
                     .arg(i).arg(type, kProse);
    }
    QList<int> wired{1};
    for (int i = 2; i <= 150; ++i) {
        if (i % 10 == 0)
            continue;
        connections << QStringLiteral(R"(["n%1","outlet_output","n%2","inlet_input"])").arg(wired.last()).arg(i);
        wired << i;
    }
    for (int k = 0; connections.size() < 200; ++k) {
        const int from = wired[k % (wired.size() - 3)];
        const int to = wired[(k % (wired.size() - 3)) + 2 + k / (wired.size() - 3)];
        connections << QStringLiteral(R"(["n%1","outlet_output","n%2","inlet_input"])").arg(from).arg(to);
    }
    return QStringLiteral("Here is the workflow you asked for. It watches, checks and files everything.\n\n```json\n"
                          R"({"action":"build","name":"Large","plan":"1. Start\n2. Work","nodes":[)")
           + nodes.join(',') + QStringLiteral(R"(],"connections":[)") + connections.join(',')
           + QStringLiteral("]}\n```\n\nEnable it once you have filled in the marked values.");
}

// A layered open flow of 500 nodes and about 750 connections.
std::unique_ptr<Workflow> largeFlow()
{
    const Catalogue& types = catalogue();
    auto flow = std::make_unique<Workflow>(QUuid::createUuid(), QStringLiteral("Open"), types.registry(),
                                           SystemClock::shared());
    QList<WorkflowNodePtr> nodes{flow->addNode(types.trigger, QPointF(100, 200))};
    for (int i = 1; i < 500; ++i) {
        auto node = flow->addNode(types.actions[i % types.actions.size()], QPointF(100 + 350 * (i / 10), 160 * (i % 10)));
        node->setConfigValue(QStringLiteral("label"), kProse.left(60 + i % 40));
        flow->addConnection(nodes[(i - 1) / 2]->id(), QStringLiteral("outlet_output"), node->id(), QStringLiteral("inlet_input"));
        if (i > 20 && i % 2 == 0)
            flow->addConnection(nodes[i - 15]->id(), QStringLiteral("outlet_output"), node->id(), QStringLiteral("inlet_input"));
        nodes << node;
    }
    return flow;
}

void BM_DraftReplyParsedAppliedAndLaidOut(benchmark::State& state)
{
    const Catalogue& types = catalogue();
    const QString reply = largeReply();
    const CardSizing cardSize = [&](const WorkflowNode& node) { return measuredCardSize(node, types.registry()); };
    for (auto _ : state) {
        const auto parsed = DraftParser::parse(reply);
        const auto* build = std::get_if<DraftParser::Build>(&parsed);
        if (!build) {
            state.SkipWithError("the reply did not parse");
            return;
        }
        Workflow flow(QUuid::createUuid(), build->draft.name, types.registry(), SystemClock::shared());
        const auto result = GraphApplier::applyDraft(build->draft, flow, types.registry(), cardSize);
        if (!result) {
            state.SkipWithError(applyErrorMessages(result.error()).first().toUtf8().constData());
            return;
        }
        benchmark::DoNotOptimize(result->size());
    }
    state.counters["replyKB"] = double(reply.toUtf8().size()) / 1024;
}
BENCHMARK(BM_DraftReplyParsedAppliedAndLaidOut)->Unit(benchmark::kMillisecond);

void BM_DeltaOnALargeFlow(benchmark::State& state)
{
    const Catalogue& types = catalogue();
    const auto live = largeFlow();
    // Fifty ops: new nodes wired after existing ones, values set, nodes
    // replaced and removed.
    FlowDraftDelta delta{QStringLiteral("1. Extend"), {}};
    for (int i = 0; i < 15; ++i) {
        const QString ref = QStringLiteral("x%1").arg(i);
        delta.ops << FlowDraftDelta::AddNode{ref, types.actions[i % types.actions.size()],
                                             {{QStringLiteral("label"), kProse}}};
        delta.ops << FlowDraftDelta::Connect{{QStringLiteral("n%1").arg(300 + i), QStringLiteral("outlet_output"), ref,
                                              QStringLiteral("inlet_input")}};
    }
    for (int i = 0; i < 10; ++i)
        delta.ops << FlowDraftDelta::SetConfig{QStringLiteral("n%1").arg(100 + i), QStringLiteral("label"), QStringLiteral("{{label}} %1").arg(i)};
    for (int i = 0; i < 5; ++i)
        delta.ops << FlowDraftDelta::ReplaceNode{QStringLiteral("n%1").arg(200 + i), types.actions[(i + 1) % types.actions.size()], {}};
    for (int i = 0; i < 5; ++i)
        delta.ops << FlowDraftDelta::RemoveNode{QStringLiteral("n%1").arg(400 + i)};
    const CardSizing cardSize = [&](const WorkflowNode& node) { return measuredCardSize(node, types.registry()); };
    for (auto _ : state) {
        QMap<QString, QUuid> refs;
        for (const CanvasNodeRef& entry : canvasOrderedNodes(*live))
            refs.insert(entry.ref, entry.node->id());
        const auto scratch = Workflow::fromSnapshot(live->snapshot(), types.registry(), SystemClock::shared());
        const auto result = GraphApplier::applyDelta(delta, *scratch, refs, types.registry(), cardSize);
        if (!result) {
            state.SkipWithError(applyErrorMessages(result.error()).first().toUtf8().constData());
            return;
        }
        benchmark::DoNotOptimize(result->size());
    }
}
BENCHMARK(BM_DeltaOnALargeFlow)->Unit(benchmark::kMillisecond);

void BM_TurnPrompt(benchmark::State& state)
{
    const Catalogue& types = catalogue();
    const auto live = largeFlow();
    BuilderPrompt::fewShotExamples(); // built once per process
    for (auto _ : state) {
        const QString system = BuilderPrompt::systemPrompt(types.registry(), false);
        const QString canvas = canvasSummaryText(*live, types.registry());
        benchmark::DoNotOptimize(system.size() + canvas.size());
    }
}
BENCHMARK(BM_TurnPrompt)->Unit(benchmark::kMillisecond);

} // namespace
