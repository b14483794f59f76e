#include "catalog/nodetyperegistry.h"
#include "model/docsserver.h"
#include "model/flowfolder.h"
#include "model/uuidtext.h"
#include "model/workflow.h"
#include "support/signalcounter.h"
#include "platform/wallclock.h"

#include <QRegularExpression>
#include <gtest/gtest.h>

#include <functional>

namespace {

const QDateTime past = QDateTime::fromSecsSinceEpoch(946'684'800, Qt::UTC);

NodeTypeDefinition definition(const QString& id, NodeCategory category, const QString& name,
                              QList<ConfigFieldSchema> schema = {})
{
    NodeTypeDefinition d;
    d.id = id;
    d.category = category;
    d.name = name;
    d.configSchema = schema;
    return d;
}

ConfigFieldSchema field(const QString& id, std::optional<AnyCodable> defaultValue)
{
    ConfigFieldSchema f;
    f.id = id;
    f.label = id;
    f.defaultValue = defaultValue;
    return f;
}

// A small catalogue of its own, so no test depends on the built-in one.
class WorkflowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        registry.registerDefinition(definition(QStringLiteral("trigger.webhook"), NodeCategory::Trigger, QStringLiteral("Webhook"),
                                               {field(QStringLiteral("path"), AnyCodable(QStringLiteral("hook"))),
                                                field(QStringLiteral("secret"), AnyCodable(QStringLiteral("from-schema"))),
                                                field(QStringLiteral("note"), std::nullopt),
                                                field(QStringLiteral("empty"), AnyCodable(QString())),
                                                field(QStringLiteral("path"), AnyCodable(QStringLiteral("later-wins")))}));
        registry.registerDefinition(definition(QStringLiteral("emitter.process"), NodeCategory::Emitter, QStringLiteral("Process")));
        registry.registerDefinition(definition(QStringLiteral("action.log"), NodeCategory::Action, QStringLiteral("Log")));
        registry.registerDefinition(definition(QStringLiteral("ai.prompt"), NodeCategory::Ai, QStringLiteral("AI Prompt")));
        registry.registerDefinition(definition(QStringLiteral("action.run_ferrowisp"), NodeCategory::Action, QStringLiteral("Run Ferrowisp")));
    }

    WorkflowNodePtr add(const char* typeID) { return flow.addNode(QString::fromLatin1(typeID), QPointF()); }

    NodeTypeRegistry registry;
    Workflow flow{QUuid::createUuid(), QStringLiteral("Flow"), registry, SystemClock::shared()};
};

AnyCodable runSpec(const QList<QUuid>& calls)
{
    AnyCodable::List invocations;
    for (const QUuid& id : calls)
        invocations.append(AnyCodable::Map{{QStringLiteral("workflowID"), uuidText(id)}});
    return AnyCodable::Map{{QStringLiteral("invocations"), invocations}};
}

} // namespace

TEST_F(WorkflowTest, FlowAnnouncesOnlyRealChanges)
{
    const QUuid folder = QUuid::createUuid();
    struct Case {
        const char* label;
        void (Workflow::*signal)();
        std::function<void(Workflow&)> assign;
        int announcements;
    };
    const Case cases[] = {
        {"same name", &Workflow::nameChanged, [](Workflow& f) { f.setName(QStringLiteral("Flow")); }, 0},
        {"new name", &Workflow::nameChanged, [](Workflow& f) { f.setName(QStringLiteral("Other")); }, 1},
        {"enabled twice", &Workflow::isEnabledChanged, [](Workflow& f) { f.setEnabled(true); f.setEnabled(true); }, 1},
        {"favourite off again", &Workflow::isFavoriteChanged, [](Workflow& f) { f.setFavorite(false); }, 0},
        {"folder absent again", &Workflow::folderIDChanged, [](Workflow& f) { f.setFolderID(std::nullopt); }, 0},
        {"folder set", &Workflow::folderIDChanged, [=](Workflow& f) { f.setFolderID(folder); f.setFolderID(folder); }, 1},
        {"result node", &Workflow::resultNodeIDChanged, [=](Workflow& f) { f.setResultNodeID(folder); }, 1},
        {"agent runs", &Workflow::allowAgentRunsChanged, [](Workflow& f) { f.setAllowAgentRuns(false); f.setAllowAgentRuns(true); }, 1},
        {"locked", &Workflow::isLockedChanged, [](Workflow& f) { f.setLocked(true); }, 1},
        {"new updatedAt", &Workflow::updatedAtChanged, [](Workflow& f) { f.setUpdatedAt(past); f.setUpdatedAt(past); }, 1},
        {"same connections", &Workflow::connectionsChanged, [](Workflow& f) { f.setConnections({}); }, 0},
        {"same nodes still announce", &Workflow::nodesChanged, [](Workflow& f) { f.setNodes(f.nodes()); }, 1},
    };
    for (const Case& c : cases) {
        Workflow subject(QUuid::createUuid(), QStringLiteral("Flow"));
        SignalCounter counter(&subject, c.signal);
        c.assign(subject);
        EXPECT_EQ(counter.count(), c.announcements) << c.label;
    }
}

