#include "catalog/nodetyperegistry.h"
#include "model/uuidtext.h"
#include "model/variablecatalog.h"
#include "model/workflow.h"
#include "platform/wallclock.h"

#include <gtest/gtest.h>

namespace {

NodeTypeDefinition type(const char* id, QStringList keys)
{
    NodeTypeDefinition d;
    d.id = QString::fromLatin1(id);
    d.name = d.id;
    for (const QString& key : keys)
        d.outputVariables.append({key, d.id + QLatin1Char(':') + key});
    return d;
}

QStringList keys(const QList<PayloadVariable>& variables)
{
    QStringList list;
    for (const auto& v : variables)
        list << v.key;
    return list;
}

class VariableCatalogTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        for (const auto& d : {type("test.a", {"x", "a1"}), type("test.b", {"x", "b1"}), type("test.c", {"c1"}),
                              type("transformer.math", {"ignored"}), type("transformer.template", {}),
                              type("action.set_value", {}), type("transformer.map_keys", {}),
                              type("action.run_ferrowisp", {"ignored"}),
                              type("transformer.for_each", {"index", "item", "count"}),
                              type("trigger.system_event", {"event", "timestamp", "isDarkMode", "volumeName", "volumePath", "networkType"})}) {
            registry.registerDefinition(d);
        }
    }

    QList<PayloadVariable> catalog(const char* typeID, const AnyCodable::Map& config)
    {
        const WorkflowNodeData node{QUuid::createUuid(), QString::fromLatin1(typeID), {}, config, {}, false};
        return VariableCatalog::variableCatalog(node, *registry.definition(node.typeID));
    }

    WorkflowNodePtr add(const char* typeID) { return flow.addNode(QString::fromLatin1(typeID), {}); }
    void connect(const WorkflowNodePtr& from, const WorkflowNodePtr& to)
    {
        ASSERT_TRUE(flow.addConnection(from->id(), QStringLiteral("outlet_out"), to->id(), QStringLiteral("inlet_in")));
    }

    NodeTypeRegistry registry;
    Workflow flow{QUuid::createUuid(), QStringLiteral("Flow"), registry, SystemClock::shared()};
};

AnyCodable invocations(const QList<std::pair<const char*, const char*>>& calls)
{
    AnyCodable::List list;
    for (const auto& [ns, cached] : calls) {
        AnyCodable::Map map{{QStringLiteral("workflowID"), uuidText(QUuid::createUuid())},
                            {QStringLiteral("namespace"), QString::fromLatin1(ns)}};
        if (cached)
            map.insert(QStringLiteral("cachedName"), QString::fromLatin1(cached));
        list.append(map);
    }
    return AnyCodable::Map{{QStringLiteral("invocations"), list}};
}

} // namespace

