#include "model/connection.h"
#include "model/flowgraph.h"

#include <QJsonDocument>
#include <gtest/gtest.h>

namespace {

// Readable node names for small graphs: node "A" has the id ...0A, and so on.
QUuid node(char name) { return QUuid(0xA0000000u, 0, 0, 0, 0, 0, 0, 0, 0, 0, uchar(name)); }

// Connections in the order written: their ids grow, so the map keeps it.
FlowGraph::Connections edges(std::initializer_list<std::pair<char, char>> pairs)
{
    FlowGraph::Connections map;
    uint serial = 1;
    for (const auto& [from, to] : pairs) {
        const QUuid id(0xC0000000u + serial++, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0);
        map.insert(id, Connection{id, node(from), QStringLiteral("outlet_out"), node(to),
                                  QStringLiteral("inlet_in")});
    }
    return map;
}

QList<QUuid> nodes(const char* names)
{
    QList<QUuid> ids;
    for (const char* n = names; *n; ++n)
        ids.append(node(*n));
    return ids;
}

QString names(const QList<QUuid>& ids)
{
    QString text;
    for (const QUuid& id : ids)
        text += QChar(char(id.data4[7]));
    return text;
}

QString layerNames(const QList<QList<QUuid>>& layers)
{
    QStringList parts;
    for (const auto& layer : layers)
        parts << names(layer);
    return parts.join(QLatin1Char('|'));
}

} // namespace

