// Flow files: the exact text written for a flow, reading single flows and
// bundles back as new flows, malformed files, and the risky-node warning.

#include "store/workflowexporter.h"

#include "catalog/builtinnodetypes.h"
#include "catalog/nodetyperegistry.h"
#include "model/uuidtext.h"
#include "platform/wallclock.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <QFile>
#include <QSet>
#include <QTemporaryDir>

namespace {

QUuid id(const char* text)
{
    return uuidFromText(QString::fromLatin1(text));
}

class WorkflowExporterTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        registerBuiltInNodeTypes(m_registry);
        NodeTypeDefinition wipe;
        wipe.id = QStringLiteral("action.wipe_disk");
        wipe.name = QStringLiteral("Wipe Disk");
        wipe.isDestructive = true;
        m_registry.registerDefinition(wipe);
    }

    // A webhook (whose secret must stay home) feeding a disabled, renamed
    // script node; a connection to a node that is gone is left out.
    WorkflowSnapshot smallFlow() const
    {
        WorkflowSnapshot flow;
        flow.id = id("11111111-1111-1111-1111-111111111111");
        flow.name = QStringLiteral("Deploy / notify");
        flow.isEnabled = true;
        flow.isFavorite = true;
        const QUuid webhook = id("BBBBBBBB-0000-0000-0000-000000000000");
        const QUuid script = id("aaaaaaaa-0000-0000-0000-000000000000");
        flow.nodes.insert(webhook, WorkflowNodeData{webhook, QStringLiteral("trigger.webhook"), QPointF(10, 20.5),
                                                    {{QStringLiteral("path"), AnyCodable("/hook")},
                                                     {QStringLiteral("secret"), AnyCodable("wh_0123456789abcdef01234567")},
                                                     {QStringLiteral("port"), AnyCodable(8080)}},
                                                    std::nullopt, false});
        flow.nodes.insert(script, WorkflowNodeData{script, QStringLiteral("action.script"), QPointF(-3, 4),
                                                   {{QStringLiteral("script"), AnyCodable("echo hi")},
                                                    {QStringLiteral("Zeta"), AnyCodable(true)},
                                                    {QStringLiteral("alpha"), AnyCodable(1.5)}},
                                                   QStringLiteral("Say hi"), true});
        const Connection kept{id("C0000000-0000-0000-0000-000000000000"), webhook, QStringLiteral("outlet_request"),
                              script, QStringLiteral("inlet_input")};
        const Connection dangling{id("C1000000-0000-0000-0000-000000000000"), webhook, QStringLiteral("outlet_request"),
                                  id("DDDDDDDD-0000-0000-0000-000000000000"), QStringLiteral("inlet_input")};
        flow.connections.insert(kept.id, kept);
        flow.connections.insert(dangling.id, dangling);
        return flow;
    }

    NodeTypeRegistry m_registry;
    WorkflowExporter m_exporter { m_registry };
};

TEST_F(WorkflowExporterTest, WritesTheDocumentWithLocalNumbersSortedKeysAndNoSecrets)
{
    const auto data = m_exporter.exportData(smallFlow());
    ASSERT_TRUE(data.has_value());
    const char* golden = R"({
  "connections" : [
    {
      "sourceLocalID" : 1,
      "sourcePortID" : "outlet_request",
      "targetLocalID" : 0,
      "targetPortID" : "inlet_input"
    }
  ],
  "name" : "Deploy / notify",
  "nodes" : [
    {
      "config" : {
        "alpha" : 1.5,
        "script" : "echo hi",
        "Zeta" : true
      },
      "customName" : "Say hi",
      "isDisabled" : true,
      "localID" : 0,
      "typeID" : "action.script",
      "x" : -3,
      "y" : 4
    },
    {
      "config" : {
        "path" : "/hook",
        "port" : 8080
      },
      "isDisabled" : false,
      "localID" : 1,
      "typeID" : "trigger.webhook",
      "x" : 10,
      "y" : 20.5
    }
  ],
  "version" : 1
})";
    EXPECT_EQ(data->toStdString(), golden);
    EXPECT_FALSE(data->contains("wh_")) << "secrets never leave in a file";
    EXPECT_FALSE(data->contains("1111")) << "no flow, node or connection ids";
}