// A name is one line wherever it comes from: typed, imported, stored or
// built flows all pass through the constructor or setName. Raw line breaks
// and tabs used to reach the window title and the inspector.
TEST_F(WorkflowTest, ANameIsOneLine)
{
    struct Case { const char* in; const char* out; };
    const Case cases[] = {
        {"Plain name", "Plain name"},
        {"Two\nlines", "Two lines"},
        {"Windows\r\nbreak", "Windows  break"},
        {"\ttabbed\t", " tabbed "},
        {"bell\x07 and delete\x7f", "bell  and delete "},
        {"next\u0085line \u2028separated\u2029paragraph", "next line  separated paragraph"},
        {"caf\u00e9 \u2014 \U0001F600", "caf\u00e9 \u2014 \U0001F600"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.in);
        const QString in = QString::fromUtf8(c.in);
        const QString out = QString::fromUtf8(c.out);
        Workflow renamed(QUuid::createUuid(), QStringLiteral("Flow"), registry, SystemClock::shared());
        renamed.setName(in);
        EXPECT_EQ(renamed.name(), out);
        EXPECT_EQ(Workflow(QUuid::createUuid(), in, registry, SystemClock::shared()).name(), out);
        WorkflowSnapshot stored = flow.snapshot();
        stored.name = in;
        EXPECT_EQ(Workflow::fromSnapshot(stored, registry, SystemClock::shared())->name(), out);
    }
    SignalCounter counter(&flow, &Workflow::nameChanged);
    flow.setName(QStringLiteral("Flow\n"));
    flow.setName(QStringLiteral("Flow "));
    EXPECT_EQ(counter.count(), 1) << "the same one-line name again is no change";
}

// Flow, node and folder names share one rule: a name of nothing but control
// characters (a pasted tab, stray control codes) would show blank everywhere,
// so a rename to one keeps the name there was, unannounced; and made with one,
// the name is empty (a node then shows its type's name).
TEST_F(WorkflowTest, ANameOfOnlyControlCharactersKeepsTheNameThereWas)
{
    Workflow renamedFlow(QUuid::createUuid(), QStringLiteral("Flow"), registry, SystemClock::shared());
    WorkflowNode node(QUuid::createUuid(), QStringLiteral("test.action"), QPointF(), {});
    FlowFolder folder(QUuid::createUuid(), QStringLiteral("Folder"), FlowFolder::defaultColorHex, 0, past, past);
    struct Kind {
        const char* what;
        std::function<void(const QString&)> rename;
        std::function<QString()> name;
        SignalCounter announced;
    };
    Kind kinds[] = {
        {"flow", [&](const QString& n) { renamedFlow.setName(n); }, [&] { return renamedFlow.name(); },
         SignalCounter(&renamedFlow, &Workflow::nameChanged)},
        {"node", [&](const QString& n) { node.setCustomName(n); }, [&] { return node.customName().value_or("<none>"); },
         SignalCounter(&node, &WorkflowNode::customNameChanged)},
        {"folder", [&](const QString& n) { folder.setName(n); }, [&] { return folder.name(); },
         SignalCounter(&folder, &FlowFolder::nameChanged)},
    };
    for (Kind& kind : kinds) {
        SCOPED_TRACE(kind.what);
        kind.rename(QStringLiteral("Inbox"));
        const int announcements = kind.announced.count();
        for (const char* blank : {"\t", "\x01\x02", "\r\n", " \t ", "\x7f", "\u2028\u2029"}) {
            kind.rename(QString::fromUtf8(blank));
            EXPECT_EQ(kind.name(), "Inbox") << blank;
        }
        EXPECT_EQ(kind.announced.count(), announcements);
        kind.rename(QStringLiteral("Two\nlines"));
        EXPECT_EQ(kind.name(), "Two lines") << "one line, also for node and folder names";
    }

    const QString blank = QStringLiteral("\t\x01");
    EXPECT_EQ(Workflow(QUuid::createUuid(), blank, registry, SystemClock::shared()).name(), "");
    EXPECT_EQ(WorkflowNode(QUuid::createUuid(), QStringLiteral("test.action"), QPointF(), {}, blank).customName(),
              std::nullopt);
    EXPECT_EQ(FlowFolder(QUuid::createUuid(), blank, FlowFolder::defaultColorHex, 0, past, past).name(), "");
}