TEST_F(VariableCatalogTest, OneNodesVariables)
{
    const AnyCodable::Map customArgs{{QStringLiteral("zeta"), 1}, {QStringLiteral("alpha"), 2}, {QString(), 3}};
    struct Case {
        const char* label;
        const char* typeID;
        AnyCodable::Map config;
        QList<PayloadVariable> expected;
    };
    const Case cases[] = {
        {"math default", "transformer.math", {}, {{"result", "Math result"}}},
        {"math key not text", "transformer.math", {{"outputKey", 5}}, {{"result", "Math result"}}},
        {"math empty key kept", "transformer.math", {{"outputKey", ""}}, {{"", "Math result"}}},
        {"template", "transformer.template", {{"outputKey", "body"}}, {{"body", "Rendered template text"}}},
        {"set value without key", "action.set_value", {{"key", ""}}, {}},
        {"set value", "action.set_value", {{"key", "total"}}, {{"total", "Set Value (string)"}}},
        {"set value typed", "action.set_value", {{"key", "n"}, {"type", "number"}}, {{"n", "Set Value (number)"}}},
        {"for each renames item in place", "transformer.for_each", {{"itemKey", "file"}},
         {{"index", "transformer.for_each:index"}, {"file", "Current item (this loop pass)"}, {"count", "transformer.for_each:count"}}},
        {"map keys", "transformer.map_keys",
         {{"mappings", AnyCodable::Map{{"k1", "b"}, {"k2", "a"}, {"k3", "a"}, {"k4", ""}, {"k5", 7}}}},
         {{"a", "Remapped key"}, {"b", "Remapped key"}}},
        {"map keys not a map", "transformer.map_keys", {{"mappings", "a=b"}}, {}},
        {"sub-flow with one call", "action.run_ferrowisp", {{"runSpec", invocations({{"resize", nullptr}})}},
         {{"result", "The subflow's result, handed through directly (on Done)"}}},
        {"sub-flow with two calls", "action.run_ferrowisp", {{"runSpec", invocations({{"resize", "Resize"}, {"upload", nullptr}})}},
         {{"resize.result", "\u201CResize\u201D result (on Done)"},
          {"resize.status", "\u201CResize\u201D status \u2014 completed / failed / cancelled (on Done)"},
          {"upload.result", "\u201Cupload\u201D result (on Done)"},
          {"upload.status", "\u201Cupload\u201D status \u2014 completed / failed / cancelled (on Done)"},
          {"ranFlows", "Every child flow that ran, with namespace + status (on Done)"}}},
        {"system event volume", "trigger.system_event", {{"event", "volume_mount"}},
         {{"event", "trigger.system_event:event"}, {"timestamp", "trigger.system_event:timestamp"},
          {"volumeName", "trigger.system_event:volumeName"}, {"volumePath", "trigger.system_event:volumePath"}}},
        {"system event default wake, custom args", "trigger.system_event", {{"customArgs", customArgs}},
         {{"event", "trigger.system_event:event"}, {"timestamp", "trigger.system_event:timestamp"},
          {"alpha", "Custom argument"}, {"zeta", "Custom argument"}}},
        {"any other type with custom args", "test.c", {{"customArgs", customArgs}},
         {{"c1", "test.c:c1"}, {"alpha", "Custom argument"}, {"zeta", "Custom argument"}}},
        {"math ignores custom args", "transformer.math", {{"customArgs", customArgs}}, {{"result", "Math result"}}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(catalog(c.typeID, c.config), c.expected) << c.label;
}

TEST_F(VariableCatalogTest, UpstreamWalk)
{
    // A -> B -> C: nearer first, the nearer node's entry for a shared key wins.
    const auto a = add("test.a"), b = add("test.b"), c = add("test.c");
    connect(a, b);
    connect(b, c);
    EXPECT_EQ(flow.availableVariables(c->id()),
              (QList<PayloadVariable>{{"x", "test.b:x"}, {"b1", "test.b:b1"}, {"a1", "test.a:a1"}}));
    EXPECT_TRUE(flow.availableVariables(a->id()).isEmpty());

    // A second path from A to C: A is still visited once.
    connect(a, c);
    const QStringList viaTwoPaths = keys(flow.availableVariables(c->id()));
    EXPECT_EQ(viaTwoPaths.size(), 3);
    EXPECT_EQ(QSet<QString>(viaTwoPaths.cbegin(), viaTwoPaths.cend()), (QSet<QString>{"x", "a1", "b1"}));

    // An unknown type contributes nothing itself, but the walk goes through it.
    const auto strange = add("vendor.unknown"), d = add("test.c");
    connect(c, strange);
    connect(strange, d);
    EXPECT_EQ(keys(flow.availableVariables(d->id())).first(), QStringLiteral("c1"));
    EXPECT_EQ(keys(flow.availableVariables(d->id())).size(), 4);

    // A node whose only upstream node is unknown is offered nothing.
    const auto lone = add("vendor.unknown"), e = add("test.c");
    connect(lone, e);
    EXPECT_TRUE(flow.availableVariables(e->id()).isEmpty());
}

TEST_F(VariableCatalogTest, WalkEndsOnCycles)
{
    const auto a = add("test.a"), b = add("test.b");
    WorkflowSnapshot snapshot = flow.snapshot();
    const QUuid one = QUuid::createUuid(), two = QUuid::createUuid();
    snapshot.connections.insert(one, Connection{one, a->id(), "outlet_out", b->id(), "inlet_in"});
    snapshot.connections.insert(two, Connection{two, b->id(), "outlet_out", a->id(), "inlet_in"});
    EXPECT_EQ(keys(VariableCatalog::availableVariables(snapshot, a->id(), registry)),
              (QStringList{"x", "b1", "a1"}));
}