TEST_F(WorkflowExporterTest, LeavesSecretFieldsOfAnyTypeOut)
{
    WorkflowSnapshot flow;
    const QUuid request = QUuid::createUuid();
    flow.nodes.insert(request, WorkflowNodeData{request, QStringLiteral("action.api_request"), {},
                                                {{QStringLiteral("url"), AnyCodable("https://example.org")},
                                                 {QStringLiteral("authBearerToken"), AnyCodable("tok-123")},
                                                 {QStringLiteral("authPassword"), AnyCodable("pw")}},
                                                std::nullopt, false});
    const auto document = m_exporter.exportFormat(flow);
    ASSERT_EQ(document.nodes.size(), 1);
    EXPECT_EQ(document.nodes[0].config.keys(), QStringList{QStringLiteral("url")});
}

TEST_F(WorkflowExporterTest, EmptyFlowWritesEmptyListsAndNonFiniteCoordinatesFail)
{
    WorkflowSnapshot empty = smallFlow();
    empty.nodes.clear();  // connections left behind name nodes that are gone
    const auto data = m_exporter.exportData(empty);
    ASSERT_TRUE(data.has_value());
    EXPECT_TRUE(data->contains("\"connections\" : []"));
    EXPECT_TRUE(data->contains("\"nodes\" : []"));

    WorkflowSnapshot broken = smallFlow();
    broken.nodes.first().position = QPointF(qQNaN(), 0);
    EXPECT_FALSE(m_exporter.exportData(broken).has_value());
}

TEST_F(WorkflowExporterTest, RoundTripMakesANewUnflaggedFlowWithTheSameGraphAndAFreshWebhookSecret)
{
    const WorkflowSnapshot original = smallFlow();
    const QByteArray data = m_exporter.exportData(original).value();
    auto first = m_exporter.importFlows(data);
    auto second = m_exporter.importFlows(data);
    ASSERT_TRUE(first.has_value() && second.has_value());
    ASSERT_EQ(first->size(), 1u);
    const WorkflowSnapshot copy = first->front()->snapshot();

    EXPECT_NE(copy.id, original.id);
    EXPECT_EQ(copy.name, original.name);
    EXPECT_FALSE(copy.isEnabled);
    EXPECT_FALSE(copy.isFavorite);
    EXPECT_FALSE(copy.folderID.has_value());
    ASSERT_EQ(copy.nodes.size(), 2);
    ASSERT_EQ(copy.connections.size(), 1);

    const WorkflowNodeData* webhook = nullptr;
    const WorkflowNodeData* script = nullptr;
    for (const WorkflowNodeData& node : copy.nodes)
        (node.typeID == QLatin1String("trigger.webhook") ? webhook : script) = &node;
    ASSERT_TRUE(webhook && script);
    EXPECT_EQ(script->position, QPointF(-3, 4));
    EXPECT_EQ(script->customName, QStringLiteral("Say hi"));
    EXPECT_TRUE(script->isDisabled);
    EXPECT_EQ(script->config.keys(), (QStringList{"Zeta", "alpha", "script"}));
    EXPECT_FALSE(webhook->customName.has_value());
    EXPECT_EQ(webhook->config.value("path").stringValue(), QStringLiteral("/hook"));
    EXPECT_EQ(webhook->config.value("port").intValue(), 8080);
    const QString secret = webhook->config.value("secret").stringValue().value_or(QString());
    EXPECT_TRUE(secret.startsWith("wh_") && secret.size() == 27) << secret.toStdString();
    EXPECT_NE(secret, QStringLiteral("wh_0123456789abcdef01234567"));

    const Connection connection = copy.connections.first();
    EXPECT_EQ(connection.sourceNodeID, webhook->id);
    EXPECT_EQ(connection.targetNodeID, script->id);
    EXPECT_EQ(connection.sourcePortID, QStringLiteral("outlet_request"));
    EXPECT_EQ(connection.targetPortID, QStringLiteral("inlet_input"));

    // A second import shares no id with the first.
    const WorkflowSnapshot again = second->front()->snapshot();
    EXPECT_NE(again.id, copy.id);
    for (const QUuid& nodeID : again.nodes.keys())
        EXPECT_FALSE(copy.nodes.contains(nodeID));
    EXPECT_NE(again.connections.firstKey(), copy.connections.firstKey());
}

