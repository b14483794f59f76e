// The inspector's logic without pixels: the dispatch, the header and status
// strip, the section sequence, the configuration layout and visibility rule,
// the variable list, port rows, past-run tables, the privacy row, the agent
// tools and the flow summary's lists.

#include "engine/nodeexecutionrecord.h"
#include "model/runferrowispspec.h"
#include "store/workflowstore.h"
#include "ui/inspector/inspectorpresenter.h"
#include "ui/inspector/inspectorfixture.h"

#include <gtest/gtest.h>

namespace {

ConfigFieldSchema field(const QString& id, std::optional<QString> group = {}, std::optional<QStringList> consumes = {},
                        std::optional<VisibilityCondition> rule = {})
{
    ConfigFieldSchema schema;
    schema.id = id;
    schema.label = id;
    schema.group = std::move(group);
    schema.consumes = std::move(consumes);
    schema.visibleWhen = std::move(rule);
    return schema;
}

QStringList ids(const QList<ConfigFieldSchema>& fields)
{
    QStringList result;
    for (const ConfigFieldSchema& f : fields)
        result << f.id;
    return result;
}

}  // namespace

using PresenterTest = InspectorFixture;

TEST_F(PresenterTest, DispatchPicksInlineEditThenOneNodeThenOneConnectionElseTheSummary)
{
    WorkflowStore flows(db.manager(), clock);
    EditorFlow called(types, clock);
    called.add("X", "test.step");
    ASSERT_TRUE(flows.save(*called.flow).has_value());
    kit.add("A", "test.step");
    kit.add("B", "test.step");
    kit.add("N", "note");
    const QUuid ab = kit.connect("A", "B");
    WorkflowViewModel& vm = open();
    using Kind = InspectorTarget::Kind;

    struct Case {
        const char* name;
        QList<QString> nodes;
        QList<QUuid> connections;
        Kind kind;
    };
    const Case cases[] = {
        {"nothing", {}, {}, Kind::Summary},
        {"two nodes", {"A", "B"}, {}, Kind::Summary},
        {"a node and a connection show the node", {"A"}, {ab}, Kind::Node},
        {"two nodes and a connection show the connection", {"A", "B"}, {ab}, Kind::Connection},
        {"a connection the flow no longer holds", {}, {QUuid::createUuid()}, Kind::Summary},
        {"a note", {"N"}, {}, Kind::Note},
        {"a node id the flow lacks", {"ghost"}, {}, Kind::Summary},
    };
    for (const Case& c : cases) {
        QSet<QUuid> nodes;
        for (const QString& name : c.nodes)
            nodes.insert(name == "ghost" ? QUuid::createUuid() : kit.id(name));
        vm.selection().setNodeIDs(nodes);
        vm.selection().setConnectionIDs(QSet<QUuid>(c.connections.cbegin(), c.connections.cend()));
        const InspectorTarget target = dispatchInspector(vm);
        EXPECT_EQ(target.kind, c.kind) << c.name;
        if (c.kind == Kind::Connection) {
            EXPECT_EQ(target.connection->id, ab) << c.name;
        }
    }

    vm.selection().clear();
    vm.beginSharedFlowEdit(kit.id("A"), called.flow->id(), called.id("X"));
    ASSERT_TRUE(vm.sharedFlowEditVM());
    InspectorTarget nested = dispatchInspector(vm);
    EXPECT_EQ(nested.kind, Kind::Nested);
    EXPECT_EQ(nested.nested, vm.sharedFlowEditVM());
    EXPECT_EQ(nested.nestedSourceNodeID, called.id("X"));
    // The source node gone from the called flow: the panel dispatches on its
    // own model.
    vm.sharedFlowEditVM()->workflow().removeNode(called.id("X"));
    vm.selection().setNodeIDs({kit.id("B")});
    EXPECT_EQ(dispatchInspector(vm).kind, Kind::Node);
    vm.endSharedFlowEdit();
}