TEST_F(WorkflowTest, NodeAnnouncesOnlyRealChanges)
{
    struct Case {
        const char* label;
        void (WorkflowNode::*signal)();
        std::function<void(WorkflowNode&)> assign;
        int announcements;
    };
    const Case cases[] = {
        {"same position", &WorkflowNode::positionChanged, [](WorkflowNode& n) { n.setPosition(QPointF(10, 20)); }, 0},
        {"only y moves", &WorkflowNode::positionChanged, [](WorkflowNode& n) { n.setPosition(QPointF(10, 20.000001)); }, 1},
        {"same scalar config", &WorkflowNode::configChanged,
         [](WorkflowNode& n) { n.setConfig({{QStringLiteral("k"), 1}}); }, 0},
        {"config with a list always differs", &WorkflowNode::configChanged,
         [](WorkflowNode& n) { auto c = n.config(); c.insert(QStringLiteral("l"), AnyCodable::List{}); n.setConfig(c); n.setConfig(c); }, 2},
        {"config entry in place", &WorkflowNode::configChanged, [](WorkflowNode& n) { n.setConfigValue(QStringLiteral("k"), 1); }, 1},
        {"custom name absent again", &WorkflowNode::customNameChanged, [](WorkflowNode& n) { n.setCustomName(std::nullopt); }, 0},
        {"custom name empty", &WorkflowNode::customNameChanged, [](WorkflowNode& n) { n.setCustomName(QString()); }, 1},
        {"disabled twice", &WorkflowNode::isDisabledChanged, [](WorkflowNode& n) { n.setDisabled(true); n.setDisabled(true); }, 1},
        {"same status twice", &WorkflowNode::executionStatusChanged,
         [](WorkflowNode& n) { n.setExecutionStatus(NodeExecutionStatus::running()); n.setExecutionStatus(NodeExecutionStatus::running()); }, 2},
        {"annotation", &WorkflowNode::executionAnnotationChanged,
         [](WorkflowNode& n) { n.setExecutionAnnotation(QStringLiteral("3 files")); n.setExecutionAnnotation(QStringLiteral("3 files")); }, 1},
    };
    for (const Case& c : cases) {
        WorkflowNode node(QUuid::createUuid(), QStringLiteral("action.log"), QPointF(10, 20), {{QStringLiteral("k"), 1}});
        SignalCounter counter(&node, c.signal);
        c.assign(node);
        EXPECT_EQ(counter.count(), c.announcements) << c.label;
    }
}