TEST_F(WorkflowExporterTest, ReadsBundlesAndSingleFlowsByTheirKind)
{
    const char* flowA = R"({"version":1,"name":"A","nodes":[],"connections":[]})";
    struct Case {
        const char* label;
        QByteArray document;
        QStringList names;  // the flows made, in order
    };
    const Case cases[] = {
        {"bundle of two", QByteArray(R"({"version":1,"kind":"ferrowisps.bundle","flows":[)") + flowA
                              + R"(,{"version":9,"name":"B","nodes":[],"connections":[],"extra":1}]})",
         {"A", "B"}},
        {"empty bundle", R"({"version":1,"kind":"ferrowisps.bundle","flows":[]})", {}},
        {"no kind", flowA, {"A"}},
        {"null kind", R"({"kind":null,"version":1,"name":"A","nodes":[],"connections":[]})", {"A"}},
        {"other kind is one flow",
         R"({"kind":"ferrowisps.bundle ","version":1,"name":"A","nodes":[],"connections":[],"flows":[]})", {"A"}},
        {"integral double version", R"({"version":1.0,"name":"A","nodes":[],"connections":[]})", {"A"}},
    };
    for (const Case& c : cases) {
        auto flows = m_exporter.importFlows(c.document);
        ASSERT_TRUE(flows.has_value()) << c.label << ": " << flows.error().description.toStdString();
        QStringList names;
        for (const auto& flow : *flows)
            names.append(flow->name());
        EXPECT_EQ(names, c.names) << c.label;
    }
}

TEST_F(WorkflowExporterTest, MalformedFilesFailWithAMessageNamingThePlace)
{
    struct Case {
        const char* label;
        QByteArray document;
        const char* messagePart;
    };
    const Case cases[] = {
        {"not JSON", "name: flow", "Not a readable JSON document"},
        {"truncated", R"({"version":1,"name":"A","nodes":[{"localID":0,"typeID":"utility.log","x":1,)",
         "Not a readable JSON document"},
        {"empty file", "", "Not a readable JSON document"},
        {"top level array", "[]", "not a JSON object"},
        {"kind not text", R"({"kind":3})", "kind: expected text"},
        {"flow without name", R"({"version":1,"nodes":[],"connections":[]})", "missing key \"name\""},
        {"bundle without version", R"({"kind":"ferrowisps.bundle","flows":[]})", "missing key \"version\""},
        {"bundle with a broken second flow",
         R"({"version":1,"kind":"ferrowisps.bundle","flows":[{"version":1,"name":"A","nodes":[],"connections":[]},)"
         R"({"version":1,"name":"B","nodes":[{"localID":"x","typeID":"t","x":0,"y":0,"config":{}}],"connections":[]}]})",
         "flows[1].nodes[0].localID: expected an integer"},
        {"fractional local id",
         R"({"version":1,"name":"A","nodes":[{"localID":1.5,"typeID":"t","x":0,"y":0,"config":{}}],"connections":[]})",
         "nodes[0].localID: expected an integer"},
        {"config not an object",
         R"({"version":1,"name":"A","nodes":[{"localID":1,"typeID":"t","x":0,"y":0,"config":[]}],"connections":[]})",
         "nodes[0].config: expected an object"},
        {"disabled not a boolean",
         R"({"version":1,"name":"A","nodes":[{"localID":1,"typeID":"t","x":0,"y":0,"config":{},"isDisabled":1}],"connections":[]})",
         "nodes[0].isDisabled: expected a boolean"},
        {"connection without a port",
         R"({"version":1,"name":"A","nodes":[],"connections":[{"sourceLocalID":0,"targetLocalID":1,"targetPortID":"i"}]})",
         "connections[0]: missing key \"sourcePortID\""},
    };
    for (const Case& c : cases) {
        auto flows = m_exporter.importFlows(c.document);
        ASSERT_FALSE(flows.has_value()) << c.label;
        EXPECT_TRUE(flows.error().description.contains(QLatin1String(c.messagePart)))
            << c.label << ": " << flows.error().description.toStdString();
    }
}