TEST_F(PresenterTest, HeaderAndStatusStripFollowTheTypeTheFlagsAndTheHint)
{
    NodeTypeDefinition risky;
    risky.id = "test.risky";
    risky.name = "Risky";
    risky.icon = "trash";
    risky.category = NodeCategory::Action;
    risky.isDestructive = true;
    NodeTypeDefinition hinted = risky;
    hinted.id = "test.hinted";
    hinted.isDestructive = false;
    hinted.destructiveHint = [](const AnyCodable::Map& config) -> std::optional<DestructiveHint> {
        if (config.value("mode").stringValue() == QStringLiteral("wipe"))
            return DestructiveHint{QStringLiteral("mode"), QStringLiteral("Wipes the folder.")};
        return std::nullopt;
    };
    types.registerDefinition(risky);
    types.registerDefinition(hinted);

    struct Case {
        const char* name;
        QString typeID;
        AnyCodable::Map config;
        bool disabled;
        StatusStrip::Kind kind;
        QString message;
    };
    const Case cases[] = {
        {"plain node: divider", "test.step", {}, false, StatusStrip::Kind::Divider, ""},
        {"marked destructive: generic text", "test.risky", {}, false, StatusStrip::Kind::Destructive, genericDestructiveMessage()},
        {"hint for this config wins over the generic text", "test.hinted", {{"mode", AnyCodable(QStringLiteral("wipe"))}},
         false, StatusStrip::Kind::Destructive, "Wipes the folder."},
        {"no hint for this config and not marked", "test.hinted", {{"mode", AnyCodable(QStringLiteral("keep"))}}, false,
         StatusStrip::Kind::Divider, ""},
        {"disabled hides the destructive banner", "test.hinted", {{"mode", AnyCodable(QStringLiteral("wipe"))}}, true,
         StatusStrip::Kind::Disabled, disabledNodeMessage()},
        {"unknown type: no destructive banner", "test.nowhere", {}, false, StatusStrip::Kind::Divider, ""},
    };
    for (const Case& c : cases) {
        WorkflowNode node(QUuid::createUuid(), c.typeID, {}, c.config, std::nullopt, c.disabled);
        const StatusStrip strip = statusStrip(node, types);
        EXPECT_EQ(strip.kind, c.kind) << c.name;
        EXPECT_EQ(strip.message, c.message) << c.name;
    }

    WorkflowNode unknown(QUuid::createUuid(), "custom.imported", {}, {}, std::nullopt, true);
    NodeHeaderModel header = nodeHeader(unknown, types, docs);
    EXPECT_FALSE(header.knownType);
    EXPECT_EQ(header.tint, QColor(Qt::gray));
    EXPECT_TRUE(header.icon.isEmpty() && header.typeCaption.isEmpty() && header.nameText.isEmpty());
    EXPECT_EQ(header.iconOpacity, 0.45);
    EXPECT_EQ(header.enableToolTip, "Enable this node");
    EXPECT_FALSE(header.helpURL) << "no help page for a type the catalogue does not hold";

    WorkflowNode known(QUuid::createUuid(), "test.risky", {}, {}, QString(""));
    header = nodeHeader(known, types, docs);
    EXPECT_EQ(header.nameText, "") << "a set but empty custom name is shown as it is";
    EXPECT_EQ(header.typeCaption, "Risky");
    EXPECT_EQ(header.helpURL, QUrl("http://127.0.0.1:4111/nodes/tests/risky.html"));
    DocsServer stopped;
    EXPECT_FALSE(nodeHeader(known, types, stopped).helpURL) << "no link to port 0";

    // The display name rule: custom (also empty), type name, type id.
    EXPECT_EQ(inspectorDisplayName(WorkflowNode(QUuid::createUuid(), "test.risky", {}, {}, QString("Mine")), types), "Mine");
    EXPECT_EQ(inspectorDisplayName(WorkflowNode(QUuid::createUuid(), "test.risky", {}, {}), types), "Risky");
    EXPECT_EQ(inspectorDisplayName(WorkflowNode(QUuid::createUuid(), "x.y", {}, {}), types), "x.y");
}