TEST_F(WorkflowTest, AddNodeTakesSchemaDefaultsAndAFreshWebhookSecret)
{
    flow.setUpdatedAt(past);
    SignalCounter nodesChanged(&flow, &Workflow::nodesChanged);
    const auto hook = add("trigger.webhook");
    EXPECT_EQ(nodesChanged.count(), 1);
    EXPECT_GT(flow.updatedAt(), past);
    EXPECT_EQ(flow.node(hook->id()), hook);

    const AnyCodable::Map& config = hook->config();
    EXPECT_EQ(config.value(QStringLiteral("path")), AnyCodable(QStringLiteral("later-wins")));
    EXPECT_EQ(config.value(QStringLiteral("empty")), AnyCodable(QString()));
    EXPECT_FALSE(config.contains(QStringLiteral("note")));
    const QString secret = config.value(QStringLiteral("secret")).stringValue().value_or(QString());
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^wh_[0-9a-f]{24}$")).match(secret).hasMatch()) << secret.toStdString();
    EXPECT_NE(add("trigger.webhook")->config().value(QStringLiteral("secret")), AnyCodable(secret));

    const auto unknown = add("vendor.future_thing");
    EXPECT_TRUE(unknown->config().isEmpty());
    EXPECT_EQ(flow.nodes().size(), 3);
}

TEST_F(WorkflowTest, ConnectionChecks)
{
    const auto a = add("action.log"), b = add("action.log"), c = add("action.log");
    ASSERT_TRUE(flow.addConnection(a->id(), QStringLiteral("outlet_out"), b->id(), QStringLiteral("inlet_in")));
    ASSERT_TRUE(flow.addConnection(b->id(), QStringLiteral("outlet_out"), c->id(), QStringLiteral("inlet_in")));
    flow.setUpdatedAt(past);

    struct Case { const char* label; QUuid from; QString sourcePort; QUuid to; bool accepted; };
    const Case cases[] = {
        {"unknown source", QUuid::createUuid(), QStringLiteral("outlet_out"), b->id(), false},
        {"unknown target", a->id(), QStringLiteral("outlet_out"), QUuid::createUuid(), false},
        {"to itself", a->id(), QStringLiteral("outlet_out"), a->id(), false},
        {"same four ends", a->id(), QStringLiteral("outlet_out"), b->id(), false},
        {"closes a cycle", c->id(), QStringLiteral("outlet_out"), a->id(), false},
        {"same nodes through another outlet", a->id(), QStringLiteral("outlet_other"), b->id(), true},
        {"a shortcut is no cycle", a->id(), QStringLiteral("outlet_out"), c->id(), true},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.label);
        const auto before = flow.connections();
        SignalCounter changed(&flow, &Workflow::connectionsChanged);
        const auto made = flow.addConnection(k.from, k.sourcePort, k.to, QStringLiteral("inlet_in"));
        ASSERT_EQ(made.has_value(), k.accepted);
        if (k.accepted) {
            EXPECT_EQ(flow.connections().value(made->id), *made);
            EXPECT_EQ(changed.count(), 1);
            EXPECT_GT(flow.updatedAt(), past);
            flow.setUpdatedAt(past);
        } else {
            EXPECT_EQ(flow.connections(), before);
            EXPECT_EQ(changed.count(), 0);
            EXPECT_EQ(flow.updatedAt(), past);
        }
    }
}

TEST_F(WorkflowTest, RemovingNodesTakesTheirConnections)
{
    const auto a = add("action.log"), b = add("action.log"), c = add("action.log"), d = add("action.log");
    flow.addConnection(a->id(), QStringLiteral("outlet_out"), b->id(), QStringLiteral("inlet_in"));
    flow.addConnection(b->id(), QStringLiteral("outlet_out"), c->id(), QStringLiteral("inlet_in"));
    flow.addConnection(b->id(), QStringLiteral("outlet_out"), d->id(), QStringLiteral("inlet_in"));
    const auto keep = flow.addConnection(a->id(), QStringLiteral("outlet_out"), c->id(), QStringLiteral("inlet_in"));
    flow.setResultNodeID(b->id());

    SignalCounter nodesChanged(&flow, &Workflow::nodesChanged);
    SignalCounter connectionsChanged(&flow, &Workflow::connectionsChanged);
    flow.removeNode(b->id());
    EXPECT_FALSE(flow.nodes().contains(b->id()));
    EXPECT_EQ(flow.connections().keys(), QList<QUuid>{keep->id});
    EXPECT_EQ(nodesChanged.take(), 1);
    EXPECT_EQ(connectionsChanged.take(), 1);
    EXPECT_EQ(flow.resultNodeID(), b->id());   // left for the caller to clear

    // An id that is not there: the node map still announces, connections not.
    flow.setUpdatedAt(past);
    flow.removeNode(QUuid::createUuid());
    EXPECT_EQ(nodesChanged.take(), 1);
    EXPECT_EQ(connectionsChanged.take(), 0);
    EXPECT_GT(flow.updatedAt(), past);

    flow.setUpdatedAt(past);
    flow.removeConnection(QUuid::createUuid());
    EXPECT_EQ(connectionsChanged.take(), 1);
    EXPECT_GT(flow.updatedAt(), past);
}

