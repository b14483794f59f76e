#include "builder/draftparser.h"

#include <gtest/gtest.h>

namespace {

using Parsed = DraftParser::Parsed;

FlowDraft draft(const QString& name, QList<FlowDraft::DraftNode> nodes, QList<QStringList> connections = {},
                const QString& plan = {})
{
    return FlowDraft{name, plan, nodes, connections};
}

TEST(DraftParser, FindsTheObjectAndSelectsTheShape)
{
    const QString reply = QStringLiteral(R"({"action":"reply","message":"Hi"})");
    struct Case {
        const char* name;
        QString text;
        Parsed expected;
    };
    const Case cases[] = {
        {"fenced json block between prose",
         QStringLiteral("Sure!\n```json\n{\"action\":\"reply\",\"message\":\"In the block\"}\n```\nDone."),
         DraftParser::Reply{"In the block"}},
        {"second fenced block empty: the first counts",
         QStringLiteral("```\n{\"action\":\"reply\",\"message\":\"first\"}\n```\n```\n\n```"),
         DraftParser::Reply{"first"}},
        {"two non-empty blocks: only the second",
         QStringLiteral("```\n{\"action\":\"reply\",\"message\":\"first\"}\n```\n```json\n{\"action\":\"reply\",\"message\":\"second\"}\n```"),
         DraftParser::Reply{"second"}},
        {"bare object inside prose", QStringLiteral("Here you go: ") + reply + QStringLiteral(" Enjoy."),
         DraftParser::Reply{"Hi"}},
        {"braces and escaped quotes inside strings",
         QStringLiteral(R"(x {"action":"reply","message":"a } b { \"q\" }"} y)"), DraftParser::Reply{"a } b { \"q\" }"}},
        {"two objects in a row: the last wins",
         QStringLiteral(R"({"action":"reply","message":"one"} {"action":"reply","message":"two"})"),
         DraftParser::Reply{"two"}},
        {"truncated object", QStringLiteral(R"({"action":"reply","message":"never clo)"),
         DraftParser::Unparseable{QStringLiteral(R"({"action":"reply","message":"never clo)")}},
        {"empty object", QStringLiteral("{}"), DraftParser::Unparseable{"{}"}},
        {"empty text", QString(), DraftParser::Unparseable{}},
        {"quick replies: texts only, cut to three",
         QStringLiteral(R"({"action":"ask","message":"Where?","quickReplies":["Desktop","Downloads",3,"Documents","Home"]})"),
         DraftParser::Ask{"Where?", {"Desktop", "Downloads", "Documents"}}},
        {"question without quick replies", QStringLiteral(R"({"action":"ask","message":"Which?","quickReplies":"no"})"),
         DraftParser::Ask{"Which?", {}}},
        {"empty message", QStringLiteral(R"({"action":"reply","message":""})"),
         DraftParser::Unparseable{QStringLiteral(R"({"action":"reply","message":""})")}},
        {"capitalised action", QStringLiteral(R"({"action":"Build","nodes":[]})"),
         DraftParser::Unparseable{QStringLiteral(R"({"action":"Build","nodes":[]})")}},
        {"no action, no ops, no nodes", QStringLiteral(R"({"name":"x"})"),
         DraftParser::Unparseable{QStringLiteral(R"({"name":"x"})")}},
        {"empty ops with build and no nodes", QStringLiteral(R"({"action":"build","ops":[]})"),
         DraftParser::Malformed{QStringLiteral(R"({"action":"build","ops":[]})"), DraftParser::nodesHint()}},
        {"a top-level array is no object", QStringLiteral(R"([{"action":"reply","message":"x"}])"),
         DraftParser::Reply{"x"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(DraftParser::parse(c.text), c.expected) << c.name;
}

TEST(DraftParser, NewFlowDefaultsAndValueText)
{
    struct Case {
        const char* name;
        QString text;
        Parsed expected;
    };
    const Case cases[] = {
        {"missing name and plan, no action",
         QStringLiteral(R"({"nodes":[{"ref":"n1","typeID":"trigger.timer"}]})"),
         DraftParser::Build{draft("AI Workflow", {{"n1", "trigger.timer", {}}})}},
        {"empty name stays empty",
         QStringLiteral(R"({"action":"build","name":"","plan":7,"nodes":[{"ref":"n1","typeID":"t","config":{}}],"connections":[["a","b","c","d","e"]]})"),
         DraftParser::Build{draft("", {{"n1", "t", {}}}, {{"a", "b", "c", "d", "e"}})}},
        {"config values become texts",
         QStringLiteral(R"({"action":"build","name":"N","nodes":[{"ref":"n1","typeID":"t","config":{"a":true,"b":3,"c":0.5,"d":"text","e":5.0,"f":[1,"x"],"g":null,"h":{"k":false}}}]})"),
         DraftParser::Build{draft("N", {{"n1", "t",
                                        {{"a", "true"}, {"b", "3"}, {"c", "0.5"}, {"d", "text"}, {"e", "5"},
                                         {"f", "[1,\"x\"]"}, {"g", "null"}, {"h", "{\"k\":false}"}}}})}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(DraftParser::parse(c.text), c.expected) << c.name;

    const QStringList malformed = {
        QStringLiteral(R"({"action":"build","nodes":"none"})"),
        QStringLiteral(R"({"action":"build","nodes":[{"typeID":"t"}]})"),
        QStringLiteral(R"({"action":"build","nodes":[{"ref":"n1","typeID":"t"}],"connections":[["a",1,"b","c"]]})"),
        QStringLiteral(R"({"action":"build","nodes":[{"ref":"n1","typeID":"t","config":"x"}]})"),
        QStringLiteral(R"({"action":"build","nodes":[{"ref":"n1","typeID":"t"}],"connections":null})"),
    };
    for (const QString& text : malformed)
        EXPECT_EQ(DraftParser::parse(text), Parsed(DraftParser::Malformed{text, DraftParser::nodesHint()})) << text.toStdString();
}

TEST(DraftParser, ChangeSetsFoldOpNamesAndTurnValuesIntoText)
{
    const QString text = QStringLiteral(
        R"({"action":"build","plan":"p","ops":[{"op":"Delete-Node","ref":"n1"},{"op":"UPDATE_CONFIG","ref":"n2","key":"k","value":60},)"
        R"({"op":"addConnection","connection":["n2","outlet_output",3,"inlet_input"]},{"op":"add-node","ref":"n4","typeID":"t","config":{"x":false}},)"
        R"({"op":"replace_node","ref":"n5","typeID":"t","config":null},{"op":"remove_node","ref":"n6","config":{"dropped":1}}]})");
    const FlowDraftDelta expected{
        "p",
        {FlowDraftDelta::RemoveNode{"n1"}, FlowDraftDelta::SetConfig{"n2", "k", "60"},
         FlowDraftDelta::Connect{{"n2", "outlet_output", "3", "inlet_input"}},
         FlowDraftDelta::AddNode{"n4", "t", {{"x", "false"}}}, FlowDraftDelta::ReplaceNode{"n5", "t", {}},
         FlowDraftDelta::RemoveNode{"n6"}}};
    EXPECT_EQ(DraftParser::parse(text), Parsed(DraftParser::BuildDelta{expected}));

    // No action and a plan that is not text: still a change set, plan empty.
    EXPECT_EQ(DraftParser::parse(QStringLiteral(R"({"plan":1,"ops":[{"op":"disconnect","connection":["a","b","c"]}]})")),
              Parsed(DraftParser::BuildDelta{FlowDraftDelta{"", {FlowDraftDelta::Disconnect{{"a", "b", "c"}}}}}));

    const QStringList malformed = {
        QStringLiteral(R"({"action":"build","ops":[{"op":"link","connection":["a","b","c","d"]}]})"),
        QStringLiteral(R"({"action":"build","ops":[{"op":"set_config","ref":"n1","key":"k"}]})"),
        QStringLiteral(R"({"action":"build","ops":[{"op":"connect","connection":"a,b,c,d"}]})"),
        QStringLiteral(R"({"action":"build","ops":[{"op":"add_node","ref":"n1","typeID":"t","config":[]}]})"),
    };
    for (const QString& text : malformed)
        EXPECT_EQ(DraftParser::parse(text), Parsed(DraftParser::Malformed{text, DraftParser::opsHint()})) << text.toStdString();
}

TEST(DraftParser, HintsReadByteForByte)
{
    EXPECT_EQ(DraftParser::opsHint().toUtf8(),
              QByteArray("The \"ops\" array could not be decoded. Every op needs its required keys \xE2\x80\x94 "
                         "add_node/replace_node: ref+typeID; remove_node: ref; set_config: ref+key+value; "
                         "connect/disconnect: a 4-element connection array [sourceRef, outlet, targetRef, inlet]. "
                         "Respond with one corrected JSON object."));
    EXPECT_EQ(DraftParser::nodesHint().toUtf8(),
              QByteArray("The \"nodes\" build could not be decoded. Every node needs a ref and a known typeID; "
                         "connections must be 4-element arrays [sourceRef, outlet, targetRef, inlet]. "
                         "Respond with one corrected JSON object."));
}

TEST(FlowDraftRecords, RoundTripAndExactDecoding)
{
    const FlowDraftDelta delta{
        "plan",
        {FlowDraftDelta::AddNode{"n4", "t", {{"b", "2"}, {"a", "1"}}}, FlowDraftDelta::ReplaceNode{"n2", "u", {}},
         FlowDraftDelta::RemoveNode{"n3"}, FlowDraftDelta::SetConfig{"n1", "k", "v"},
         FlowDraftDelta::Connect{{"n1", "o", "n4", "i"}}, FlowDraftDelta::Disconnect{{"n1", "o", "n3"}}}};
    const QByteArray deltaText = writeJson(delta.toJson(), {.sortKeys = false}).value();
    EXPECT_EQ(deltaText,
              R"({"plan":"plan","ops":[{"op":"add_node","ref":"n4","typeID":"t","config":{"a":"1","b":"2"}},)"
              R"({"op":"replace_node","ref":"n2","typeID":"u","config":{}},{"op":"remove_node","ref":"n3"},)"
              R"({"op":"set_config","ref":"n1","key":"k","value":"v"},{"op":"connect","connection":["n1","o","n4","i"]},)"
              R"({"op":"disconnect","connection":["n1","o","n3"]}]})");
    EXPECT_EQ(FlowDraftDelta::fromJson(parseJson(deltaText).value()), delta);

    const FlowDraft flow{"Name", "1. x", {{"n1", "t", {{"k", "v"}}}}, {{"n1", "o", "n2", "i"}}};
    const QByteArray flowText = writeJson(flow.toJson(), {.sortKeys = false}).value();
    EXPECT_EQ(flowText, R"({"name":"Name","plan":"1. x","nodes":[{"ref":"n1","typeID":"t","config":{"k":"v"}}],)"
                        R"("connections":[["n1","o","n2","i"]]})");
    EXPECT_EQ(FlowDraft::fromJson(parseJson(flowText).value()), flow);

    // The decoders convert nothing and read op names exactly.
    const auto unknown = FlowDraftDelta::fromJson(parseJson(R"({"plan":"","ops":[{"op":"Add_Node","ref":"a","typeID":"t"}]})").value());
    ASSERT_FALSE(unknown);
    EXPECT_EQ(unknown.error().description, "Unknown op 'Add_Node'");
    EXPECT_FALSE(FlowDraft::fromJson(parseJson(R"({"name":"","plan":"","nodes":[]})").value()));
    EXPECT_FALSE(FlowDraft::fromJson(parseJson(R"({"name":"","plan":"","nodes":[{"ref":"a","typeID":"t","config":{"n":3}}],"connections":[]})").value()));
    EXPECT_NE((FlowDraftDelta{"", {FlowDraftDelta::RemoveNode{"a"}, FlowDraftDelta::RemoveNode{"b"}}}),
              (FlowDraftDelta{"", {FlowDraftDelta::RemoveNode{"b"}, FlowDraftDelta::RemoveNode{"a"}}}));
}

} // namespace