TEST_F(PresenterTest, SectionSequencePerTypeWithDividers)
{
    registerBuiltInNodeTypes(types);
    using S = NodeSection;
    struct Case {
        const char* typeID;
        SectionInputs extra;
        QList<SectionEntry> expected;
    };
    SectionInputs everything;
    everything.dependencyMissing = true;
    everything.hasImagePrivacyRow = true;
    everything.hasVariables = true;
    everything.hasExecutionRecord = true;
    everything.mcpEnabled = true;
    everything.allowAgentRuns = true;
    const Case cases[] = {
        {"trigger.webhook", everything,
         {{S::Configuration}, {S::TestInput}, {S::Variables}, {S::Connections}, {S::ExecutionData}, {S::HowToUse, false}}},
        {"ai.prompt", everything,
         {{S::Configuration}, {S::ImagePrivacy}, {S::Variables}, {S::Connections}, {S::ExecutionData},
          {S::ReturnToAgent, false}}},
        {"ai.agent", SectionInputs{}, {{S::Configuration}, {S::AgentTools}, {S::Connections}}},
        {"action.zip", SectionInputs{}, {{S::Configuration}, {S::TestInput}, {S::Connections}}},
        {"unknown.type", everything, {{S::Variables}, {S::ExecutionData}, {S::ReturnToAgent, false}}},
    };
    for (const Case& c : cases) {
        SectionInputs in = c.extra;
        in.typeID = c.typeID;
        in.definition = types.definition(c.typeID);
        EXPECT_EQ(nodeSectionSequence(in), c.expected) << c.typeID;
    }

    // The dependency box stands first, and only for a type with a tool.
    NodeTypeDefinition tool;
    tool.id = "test.tool";
    tool.name = "Tool";
    tool.systemDependency = SystemDependency{"no-such-tool-here", "apt install it", {}};
    SectionInputs in;
    in.typeID = tool.id;
    in.definition = tool;
    in.dependencyMissing = true;
    EXPECT_EQ(nodeSectionSequence(in), (QList<SectionEntry>{{S::MissingDependency}}));
    in.mcpEnabled = true;
    EXPECT_EQ(nodeSectionSequence(in).size(), 1) << "agent access alone: the flow is not exposed";
    in.allowAgentRuns = true;
    tool.category = NodeCategory::Trigger;
    in.definition = tool;
    EXPECT_EQ(nodeSectionSequence(in).size(), 1) << "a trigger never returns to the agent";
}

TEST_F(PresenterTest, ConfigurationLayoutDropsConsumedFieldsGroupsByFirstAppearanceAndKeepsHiddenGroups)
{
    NodeTypeDefinition type;
    type.id = "test.form";
    const VisibilityCondition never{QStringLiteral("mode"), QStringLiteral("never"), false};
    type.configSchema = {field("h1", "Headers"), field("url"), field("body", {}, QStringList{"raw"}),
                         field("a1", "Auth"), field("raw", "Auth"), field("h2", "Headers"),
                         field("hidden", "Hidden", {}, never), field("gone", "Gone"), field("eat", {}, QStringList{"gone"})};
    const ConfigurationLayout layout = configurationLayout(type);
    EXPECT_EQ(ids(layout.ungrouped), (QStringList{"url", "body", "eat"}));
    ASSERT_EQ(layout.groups.size(), 3) << "a group whose every field is consumed does not appear";
    EXPECT_EQ(layout.groups[0].first, "Headers");
    EXPECT_EQ(ids(layout.groups[0].second), (QStringList{"h1", "h2"}));
    EXPECT_EQ(ids(layout.groups[1].second), (QStringList{"a1"})) << "consumed even inside a group";
    EXPECT_EQ(layout.groups[2].first, "Hidden") << "all fields hidden by their rule: the header stays";
    EXPECT_EQ(layout.ungroupedBottomPadding(), 4);
    type.configSchema = {field("only")};
    EXPECT_EQ(configurationLayout(type).ungroupedBottomPadding(), 12);
    type.category = NodeCategory::Condition;
    EXPECT_TRUE(configurationLayout(type).conditionEditor);
    EXPECT_TRUE(configurationLayout(type).ungrouped.isEmpty()) << "a condition node shows the rule editor only";

    struct Case {
        const char* name;
        std::optional<AnyCodable> stored;
        QString value;
        bool negate;
        bool visible;
    };
    const Case cases[] = {
        {"missing key equals the empty text", {}, "", false, true},
        {"missing key, non-empty rule", {}, "x", false, false},
        {"missing key, negated non-empty rule", {}, "x", true, true},
        {"missing key, negated empty rule", {}, "", true, false},
        {"a Bool never matches \"true\"", AnyCodable(true), "true", false, false},
        {"text matches exactly", AnyCodable(QStringLiteral("json")), "json", false, true},
        {"case counts", AnyCodable(QStringLiteral("JSON")), "json", false, false},
        {"a number is the empty text", AnyCodable(3), "", false, true},
    };
    for (const Case& c : cases) {
        AnyCodable::Map config;
        if (c.stored)
            config.insert("k", *c.stored);
        const ConfigFieldSchema f = field("f", {}, {}, VisibilityCondition{"k", c.value, c.negate});
        EXPECT_EQ(isFieldVisible(f, config), c.visible) << c.name;
    }
}

