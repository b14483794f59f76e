#include "model/workflowagenttool.h"

#include "support/builtinregistryscope.h"
#include "support/payloadobject.h"

#include <gtest/gtest.h>

namespace {

using PV = PayloadValue;
namespace WAT = WorkflowAgentTool;

struct NodeSpec {
    QString typeID;
    AnyCodable::Map config;
    bool disabled = false;
};

WorkflowSnapshot flowWith(const QString& name, const QList<NodeSpec>& nodes)
{
    WorkflowSnapshot flow;
    flow.id = QUuid::createUuid();
    flow.name = name;
    int n = 0;
    for (const NodeSpec& spec : nodes) {
        WorkflowNodeData node;
        // Ascending ids keep the node map (and so the entry order) as listed.
        node.id = QUuid(QStringLiteral("00000000-0000-0000-0000-%1").arg(++n, 12, 10, QLatin1Char('0')));
        node.typeID = spec.typeID;
        node.config = spec.config;
        node.isDisabled = spec.disabled;
        flow.nodes.insert(node.id, node);
    }
    return flow;
}

AnyCodable::Map inputConfig(const QString& inputType, const QString& sampleKey = {}, const AnyCodable& sample = {})
{
    AnyCodable::Map config{{QStringLiteral("inputType"), inputType}};
    if (!sampleKey.isEmpty())
        config.insert(sampleKey, sample);
    return config;
}

class WorkflowAgentToolTest : public ::testing::Test {
protected:
    BuiltInRegistryScope catalogue;
};

TEST_F(WorkflowAgentToolTest, Slugs)
{
    const struct {
        QString name;
        QString slug;
    } cases[] = {
        {QStringLiteral("Daily Report – Q2!"), QStringLiteral("daily_report_q2")},
        {QStringLiteral("Café"), QStringLiteral("caf")},
        {QStringLiteral("Ünïcode"), QStringLiteral("n_code")},
        {QStringLiteral("日本語"), QStringLiteral("workflow")},
        {QStringLiteral("?!"), QStringLiteral("workflow")},
        {QString(), QStringLiteral("workflow")},
        {QStringLiteral("a\r\nb"), QStringLiteral("a_b")},
        {QStringLiteral("ab") + QChar(0) + QStringLiteral("cd"), QStringLiteral("abcd")},   // NUL is skipped, not a break
        {QStringLiteral("__Move  files__"), QStringLiteral("move_files")},
    };
    for (const auto& c : cases)
        EXPECT_EQ(WAT::slug(c.name), c.slug) << c.name.toStdString();
}

TEST_F(WorkflowAgentToolTest, ToolNamesAreUnique)
{
    const struct {
        const char* label;
        QStringList names;
        QSet<QString> reserved;
        QStringList expected;
    } cases[] = {
        {"repeats are numbered", {"Backup", "Backup", "backup"}, {}, {"backup", "backup_2", "backup_3"}},
        {"a reserved name is numbered", {"Run Workflow"}, {"run_workflow"}, {"run_workflow_2"}},
        // A generated name is taken: the flow whose own slug is backup_2 must
        // not share it with the second Backup.
        {"a slug equal to a generated name", {"Backup", "Backup", "Backup 2"}, {}, {"backup", "backup_2", "backup_2_2"}},
        {"a generated name skips an earlier slug", {"Backup 2", "Backup", "Backup"}, {}, {"backup_2", "backup", "backup_3"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        QList<WorkflowSnapshot> flows;
        for (const QString& name : c.names)
            flows << flowWith(name, {});
        const QHash<QUuid, QString> names = WAT::toolNames(flows, c.reserved);
        QStringList got;
        for (const WorkflowSnapshot& flow : flows)
            got << names.value(flow.id);
        EXPECT_EQ(got, c.expected);
    }
}

TEST_F(WorkflowAgentToolTest, InputParamsAndSchema)
{
    const QString input = QStringLiteral("trigger.input");
    const struct {
        const char* label;
        QList<NodeSpec> nodes;
        QList<WAT::InputParam> params;
        QString schema;
    } cases[] = {
        {"no entry node", {{"action.delay", {}}}, {}, R"({"properties":{},"type":"object"})"},
        {"another trigger takes a payload object", {{"trigger.file_changed", {}}},
         {{"payload", "object", "Optional run payload passed to the workflow's trigger.", std::nullopt}},
         R"({"properties":{"payload":{"description":"Optional run payload passed to the workflow's trigger.","type":"object"}},"type":"object"})"},
        {"file input", {{input, inputConfig("file", "fileInput", "/tmp/in.txt")}},
         {{"filePath", "string", "Absolute path to the input file.", QStringLiteral("/tmp/in.txt")}},
         R"({"properties":{"filePath":{"description":"Absolute path to the input file.","examples":["/tmp/in.txt"],"type":"string"}},"type":"object"})"},
        {"json input", {{input, inputConfig("json", "jsonInput", R"({"a":1})")}},
         {{"data", "object", "JSON input object for the workflow.", QStringLiteral(R"({"a":1})")}},
         R"({"properties":{"data":{"description":"JSON input object for the workflow.","examples":["{\"a\":1}"],"type":"object"}},"type":"object"})"},
        {"text input with an empty sample has no examples", {{input, inputConfig("text", "textInput", "")}},
         {{"text", "string", "Text input for the workflow.", QString()}},
         R"({"properties":{"text":{"description":"Text input for the workflow.","type":"string"}},"type":"object"})"},
        {"an input type in other letters and a sample that is no text", {{input, inputConfig("JSON", "textInput", 5)}},
         {{"text", "string", "Text input for the workflow.", std::nullopt}},
         R"({"properties":{"text":{"description":"Text input for the workflow.","type":"string"}},"type":"object"})"},
        {"a disabled entry node gives way to an enabled one",
         {{input, inputConfig("file"), true}, {"trigger.file_changed", {}}},
         {{"payload", "object", "Optional run payload passed to the workflow's trigger.", std::nullopt}}, {}},
        {"when all are disabled the first is the input node", {{input, inputConfig("file"), true}},
         {{"filePath", "string", "Absolute path to the input file.", std::nullopt}}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        const WorkflowSnapshot flow = flowWith(QStringLiteral("F"), c.nodes);
        EXPECT_EQ(WAT::inputParams(flow), c.params);
        if (!c.schema.isEmpty())
            EXPECT_EQ(QString::fromUtf8(writeJson(WAT::inputSchema(flow)).value()), c.schema);
    }
}

TEST_F(WorkflowAgentToolTest, PayloadFromArguments)
{
    const QString input = QStringLiteral("trigger.input");
    const PV text = PV::string(QStringLiteral("text")), json = PV::string(QStringLiteral("json"));
    const JsonValue object = JsonValue::Object{{"k", JsonValue(1)}, {"l", JsonValue::Array{true, nullptr}}};
    const PV objectValue = obj({{"k", PV::number(1)}, {"l", PV::array({PV::boolean(true), PV::null()})}});
    const struct {
        const char* label;
        QList<NodeSpec> nodes;
        WAT::Arguments arguments;
        Payload expected;
    } cases[] = {
        {"text from the argument", {{input, inputConfig("text", "textInput", "sample")}}, {{"text", "hi"}, {"other", 1}},
         Payload({{"text", PV::string("hi")}, {"contentType", text}, {"data", PV::string("hi")}})},
        {"text falls back to the sample", {{input, inputConfig("text", "textInput", "sample")}}, {{"text", 3}},
         Payload({{"text", PV::string("sample")}, {"contentType", text}, {"data", PV::string("sample")}})},
        {"text without sample is empty", {{input, {}}}, {},
         Payload({{"text", PV::string("")}, {"contentType", text}, {"data", PV::string("")}})},
        {"file path from filePath", {{input, inputConfig("file", "fileInput", "/s")}}, {{"filePath", "/a"}, {"text", "/b"}},
         Payload({{"text", PV::string("/a")}, {"contentType", PV::string("file")}, {"data", PV::file("/a")}, {"filePath", PV::file("/a")}})},
        {"file path from text alone", {{input, inputConfig("file", "fileInput", "/s")}}, {{"text", "/b"}},
         Payload({{"text", PV::string("/b")}, {"contentType", PV::string("file")}, {"data", PV::file("/b")}, {"filePath", PV::file("/b")}})},
        {"file path from the sample", {{input, inputConfig("file", "fileInput", "/s")}}, {},
         Payload({{"text", PV::string("/s")}, {"contentType", PV::string("file")}, {"data", PV::file("/s")}, {"filePath", PV::file("/s")}})},
        {"json data object", {{input, inputConfig("json", "jsonInput", R"({"x":1})")}}, {{"data", object}},
         Payload({{"text", PV::string("")}, {"contentType", json}, {"data", objectValue}})},
        {"json given as text stays text", {{input, inputConfig("json")}}, {{"json", R"({"x":1})"}},
         Payload({{"text", PV::string(R"({"x":1})")}, {"contentType", json}, {"data", PV::string(R"({"x":1})")}})},
        {"json null argument", {{input, inputConfig("json")}}, {{"data", nullptr}},
         Payload({{"text", PV::string("")}, {"contentType", json}, {"data", PV::null()}})},
        {"json sample parsed", {{input, inputConfig("json", "jsonInput", R"({"x":[1,"/y"]})")}}, {},
         Payload({{"text", PV::string(R"({"x":[1,"/y"]})")}, {"contentType", json},
                  {"data", obj({{"x", PV::array({PV::number(1), PV::string("/y")})}})}})},
        {"json sample that is no object stays text", {{input, inputConfig("json", "jsonInput", "42")}}, {},
         Payload({{"text", PV::string("42")}, {"contentType", json}, {"data", PV::string("42")}})},
        {"json without argument or sample", {{input, inputConfig("json")}}, {}, Payload({{"contentType", json}})},
        {"another trigger with a payload object", {{"trigger.file_changed", {}}}, {{"payload", object}, {"x", 1}},
         Payload(objectValue.jsonData())},
        {"another trigger with a payload list", {{"trigger.file_changed", {}}}, {{"payload", JsonValue::Array{1, "a"}}},
         Payload({{"payload", PV::array({PV::number(1), PV::string("a")})}})},
        {"no entry node passes every argument", {}, {{"n", 2}, {"b", false}, {"z", nullptr}, {"s", "t"}},
         Payload({{"n", PV::number(2)}, {"b", PV::boolean(false)}, {"z", PV::null()}, {"s", PV::string("t")}})},
        {"no arguments, no entry node", {}, {}, Payload()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(WAT::payload(c.arguments, flowWith(QStringLiteral("F"), c.nodes)), c.expected);
    }
}

TEST(WorkflowAgentToolValues, PayloadValueReadsEveryKind)
{
    EXPECT_EQ(WAT::payloadValue(AnyCodable(AnyCodable::Map{{"a", AnyCodable(qint64(7))}, {"b", AnyCodable("x")}})),
              obj({{"a", PV::number(7)}, {"b", PV::string("x")}}));
    EXPECT_EQ(WAT::payloadValue(AnyCodable::fromVariant(QDate(2024, 5, 1))), PV::string(QStringLiteral("2024-05-01")));
    EXPECT_EQ(WAT::payloadValue(PV::file("/f")), PV::file("/f"));
    EXPECT_EQ(WAT::payloadValue(JsonValue(JsonValue::Array{})), PV::array({}));
    EXPECT_EQ(WAT::arguments(JsonValue::Object{{"a", 1}, {"a", 2}, {"b", nullptr}}),
              (WAT::Arguments{{"a", JsonValue(1)}, {"b", JsonValue()}}));
    EXPECT_TRUE(WAT::arguments(JsonValue("not an object")).isEmpty());
}

} // namespace