TEST_F(WorkflowTest, RegistryQueries)
{
    const auto trigger = add("trigger.webhook");
    const auto emitter = add("emitter.process");
    add("action.log");
    const auto strange1 = add("vendor.zeta");
    const auto strange2 = add("vendor.alpha");
    add("vendor.zeta");
    flow.addConnection(trigger->id(), QStringLiteral("outlet_out"), strange1->id(), QStringLiteral("inlet_in"));

    QSet<QUuid> entries;
    for (const auto& node : flow.entryNodes())
        entries.insert(node->id());
    EXPECT_EQ(entries, (QSet<QUuid>{trigger->id(), emitter->id()}));
    EXPECT_FALSE(flow.usesAI());
    EXPECT_EQ(flow.unknownTypeIDs(), (QStringList{QStringLiteral("vendor.alpha"), QStringLiteral("vendor.zeta")}));
    EXPECT_EQ(flow.unknownTypeNodes().size(), 3);

    flow.setUpdatedAt(past);
    EXPECT_EQ(flow.removeUnknownTypeNodes(), 3);
    EXPECT_GT(flow.updatedAt(), past);
    EXPECT_FALSE(flow.nodes().contains(strange2->id()));
    EXPECT_TRUE(flow.connections().isEmpty());
    flow.setUpdatedAt(past);
    EXPECT_EQ(flow.removeUnknownTypeNodes(), 0);
    EXPECT_EQ(flow.updatedAt(), past);

    add("ai.prompt");
    EXPECT_TRUE(flow.usesAI());
}

TEST_F(WorkflowTest, CalledAndCallingFlows)
{
    const QUuid x = QUuid::createUuid(), y = QUuid::createUuid();
    add("action.run_ferrowisp")->setConfigValue(QStringLiteral("runSpec"), runSpec({x, y}));
    add("action.run_ferrowisp")->setConfigValue(QStringLiteral("runSpec"), runSpec({y}));
    add("action.run_ferrowisp")->setConfigValue(QStringLiteral("runSpec"), QStringLiteral("not a map"));
    add("action.run_ferrowisp");
    const QList<QUuid> called = flow.referencedFlowIDs();
    EXPECT_EQ(QSet<QUuid>(called.cbegin(), called.cend()), (QSet<QUuid>{x, y}));
    EXPECT_EQ(called.size(), 2);

    Workflow other(QUuid::createUuid(), QStringLiteral("Other"), registry, SystemClock::shared());
    other.addNode(QStringLiteral("action.run_ferrowisp"), {})->setConfigValue(QStringLiteral("runSpec"), runSpec({x}));
    Workflow selfCaller(x, QStringLiteral("Self"), registry, SystemClock::shared());
    selfCaller.addNode(QStringLiteral("action.run_ferrowisp"), {})->setConfigValue(QStringLiteral("runSpec"), runSpec({x}));
    QList<QUuid> expected{flow.id(), other.id(), x};
    std::sort(expected.begin(), expected.end(), [](const QUuid& a, const QUuid& b) { return uuidText(a) < uuidText(b); });
    EXPECT_EQ(Workflow::callingFlowIDs(x, {&flow, &other, &selfCaller}), expected);
    EXPECT_EQ(Workflow::callingFlowIDs(y, {&other, &selfCaller}), QList<QUuid>{});
}