TEST_F(PresenterTest, VariablesMergeUpstreamFirstThenLastRunKeysNoUpstreamNodeDeclares)
{
    NodeTypeDefinition source;
    source.id = "test.source";
    source.name = "Source";
    source.ports = {editorPort("outlet_0", PortDirection::Outlet)};
    source.outputVariables = {{"name", "Upstream name"}, {"size", "Upstream size"}};
    types.registerDefinition(source);
    kit.add("S", "test.source");
    kit.add("T", "test.step");
    kit.connect("S", "T");
    kit.add("Lone", "test.step");
    WorkflowViewModel& vm = open();
    EXPECT_TRUE(fieldVariables(vm, kit.id("Lone")).isEmpty()) << "no upstream nodes, no run";

    ExecutionRun run = storedRun(5);
    NodeExecutionRecord record;
    record.nodeID = kit.id("T");
    record.inputPayload = Payload{{"name", PayloadValue::string("x")},
                                  {"extra", PayloadValue::json({{"deep", PayloadValue::number(1)}})}};
    run.nodeResults.insert(kit.id("T"), record);
    ASSERT_TRUE(executions.save(run).has_value());
    vm.history().loadFirstPage();
    settle();

    const QList<PayloadVariable> variables = fieldVariables(vm, kit.id("T"));
    QStringList seen;
    for (const PayloadVariable& v : variables)
        seen << v.key + "=" + v.description;
    const QStringList expected{"name=Upstream name", "size=Upstream size", "extra.deep=Field from last run",
                               "extra=Seen in the last run"};
    EXPECT_EQ(seen, expected);
}

TEST_F(PresenterTest, PortRowsCountConnectionsAndFollowTheOtherEnd)
{
    NodeTypeDefinition three;
    three.id = "test.three";
    three.name = "Three";
    PortDefinition in1 = editorPort("inlet_a", PortDirection::Inlet);
    PortDefinition in2 = editorPort("inlet_b", PortDirection::Inlet);
    PortDefinition out = editorPort("outlet_0", PortDirection::Outlet);
    out.colorOverride = QColor(Qt::magenta);
    three.ports = {out, in1, in2};
    types.registerDefinition(three);
    kit.add("M", "test.three");
    kit.add("X", "test.step");
    kit.add("Y", "test.step");
    WorkflowViewModel& vm = open();
    const Workflow& flow = vm.workflow();
    QList<PortRow> rows = portRows(three, *kit.node("M"), flow);
    ASSERT_EQ(rows.size(), 3);
    EXPECT_EQ(rows[0].port.id, "inlet_a");
    EXPECT_EQ(rows[1].port.id, "inlet_b");
    EXPECT_EQ(rows[2].port.id, "outlet_0") << "inlets first, then outlets";
    EXPECT_EQ(connectedCountText(rows), "0/3");
    EXPECT_EQ(portColor(rows[2].port), QColor(Qt::magenta));
    EXPECT_EQ(portColor(rows[0].port), portDataTypeColor(PortDataType::Any));

    const QUuid toX = kit.connect("M", "X");
    const QUuid toY = kit.connect("M", "Y");
    // A connection into M on another port does not count for inlet_a.
    kit.flow->putConnection(Connection{QUuid::createUuid(), kit.id("X"), "outlet_0", kit.id("M"), "inlet_b"});
    rows = portRows(three, *kit.node("M"), flow);
    EXPECT_EQ(connectedCountText(rows), "2/3");
    EXPECT_EQ(rows[0].connected, nullptr);
    const WorkflowNodePtr first = rows[2].connected;
    ASSERT_TRUE(first);
    kit.flow->removeConnection(first == kit.node("X") ? toX : toY);
    rows = portRows(three, *kit.node("M"), flow);
    ASSERT_TRUE(rows[2].connected);
    EXPECT_NE(rows[2].connected, first) << "the outlet now shows its other node";
    // A connection to a node no longer in the flow reports nothing.
    kit.flow->putConnection(Connection{QUuid::createUuid(), QUuid::createUuid(), "outlet_0", kit.id("M"), "inlet_a"});
    EXPECT_EQ(connectedNode("inlet_a", PortDirection::Inlet, *kit.node("M"), flow), nullptr);
}

