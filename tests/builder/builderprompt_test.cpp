#include "builder/builderprompt.h"
#include "builder/draftparser.h"

#include "builderfixture.h"

#include "catalog/builtinnodetypes.h"
#include "catalog/templates/flowtemplate.h"
#include "support/builtinregistryscope.h"

#include <gtest/gtest.h>

namespace {

TEST(BuilderPrompt, HeaderNamesThisPlatform)
{
    const QByteArray header = BuilderPrompt::headerText().toUtf8();
    EXPECT_EQ(header.size(), 649);
    EXPECT_TRUE(header.startsWith("You are the Ferrowisps workflow builder. Ferrowisps is a Linux desktop automation app "
                                  "where workflows are graphs of nodes"));
    EXPECT_EQ(header.count('\n'), 5);
    EXPECT_TRUE(header.endsWith("\xE2\x80\x94 it is not a dead end.\n"));
    EXPECT_FALSE(header.contains("macOS"));
}

TEST(BuilderPrompt, CatalogueLines)
{
    using Type = ConfigFieldType;
    NodeTypeRegistry registry([](const SystemDependency&) { return true; });
    NodeTypeDefinition bare = catalogType("utility.bare", NodeCategory::Utility, "Bare", "x", "Nothing here", {});
    bare.configSchema = {CatalogField("ops", "Ops", Type::RenameOperations), CatalogField("run", "Run", Type::RunFerrowispPicker)};
    NodeTypeDefinition full = catalogType(
        "action.full", NodeCategory::Action, "full", "x", "Line one\nline | two",
        {catalogInlet("inlet_input", "Input", PortDataType::Any), catalogOutlet("outlet_output", "Output", PortDataType::Json)});
    full.passthroughOutletID = "outlet_output";
    full.configSchema = {CatalogField("mode", "Mode", Type::Dropdown).placeholder("pick\none|two").options({{"a", "A"}, {"b", "B"}}),
                         CatalogField("empty", "Empty", Type::Text).placeholder(""),
                         CatalogField("none", "None", Type::Dropdown)};
    full.configSchema[2].options = QList<DropdownOption>{};
    full.outputVariables = {{"result", ""}, {"count", ""}};
    NodeTypeDefinition upper = catalogType("action.upper", NodeCategory::Action, "Zeta", "x",
                                           QString(59, 'd') + " " + "e", {});
    NodeTypeDefinition emitter = catalogType("emitter.a", NodeCategory::Emitter, "Aardvark", "x", "e", {});
    NodeTypeDefinition trigger = catalogType("trigger.z", NodeCategory::Trigger, "Zebra", "x", "t", {});
    for (const auto& definition : {bare, full, upper, emitter, trigger})
        registry.registerDefinition(definition);
    registry.registerDefinition(catalogType("test.hidden", NodeCategory::Trigger, "A", "x", "", {}));

    EXPECT_EQ(BuilderPrompt::nodeCatalogPromptText(registry, false),
              "trigger.z | Zebra | t | ports: - | config: - | vars: -\n"
              "emitter.a | Aardvark | e | ports: - | config: - | vars: -\n"
              "action.upper | Zeta | " + QString(59, 'd') + " e | ports: - | config: - | vars: -\n"
              "action.full | full | Line one line / two | ports: inlet_input(Input):any:inlet,"
              "outlet_output(Output):json:outlet:passthrough | config: mode:dropdown[pick one/two](a|b),empty:text,"
              "none:dropdown | vars: result,count\n"
              "utility.bare | Bare | Nothing here | ports: - | config: - | vars: -");
    const QString compact = BuilderPrompt::nodeCatalogPromptText(registry, true);
    EXPECT_TRUE(compact.contains("action.upper | Zeta | " + QString(59, 'd') + "\u2026 | ports"));
    EXPECT_TRUE(compact.contains("config: mode:dropdown(a|b),empty:text,none:dropdown"));

    NodeTypeRegistry onlyTests([](const SystemDependency&) { return true; });
    onlyTests.registerDefinition(catalogType("test.one", NodeCategory::Trigger, "One", "x", "", {}));
    EXPECT_EQ(BuilderPrompt::nodeCatalogPromptText(onlyTests, false), "");

    NodeTypeRegistry builtIn([](const SystemDependency&) { return true; });
    registerBuiltInNodeTypes(builtIn);
    const QStringList lines = BuilderPrompt::nodeCatalogPromptText(builtIn, false).split('\n');
    EXPECT_TRUE(lines.first().startsWith("trigger.")) << lines.first().toStdString();
    EXPECT_TRUE(lines.last().contains(" | ports: ")) << lines.last().toStdString();
    qsizetype visible = 0;
    for (const NodeTypeDefinition& definition : builtIn.allDefinitions())
        visible += definition.id.startsWith("test.") ? 0 : 1;
    EXPECT_EQ(lines.size(), visible);
}

TEST(BuilderPrompt, FormatRulesAndExamples)
{
    const QString rules = BuilderPrompt::formatAndRulesText();
    EXPECT_TRUE(rules.startsWith("\n\n# Output Format\nRespond with exactly ONE JSON object, in a fenced ```json block"));
    EXPECT_TRUE(rules.endsWith("\n\n# Examples\n"));
    for (const char* literal : {"CHOOSE THE RIGHT ACTION.", "\"trigger.*\"", "\"emitter.resource_monitor\"",
                                "\"trigger.schedule\"", "\"Webhook (Twilio)\"", "\"{{NEEDS_INPUT:reason}}\"",
                                "\"# Current Canvas\"", "n1\u2026nN", "{{results.0.snippet}}", "\"anchorRef\"",
                                "\"action.script\"", "   Example general:  {\"ref\":\"n10\"", "steps separated by \\n>"}) {
        EXPECT_TRUE(rules.contains(QString::fromUtf8(literal))) << literal;
    }
    for (int rule = 0; rule <= 9; ++rule)
        EXPECT_TRUE(rules.contains(QStringLiteral("\n%1. ").arg(rule))) << rule;

    BuiltInRegistryScope scope;
    const QString& examples = BuilderPrompt::fewShotExamples();
    EXPECT_EQ(&examples, &BuilderPrompt::fewShotExamples());
    EXPECT_TRUE(examples.endsWith(BuilderPrompt::fixedExample()));
    EXPECT_EQ(examples.count("Request: "), 4);
    EXPECT_EQ(examples.count("\n\nRequest: "), 3);
    const FlowTemplate* backup = nullptr;
    for (const FlowTemplate& flowTemplate : FlowTemplate::builtIn()) {
        if (flowTemplate.id == "file-backup-notifier")
            backup = &flowTemplate;
    }
    ASSERT_NE(backup, nullptr);
    const auto example = BuilderPrompt::fewShotExample(*backup);
    ASSERT_TRUE(example);
    EXPECT_TRUE(examples.startsWith(*example));
    EXPECT_TRUE(example->startsWith("Request: " + backup->description + "\nResponse:\n```json\n{\"action\":\"build\","));
    // The example replies read back as drafts.
    const auto parsed = DraftParser::parse(*example);
    ASSERT_TRUE(std::holds_alternative<DraftParser::Build>(parsed));
    EXPECT_TRUE(std::get<DraftParser::Build>(parsed).draft.plan.startsWith("1. "));

    EXPECT_EQ(BuilderPrompt::exampleJSON(FlowDraft{"N/A", "p", {{"n1", "t", {{"b", "x/y"}, {"a", "1"}}}}, {}}),
              QStringLiteral(R"({"action":"build","connections":[],"name":"N\/A","nodes":[{"config":{"a":"1","b":"x\/y"},"ref":"n1","typeID":"t"}],"plan":"p"})"));
}

TEST(BuilderPrompt, ContextSummariesAndRepair)
{
    const auto assistant = [](TurnResult result) {
        return ChatTurn{QUuid::createUuid(), TurnRole::Assistant, "raw", result};
    };
    const std::pair<ChatTurn, QString> summaries[] = {
        {assistant(TurnResult::Ask{"Which folder?"}), "Asked: Which folder?"},
        {assistant(TurnResult::Reply{"It moves files."}), "Replied: It moves files."},
        {assistant(TurnResult::Build{FlowDraft{"Sorter", "1. a", {}, {}}, {}}), "Built workflow 'Sorter'. Plan: 1. a"},
        {assistant(TurnResult::BuildDelta{FlowDraftDelta{"p", {FlowDraftDelta::RemoveNode{"a"}, FlowDraftDelta::RemoveNode{"b"},
                                                               FlowDraftDelta::RemoveNode{"c"}}}, {}}),
         "Refined the workflow with 3 delta op(s). Plan: p"},
        {assistant(TurnResult::Failure{"1. x", {"e1"}}), "Build failed. Plan was: 1. x"},
        {assistant(TurnResult::Failure{"", {"The AI request failed: offline", "e2"}}),
         "Build failed. Plan was: The AI request failed: offline; e2"},
        {ChatTurn{QUuid::createUuid(), TurnRole::Assistant, "plain", std::nullopt}, "plain"},
    };
    for (const auto& [turn, summary] : summaries)
        EXPECT_EQ(BuilderPrompt::turnSummary(turn), summary);

    EXPECT_EQ(BuilderPrompt::buildContext({}, "", "Make a flow"), "# Current Canvas\n(empty canvas)\n\n# Request\nMake a flow");
    const QList<ChatTurn> history{ChatTurn{QUuid::createUuid(), TurnRole::User, "first\nline", std::nullopt},
                                  assistant(TurnResult::Ask{"Where?"})};
    EXPECT_EQ(BuilderPrompt::buildContext(history, "1 nodes, 0 connections\nn1 trigger.timer", "Desktop"),
              "# Conversation History\n[user] first\nline\n[assistant] Asked: Where?\n\n"
              "# Current Canvas\n1 nodes, 0 connections\nn1 trigger.timer\n\n# Request\nDesktop");
    EXPECT_EQ(BuilderPrompt::repairPrompt("BASE", "{bad}", {"e1", "e2"}),
              "BASE\n\n# Previous Attempt\n{bad}\n\nERRORS:\ne1\ne2\n\nFix every error above and respond with the "
              "corrected build JSON.");
}

} // namespace