// A flow document of `nodes` log nodes, padded with blanks to `bytes` bytes.
QByteArray flowDocument(int nodes, qsizetype bytes = 0)
{
    QByteArray document = R"({"version":1,"name":"Big","connections":[],"nodes":[)";
    for (int i = 0; i < nodes; ++i) {
        if (i > 0)
            document += ',';
        document += QByteArrayLiteral(R"({"localID":)") + QByteArray::number(i)
                    + R"(,"typeID":"utility.log","x":0,"y":0,"config":{}})";
    }
    document += "]}";
    if (document.size() < bytes)
        document += QByteArray(bytes - document.size(), ' ');
    return document;
}

// Files beyond the limits are refused with a message saying the limit, before
// the work they would cause: a huge file before it is read or parsed, a flow
// of too many nodes before any flow is made.
// A bundle of many small flows stays within the byte limit; the flows and
// the nodes of one file are bounded too.
TEST_F(WorkflowExporterTest, BundlesOverTheFlowOrNodeCountAreRefused)
{
    const auto bundle = [](int flows, int nodesEach) {
        QByteArray text = R"({"kind":"ferrowisps.bundle","version":1,"flows":[)";
        QByteArray nodes;
        for (int n = 0; n < nodesEach; ++n) {
            nodes += (n ? "," : "")
                + QByteArray(R"({"localID":%1,"typeID":"utility.log","x":0,"y":0,"config":{}})").replace("%1", QByteArray::number(n));
        }
        for (int i = 0; i < flows; ++i)
            text += (i ? "," : "") + QByteArray(R"({"version":1,"name":"f","nodes":[)") + nodes + R"(],"connections":[]})";
        return text + "]}";
    };
    struct Case { const char* label; QByteArray data; const char* message; };
    const Case cases[] = {
        {"flows at the limit", bundle(1000, 0), nullptr},
        {"one flow over", bundle(1001, 0),
         "The file holds 1001 flows, more than can be imported at once; a file of up to 1000 flows can be imported."},
        {"nodes at the limit", bundle(10, 5000), nullptr},
        {"nodes over in all", bundle(11, 5000),
         "The file holds more than 50000 nodes in all, more than can be imported at once."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const auto result = m_exporter.importFlows(c.data);
        if (!c.message) {
            ASSERT_TRUE(result.has_value()) << result.error().description.toStdString();
        } else {
            ASSERT_FALSE(result.has_value());
            EXPECT_EQ(result.error().description, QString::fromUtf8(c.message));
        }
    }
}

TEST_F(WorkflowExporterTest, OversizedFilesAndFlowsAreRefusedWithTheirLimits)
{
    QTemporaryDir dir;
    const auto write = [&](const QString& name, const QByteArray& bytes) {
        const QString path = dir.filePath(name);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return path;
    };
    const QString pipe = dir.filePath("pipe.ferrowisp");
    ASSERT_EQ(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
    const QString endless = dir.filePath("endless.ferrowisp");
    ASSERT_TRUE(QFile::link("/dev/zero", endless));
    const QByteArray atLimit = flowDocument(2, WorkflowExporter::kMaxImportBytes);
    const QByteArray overLimit = flowDocument(2, WorkflowExporter::kMaxImportBytes + 1);

    struct Case {
        const char* label;
        std::expected<std::vector<std::unique_ptr<Workflow>>, JsonDecodeError> result;
        const char* message;   // none: imported
    };
    const Case cases[] = {
        {"file at the size limit", m_exporter.importFile(write("at.ferrowisp", atLimit)), nullptr},
        {"file over the size limit", m_exporter.importFile(write("over.ferrowisp", overLimit)),
         "The flow file is too large to import (32.0 MB); flow files of up to 32.0 MB can be imported."},
        {"bytes over the size limit", m_exporter.importFlows(overLimit),
         "The flow file is too large to import (32.0 MB); flow files of up to 32.0 MB can be imported."},
        {"flow over the node limit", m_exporter.importFlows(flowDocument(10001)),
         "The flow \"Big\" has 10001 nodes, more than can be imported; flows of up to 10000 nodes can be imported."},
        {"missing file", m_exporter.importFile(dir.filePath("missing.ferrowisp")), "Cannot read"},
        // Neither waits for a writer nor reads without end.
        {"pipe", m_exporter.importFile(pipe), "Cannot read"},
        {"endless device", m_exporter.importFile(endless), "Cannot read"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        if (!c.message) {
            ASSERT_TRUE(c.result.has_value()) << c.result.error().description.toStdString();
            EXPECT_EQ(c.result->front()->nodes().size(), 2);
        } else {
            ASSERT_FALSE(c.result.has_value());
            EXPECT_TRUE(c.result.error().description.startsWith(QString::fromUtf8(c.message)))
                << c.result.error().description.toStdString();
        }
    }
}

TEST_F(WorkflowExporterTest, DuplicateLocalNumbersUnknownTypesAndDanglingConnections)
{
    const QByteArray document = R"({"version":1,"name":"Dupes","nodes":[
        {"localID":4,"typeID":"utility.log","x":0,"y":0,"config":{}},
        {"localID":4,"typeID":"vendor.unheard_of","x":5,"y":6,"config":{"k":[1,"two",null]},"isDisabled":false,"customName":null},
        {"localID":7,"typeID":"utility.log","x":0,"y":0,"config":{}}],
      "connections":[
        {"sourceLocalID":7,"sourcePortID":"outlet_out","targetLocalID":4,"targetPortID":"inlet_in"},
        {"sourceLocalID":7,"sourcePortID":"outlet_out","targetLocalID":99,"targetPortID":"inlet_in"}]})";
    auto flows = m_exporter.importFlows(document);
    ASSERT_TRUE(flows.has_value()) << flows.error().description.toStdString();
    const WorkflowSnapshot flow = flows->front()->snapshot();
    EXPECT_EQ(flow.nodes.size(), 3);
    ASSERT_EQ(flow.connections.size(), 1);
    const WorkflowNodeData* target = flow.node(flow.connections.first().targetNodeID);
    ASSERT_NE(target, nullptr);
    EXPECT_EQ(target->typeID, QStringLiteral("vendor.unheard_of"));  // the later node took number 4
    EXPECT_FALSE(target->isDisabled);
    EXPECT_FALSE(target->customName.has_value());
    EXPECT_EQ(target->config.value("k"), AnyCodable(AnyCodable::List{1, "two", nullptr}));
}