TEST(ExecutionDataTest, InputTableAddedKeysAndTheEdgeCases)
{
    const auto table = [](const std::optional<PayloadTableModel>& t) {
        QStringList rows;
        if (t)
            for (const auto& [key, value] : t->entries)
                rows << key + "=" + value;
        return rows;
    };
    NodeExecutionRecord record;
    record.inputPayload = Payload{{"b", PayloadValue::number(2)}, {"a", PayloadValue::string("x")}};
    record.outputPayload = Payload{{"a", PayloadValue::string("x")}, {"b", PayloadValue::number(3)},
                                   {"c", PayloadValue::boolean(true)}};
    ExecutionDataModel data = executionData(record);
    EXPECT_EQ(table(data.input), (QStringList{"a=x", "b=2"}));
    EXPECT_EQ(table(data.output), (QStringList{"c=true"})) << "a changed value is not an added key";

    struct Case {
        const char* name;
        std::optional<Payload> input;
        std::optional<Payload> output;
        bool input_shown;
        bool output_shown;
        bool none;
    };
    const Case cases[] = {
        {"only keys the input had", Payload{{"k", PayloadValue::number(1)}}, Payload{{"k", PayloadValue::number(2)}}, true, false, false},
        {"no input, output n", {}, Payload{{"n", PayloadValue::number(1)}}, false, true, false},
        {"both absent", {}, {}, false, false, true},
        {"empty input, no output: nothing at all", Payload{}, {}, false, false, false},
        {"hidden keys only: the title over an empty table", Payload{{"_eval.result", PayloadValue::boolean(true)}}, {}, true, false, false},
    };
    for (const Case& c : cases) {
        NodeExecutionRecord r;
        r.inputPayload = c.input;
        r.outputPayload = c.output;
        const ExecutionDataModel d = executionData(r);
        EXPECT_EQ(d.input.has_value(), c.input_shown) << c.name;
        EXPECT_EQ(d.output.has_value(), c.output_shown) << c.name;
        EXPECT_EQ(d.noPayloadData, c.none) << c.name;
    }
    NodeExecutionRecord hidden;
    hidden.inputPayload = Payload{{"_forEach_index", PayloadValue::number(0)}, {"_timer_x", PayloadValue::number(1)},
                                  {"apiKey", PayloadValue::string("sk-live-1234567890")},
                                  {"auth", PayloadValue::string("Bearer abcdefghijklmnop")}};
    EXPECT_EQ(table(executionData(hidden).input),
              (QStringList{"_forEach_index=0", "apiKey=********", "auth=Bearer **********klmnop"}))
        << "listed: underscore keys but not timers; masked as the run logs mask";
}