TEST_F(WorkflowTest, OrderAndLayersOfTheLiveFlow)
{
    const auto a = add("action.log"), b = add("action.log"), c = add("action.log");
    flow.addConnection(a->id(), QStringLiteral("outlet_out"), c->id(), QStringLiteral("inlet_in"));
    flow.addConnection(b->id(), QStringLiteral("outlet_out"), c->id(), QStringLiteral("inlet_in"));
    const auto layers = flow.layers();
    ASSERT_TRUE(layers.has_value());
    ASSERT_EQ(layers->size(), 2);
    EXPECT_EQ(layers->at(0).size(), 2);
    EXPECT_EQ(layers->at(1), QList<WorkflowNodePtr>{c});
    EXPECT_EQ(flow.topologicalOrder()->last(), c);
    EXPECT_EQ(flow.downstreamNodeIDs(a->id()), QSet<QUuid>{c->id()});
    EXPECT_EQ(flow.snapshot().layers()->at(1), QList<QUuid>{c->id()});
}

TEST_F(WorkflowTest, NamesAndHelpPages)
{
    WorkflowNode named(QUuid::createUuid(), QStringLiteral("action.log"), {}, {}, QString());
    WorkflowNode typed(QUuid::createUuid(), QStringLiteral("action.log"), {}, {});
    WorkflowNode unknown(QUuid::createUuid(), QStringLiteral("vendor.thing"), {}, {});
    EXPECT_EQ(named.displayName(registry), QString());
    EXPECT_EQ(typed.displayName(registry), QStringLiteral("Log"));
    EXPECT_EQ(unknown.displayName(registry), QStringLiteral("vendor.thing"));

    const QUrl base(QStringLiteral("http://127.0.0.1:52830"));
    struct Case { const char* typeID; const char* page; };
    const Case cases[] = {
        {"trigger.file_changed", "http://127.0.0.1:52830/nodes/triggers/file-changed.html"},
        {"utility.log_viewer", "http://127.0.0.1:52830/nodes/utilities/log-viewer.html"},
        {"ai.agent", "http://127.0.0.1:52830/nodes/ai/agent.html"},
        {"control.while", "http://127.0.0.1:52830/nodes/controls/while.html"},
        {"plain", nullptr},
        {"a.b.c", nullptr},
    };
    for (const Case& c : cases) {
        const auto url = nodeDocsURL(QString::fromLatin1(c.typeID), base);
        EXPECT_EQ(url.has_value(), c.page != nullptr) << c.typeID;
        if (url && c.page)
            EXPECT_EQ(url->toString(), QString::fromLatin1(c.page));
    }
    DocsServer docs;
    docs.setPort(52830);
    EXPECT_EQ(WorkflowNode(QUuid::createUuid(), QStringLiteral("ai.agent"), {}, {}).docsURL(docs),
              QUrl(QStringLiteral("http://127.0.0.1:52830/nodes/ai/agent.html")));
}

TEST_F(WorkflowTest, SnapshotRoundTrip)
{
    const auto a = add("trigger.webhook"), b = add("action.log");
    b->setCustomName(QStringLiteral("Write it down"));
    b->setDisabled(true);
    b->setExecutionStatus(NodeExecutionStatus::failed(QStringLiteral("boom")));
    flow.addConnection(a->id(), QStringLiteral("outlet_out"), b->id(), QStringLiteral("inlet_in"));
    flow.setFolderID(QUuid::createUuid());
    flow.setFavorite(true);

    const WorkflowSnapshot snapshot = flow.snapshot();
    const auto copy = Workflow::fromSnapshot(snapshot);
    EXPECT_EQ(copy->snapshot(), snapshot);
    EXPECT_NE(copy->node(b->id()), b);   // fresh objects
    EXPECT_EQ(copy->node(b->id())->executionStatus().kind(), NodeExecutionStatus::Kind::idle);

    // Later edits of the live flow leave a taken snapshot alone.
    b->setConfigValue(QStringLiteral("level"), QStringLiteral("info"));
    flow.removeNode(a->id());
    EXPECT_EQ(snapshot.nodes.size(), 2);
    EXPECT_FALSE(snapshot.nodes.value(b->id()).config.contains(QStringLiteral("level")));
}