TEST_F(WorkflowExporterTest, RiskySummaryCountsRiskyTypesOnly)
{
    EXPECT_EQ(m_exporter.riskySummaryLines({}), std::nullopt);
    EXPECT_EQ(m_exporter.riskySummaryLines({{"vendor.gone", 2}}),
              QStringList{QStringLiteral("2 × vendor.gone")});

    const QByteArray document = R"({"version":1,"kind":"ferrowisps.bundle","flows":[
        {"version":1,"name":"A","connections":[],"nodes":[
            {"localID":0,"typeID":"action.wipe_disk","x":0,"y":0,"config":{}},
            {"localID":1,"typeID":"action.script","x":0,"y":0,"config":{}},
            {"localID":2,"typeID":"utility.log","x":0,"y":0,"config":{}}]},
        {"version":1,"name":"B","connections":[],"nodes":[
            {"localID":0,"typeID":"action.wipe_disk","x":0,"y":0,"config":{}},
            {"localID":1,"typeID":"action.wipe_disk","x":0,"y":0,"config":{}}]}]})";
    const auto flows = m_exporter.importFlows(document).value();
    EXPECT_EQ(m_exporter.outsideFileWarningLines(flows),
              (QStringList{QStringLiteral("1 × Run Script node"), QStringLiteral("3 × Wipe Disk node")}));

    std::vector<std::unique_ptr<Workflow>> harmless;
    harmless.push_back(std::make_unique<Workflow>(QUuid::createUuid(), QStringLiteral("Logs"), m_registry,
                                                  SystemClock::shared()));
    harmless.back()->addNode(QStringLiteral("utility.log"), {});
    EXPECT_EQ(m_exporter.outsideFileWarningLines(harmless), std::nullopt);
}

}  // namespace