TEST_F(PresenterTest, ImagePrivacyRowAndTheLocalNetworkProvider)
{
    const AIProviderConfig local = providerAt("Ollama", "http://localhost:11434", true);
    const AIProviderConfig lan = providerAt("Studio", "http://studio.local:1234");
    const AIProviderConfig cloud = providerAt("Work OpenAI", "https://api.openai.com/v1");
    providers = makeProviders({local, lan, cloud});
    const auto image = [](const QString& path, const QString& provider) {
        return AnyCodable::Map{{"imagePath", AnyCodable(path)}, {"provider", AnyCodable(provider)}};
    };
    struct Case {
        const char* name;
        AnyCodable::Map config;
        std::optional<ImagePrivacyHint> expected;
    };
    const Case cases[] = {
        {"no image", image("", ""), std::nullopt},
        {"blanks are no image", image("  \n ", ""), std::nullopt},
        {"default provider is local", image("/p.png", ""), ImagePrivacyHint{true, "Runs on-device (image stays local)."}},
        {"a cloud provider by id", image("/p.png", cloud.id.toString(QUuid::WithoutBraces)),
         ImagePrivacyHint{false, "Sends your image to Work OpenAI."}},
        {"a .local host is another machine", image("/p.png", lan.id.toString(QUuid::WithoutBraces)),
         ImagePrivacyHint{false, "Sends your image to Studio on your local network."}},
        {"an id of no provider: no fallback", image("/p.png", QUuid::createUuid().toString(QUuid::WithoutBraces)),
         ImagePrivacyHint{false, "Sends your image to the configured provider."}},
        {"a non-text image path", AnyCodable::Map{{"imagePath", AnyCodable(5)}}, std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(imagePrivacyRow(c.config, providers.get()), c.expected) << c.name;
    EXPECT_EQ(imagePrivacyRow(image("/p.png", ""), nullptr),
              (ImagePrivacyHint{false, "Sends your image to the configured provider."}))
        << "no provider manager: no provider";
}

TEST(AgentToolsTest, OnlyAStoredTrueTurnsAToolOn)
{
    EXPECT_EQ(agentToolCountText({}), "0/8") << "a new agent node offers no tool, as its agent gets none";
    const AnyCodable::Map config{{"tool_read_file", AnyCodable(true)},
                                 {"tool_write_file", AnyCodable(false)},
                                 {"tool_web_fetch", AnyCodable(QStringLiteral("true"))},
                                 {"tool_web_search", AnyCodable(1)}};
    EXPECT_TRUE(isAgentToolOn(config, "tool_read_file"));
    EXPECT_FALSE(isAgentToolOn(config, "tool_web_fetch")) << "text is not a Bool";
    EXPECT_FALSE(isAgentToolOn(config, "tool_web_search")) << "a number is not a Bool";
    EXPECT_EQ(agentToolCountText(config), "1/8");
    QStringList keys;
    for (const AgentToolInfo& tool : agentTools())
        keys << tool.configKey;
    EXPECT_EQ(keys, (QStringList{"tool_read_file", "tool_list_directory", "tool_write_file", "tool_run_script",
                                 "tool_apple_notes", "tool_apple_reminders", "tool_web_search", "tool_web_fetch"}));
}

TEST_F(PresenterTest, TriggersAndUsedByLists)
{
    defineEditorType(types, "trigger.clock", NodeCategory::Trigger, 0, 1, "Clock");
    kit.add("T1", "trigger.manual");
    kit.flow->putNode(std::make_shared<WorkflowNode>(QUuid::createUuid(), "trigger.clock", QPointF(), AnyCodable::Map{}));
    kit.add("S", "test.step");
    const QString names = entryNodeNames(*kit.flow);
    EXPECT_TRUE(names == "T1, Clock" || names == "Clock, T1") << names.toStdString();
    EXPECT_EQ(names.split(", ").size(), 2);

    const auto caller = [&](const QString& name, const QUuid& calls) {
        WorkflowSnapshot flow;
        flow.id = QUuid::createUuid();
        flow.name = name;
        WorkflowNodeData node;
        node.id = QUuid::createUuid();
        node.typeID = "action.run_ferrowisp";
        RunFerrowispSpec spec;
        RunFerrowispSpec::Invocation invocation;
        invocation.id = QUuid::createUuid();
        invocation.workflowID = calls;
        invocation.namespace_ = "sub";
        spec.invocations = {invocation};
        node.config.insert("runSpec", AnyCodable(spec.configValue()));
        flow.nodes.insert(node.id, node);
        return flow;
    };
    const QUuid open = kit.flow->id();
    WorkflowSnapshot self = caller("Self", open);
    self.id = open;
    const QList<WorkflowSnapshot> library{caller("beta", open), caller("Unrelated", QUuid::createUuid()),
                                          caller("Alpha", open), self, caller("alpha", open)};
    QStringList shown;
    for (const WorkflowSnapshot& flow : usedByFlows(library, open))
        shown << flow.name;
    EXPECT_EQ(shown, (QStringList{"Alpha", "alpha", "beta"}))
        << "case ignored, library order among equals, the open flow never listed";
}