TEST(FlowGraph, OrderAndLayers)
{
    struct Case {
        const char* label;
        const char* nodes;
        FlowGraph::Connections connections;
        std::optional<QString> order;    // none: no order
        QString layers;
    };
    const Case cases[] = {
        {"empty", "", {}, QString(), QString()},
        {"two unconnected keep node order", "AB", {}, QStringLiteral("AB"), QStringLiteral("AB")},
        {"chain", "BA", edges({{'A', 'B'}}), QStringLiteral("AB"), QStringLiteral("A|B")},
        {"A to B, A to C, B to C", "ABC", edges({{'A', 'B'}, {'A', 'C'}, {'B', 'C'}}), QStringLiteral("ABC"), QStringLiteral("A|B|C")},
        {"two into one", "ABC", edges({{'A', 'C'}, {'B', 'C'}}), QStringLiteral("ABC"), QStringLiteral("AB|C")},
        {"diamond with an unconnected node", "ABCDE", edges({{'A', 'B'}, {'A', 'C'}, {'B', 'D'}, {'C', 'D'}}),
         QStringLiteral("AEBCD"), QStringLiteral("AE|BC|D")},
        {"long and short path to one node", "ABCD", edges({{'A', 'B'}, {'B', 'C'}, {'A', 'C'}, {'C', 'D'}}),
         QStringLiteral("ABCD"), QStringLiteral("A|B|C|D")},
        {"cycle", "ABC", edges({{'A', 'B'}, {'B', 'C'}, {'C', 'B'}}), std::nullopt, QString()},
        {"self connection", "A", edges({{'A', 'A'}}), std::nullopt, QString()},
        {"connection from a missing node", "AB", edges({{'Z', 'B'}}), std::nullopt, QString()},
        {"connection into a missing node", "AB", edges({{'A', 'Z'}}), QStringLiteral("AB"), QStringLiteral("AB")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const auto order = FlowGraph::topologicalOrder(nodes(c.nodes), c.connections);
        const auto layers = FlowGraph::layers(nodes(c.nodes), c.connections);
        ASSERT_EQ(order.has_value(), c.order.has_value());
        ASSERT_EQ(layers.has_value(), c.order.has_value());
        if (!order)
            continue;
        EXPECT_EQ(names(*order), *c.order);
        EXPECT_EQ(layerNames(*layers), c.layers);
        EXPECT_GE(layers->size(), 1);
    }
}

TEST(FlowGraph, CyclesAndReach)
{
    const auto chain = edges({{'A', 'B'}, {'B', 'C'}});
    EXPECT_TRUE(FlowGraph::wouldCreateCycle(chain, node('C'), node('A')));
    EXPECT_FALSE(FlowGraph::wouldCreateCycle(chain, node('A'), node('C')));
    EXPECT_TRUE(FlowGraph::wouldCreateCycle(chain, node('A'), node('A')));
    EXPECT_FALSE(FlowGraph::wouldCreateCycle({}, node('A'), node('B')));

    EXPECT_EQ(FlowGraph::downstreamNodeIDs(chain, node('A')), (QSet<QUuid>{node('B'), node('C')}));
    EXPECT_TRUE(FlowGraph::downstreamNodeIDs(chain, node('C')).isEmpty());
    const auto loop = edges({{'A', 'B'}, {'B', 'A'}});
    EXPECT_EQ(FlowGraph::downstreamNodeIDs(loop, node('A')), (QSet<QUuid>{node('A'), node('B')}));
}

TEST(Connection, EqualityMatchingAndDecoding)
{
    const QUuid a = QUuid::createUuid(), b = QUuid::createUuid();
    const Connection first{QUuid::createUuid(), a, QStringLiteral("outlet_out"), b, QStringLiteral("inlet_in")};
    Connection second = first;
    second.id = QUuid::createUuid();
    EXPECT_NE(first, second);
    EXPECT_TRUE(first.matches(a, QStringLiteral("outlet_out"), b, QStringLiteral("inlet_in")));
    EXPECT_TRUE(second.matches(a, QStringLiteral("outlet_out"), b, QStringLiteral("inlet_in")));
    EXPECT_FALSE(first.matches(a, QStringLiteral("outlet_true"), b, QStringLiteral("inlet_in")));
    EXPECT_TRUE(first.startsAt(a) && first.endsAt(b) && !first.startsAt(b));

    const char* valid = R"({"targetPortID":"inlet_in","sourceNodeID":"6f9619ff-8b86-d011-b42d-00cf4fc964ff",
        "id":"3B241101-E2BB-4255-8CAF-4136C566A962","targetNodeID":"0F8FAD5B-D9CB-469F-A165-70867728950E",
        "sourcePortID":"outlet_out"})";
    const auto decoded = Connection::fromJson(QJsonDocument::fromJson(valid).object());
    ASSERT_TRUE(decoded.has_value()) << decoded.error().toStdString();
    EXPECT_EQ(decoded->sourceNodeID, QUuid(QStringLiteral("6F9619FF-8B86-D011-B42D-00CF4FC964FF")));
    EXPECT_EQ(decoded->targetPortID, QStringLiteral("inlet_in"));

    struct Broken { const char* json; };
    const Broken broken[] = {
        {R"({"id":"3B241101-E2BB-4255-8CAF-4136C566A962","sourceNodeID":"6F9619FF-8B86-D011-B42D-00CF4FC964FF","sourcePortID":"outlet_out","targetNodeID":"0F8FAD5B-D9CB-469F-A165-70867728950E"})"},
        {R"({"id":"not-a-uuid","sourceNodeID":"6F9619FF-8B86-D011-B42D-00CF4FC964FF","sourcePortID":"outlet_out","targetNodeID":"0F8FAD5B-D9CB-469F-A165-70867728950E","targetPortID":"inlet_in"})"},
        {R"({"id":"3B241101-E2BB-4255-8CAF-4136C566A962","sourceNodeID":"6F9619FF-8B86-D011-B42D-00CF4FC964FF","sourcePortID":7,"targetNodeID":"0F8FAD5B-D9CB-469F-A165-70867728950E","targetPortID":"inlet_in"})"},
    };
    // The stored form writes upper-case ids and reads back to the same value.
    const QByteArray text = writeJson(decoded->toJson(), {.layout = JsonLayout::Compact, .sortKeys = true}).value();
    EXPECT_TRUE(text.contains("\"sourceNodeID\":\"6F9619FF-8B86-D011-B42D-00CF4FC964FF\"")) << text.toStdString();
    EXPECT_EQ(Connection::fromJson(QJsonDocument::fromJson(text).object()), *decoded);

    for (const Broken& b : broken)
        EXPECT_FALSE(Connection::fromJson(QJsonDocument::fromJson(b.json).object()).has_value()) << b.json;
}
