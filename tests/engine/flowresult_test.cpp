#include "engine/flowresult.h"

#include "support/enginetestkit.h"

#include <gtest/gtest.h>

void PrintTo(const FlowResult& result, std::ostream* os)
{
    *os << (result.value ? result.value->previewText().toStdString() : std::string("none")) << " from "
        << result.source.toStdString();
}

namespace {

using PV = PayloadValue;

// Nodes "name:type[:take][:off]" and edges "from>to" or "from.outlet>to", as
// in the engine tests; the flow is run from T by the real engine.
void build(FlowKit& kit, const QStringList& nodes, const QStringList& edges)
{
    for (const QString& spec : nodes) {
        const QStringList parts = spec.split(u':');
        AnyCodable::Map cfg;
        if (parts.size() > 2 && !parts[2].isEmpty())
            cfg.insert("take", parts[2]);
        kit.add(parts[0], parts[1], cfg, parts.size() > 3 && parts[3] == "off");
    }
    for (const QString& spec : edges) {
        const QStringList ends = spec.split(u'>');
        const QStringList from = ends[0].split(u'.');
        kit.connect(from[0], ends[1], from.size() > 1 ? "outlet_" + from[1] : QStringLiteral("outlet_out"));
    }
}

void addResultExecutors(FlowKit& kit)
{
    // An agent-like node: its answer under "result", with bookkeeping beside it.
    kit.setExecutor("test.answer", [](const WorkflowNodeData& node, const Payload&, ExecutionContext&) {
        return NodeOutput::payload(Payload({{"result", PV::string("answer of " + nameOf(node))},
                                            {"trace", PV::string("t")}, {"tokens_used", PV::number(3)}}));
    });
    kit.setExecutor("test.bookkeeping", [](const WorkflowNodeData&, const Payload&, ExecutionContext&) {
        return NodeOutput::payload(Payload({{"trace", PV::string("t")}, {"steps", PV::number(2)},
                                            {"budget_exceeded", PV::boolean(false)}}));
    });
}

TEST(FlowResult, ResolvedFromRealRuns)
{
    struct Case {
        const char* label;
        QStringList nodes;
        QStringList edges;
        QString resultNode;   // empty: none; "gone": an id the flow does not hold
        FlowResult expected;
    };
    const Case cases[] = {
        {"explicit result node with a result entry", {"T:test.trigger", "Agent:test.answer", "After:test.step"},
         {"T>Agent", "Agent>After"}, "Agent", {PV::string("answer of Agent"), "explicit:Agent"}},
        {"explicit node without a result entry gives its other entries",
         {"T:test.trigger", "Step:test.step", "Agent:test.answer"}, {"T>Step", "Step>Agent"}, "Step",
         {PV::json({{"Step", PV::string("ran")}, {"last", PV::string("Step")}}), "explicit:Step"}},
        {"explicit node with bookkeeping only is passed over", {"T:test.trigger", "B:test.bookkeeping", "Agent:test.answer"},
         {"T>B", "B>Agent"}, "B", {PV::string("answer of Agent"), "auto:Agent"}},
        {"a deleted result node is passed over", {"T:test.trigger", "Agent:test.answer"}, {"T>Agent"}, "gone",
         {PV::string("answer of Agent"), "auto:Agent"}},
        {"a skipped result node is passed over",
         {"T:test.trigger", "Q:test.branch:yes", "Yes:test.answer", "No:test.answer"}, {"T>Q", "Q.yes>Yes", "Q.no>No"},
         "No", {PV::string("answer of Yes"), "auto:Yes"}},
        {"auto takes only the result entry", {"T:test.trigger", "Agent:test.answer"}, {"T>Agent"}, {},
         {PV::string("answer of Agent"), "auto:Agent"}},
        {"a lone trigger is a side effect", {"T:test.trigger"}, {}, {}, {std::nullopt, "none:side-effect"}},
        {"a condition whose skipped target does not count is the leaf",
         {"T:test.trigger", "Q:test.branch:no", "Y:test.answer"}, {"T>Q", "Q.yes>Y"}, {},
         {std::nullopt, "none:side-effect"}},
        {"a failed last node is the leaf", {"T:test.trigger", "A:test.answer", "F:test.fail"}, {"T>A", "A>F"}, "F",
         {std::nullopt, "none:side-effect"}},
        {"a disabled node passes its input on but did not run", {"T:test.trigger:yes:off", "A:test.answer"}, {"T>A"}, {},
         {PV::string("answer of A"), "auto:A"}},
        {"nothing ran: a dead end", {"T:test.trigger:yes:off"}, {}, {}, {std::nullopt, "none:dead-end"}},
        {"several leaves are sorted by code point", {"T:test.trigger", "Beta:test.answer", "Alpha:test.answer", "alpha:test.step"},
         {"T>Beta", "T>Alpha", "T>alpha"}, {}, {std::nullopt, "ambiguous:multi-leaf:Alpha,Beta,alpha"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        FlowKit kit;
        addResultExecutors(kit);
        build(kit, c.nodes, c.edges);
        if (c.resultNode == "gone")
            kit.flow->setResultNodeID(QUuid::createUuid());
        else if (!c.resultNode.isEmpty())
            kit.flow->setResultNodeID(kit.id(c.resultNode));
        const ExecutionRun run = kit.run(QStringLiteral("T"));
        EXPECT_EQ(resolveFlowResult(run, kit.flow->snapshot(), kit.types), c.expected);
    }
}

TEST(FlowResult, LabelsOfUnnamedNodesAndNormalisedOrder)
{
    FlowKit kit;
    build(kit, {"T:test.trigger"}, {});
    // No custom name: an unknown type is labelled by its id, a known one by
    // its type's name (here the test catalogue names types by their ids).
    Workflow::NodeMap nodes = kit.flow->nodes();
    for (const QString& type : {QStringLiteral("test.unknown"), QStringLiteral("test.step")}) {
        auto node = std::make_shared<WorkflowNode>(QUuid::createUuid(), type, QPointF(), AnyCodable::Map());
        nodes.insert(node->id(), node);
        kit.ids.insert(type, node->id());
    }
    kit.flow->setNodes(nodes);
    // "É" written as E and a combining accent sorts as the precomposed
    // letter (after every ASCII letter), not as an "E".
    kit.add(QStringLiteral("E\u0301mile"), "test.step");
    kit.add(QStringLiteral("Zed"), "test.step");
    for (const QString& to : {QStringLiteral("test.unknown"), QStringLiteral("test.step"), QStringLiteral("E\u0301mile"),
                              QStringLiteral("Zed")})
        kit.connect("T", to);
    const ExecutionRun run = kit.run(QStringLiteral("T"));
    EXPECT_EQ(resolveFlowResult(run, kit.flow->snapshot(), kit.types).source,
              QStringLiteral("ambiguous:multi-leaf:Zed,test.step,test.unknown,E\u0301mile"));
}

TEST(FlowResult, PredicatesOnRecords)
{
    WorkflowSnapshot flow;
    const QUuid a = QUuid::createUuid(), b = QUuid::createUuid(), c = QUuid::createUuid();
    for (const QUuid& id : {a, b, c})
        flow.nodes.insert(id, WorkflowNodeData{id, "test.step", {}, {}, QStringLiteral("n"), false});
    const Connection ab{QUuid::createUuid(), a, "outlet_out", b, "inlet_in"};
    const Connection ac{QUuid::createUuid(), a, "outlet_other", c, "inlet_in"};
    flow.connections.insert(ab.id, ab);
    flow.connections.insert(ac.id, ac);

    using S = NodeExecutionStatus;
    const struct {
        const char* label;
        S b;
        bool bRan;
        bool aLeaf;
    } cases[] = {
        {"success", S::success(), true, false},
        {"failed", S::failed("x"), true, false},
        {"dead end", S::deadEnd("r"), true, false},
        {"running", S::running(), true, false},
        {"idle", S::idle(), true, false},
        {"skipped", S::skipped(), false, true},
        {"disabled", S::disabled(), false, true},
    };
    for (const auto& cs : cases) {
        SCOPED_TRACE(cs.label);
        ExecutionRun run = ExecutionRun::started(flow.id, QDateTime::currentDateTimeUtc());
        NodeExecutionRecord record = NodeExecutionRecord::started(b, "n", "test.step", QDateTime::currentDateTimeUtc());
        record.status = cs.b;
        run.storeRecord(record);
        EXPECT_EQ(didNodeRun(b, run), cs.bRan);
        EXPECT_FALSE(didNodeRun(c, run));   // no record
        EXPECT_EQ(isRunLeaf(a, flow, run), cs.aLeaf);
        EXPECT_TRUE(isRunLeaf(b, flow, run));
    }
    const ExecutionRun empty = ExecutionRun::started(flow.id, QDateTime::currentDateTimeUtc());
    EXPECT_EQ(resolveFlowResult(empty, flow), (FlowResult{std::nullopt, "none:dead-end"}));
}

} // namespace
