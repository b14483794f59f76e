#include "store/workflowrows.h"

#include "model/uuidtext.h"
#include "store/databasemanager.h"
#include "support/temporarydatabase.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace {

const QDateTime t0 = QDateTime::fromSecsSinceEpoch(1'700'000'000, Qt::UTC);

StoredFlowRow makeFlow(const QString& name, int nodeCount, const QDateTime& updatedAt = t0)
{
    StoredFlowRow flow;
    flow.id = QUuid::createUuid();
    flow.name = name;
    flow.createdAt = t0.addMSecs(-1500);
    flow.updatedAt = updatedAt;
    QUuid previous;
    for (int i = 0; i < nodeCount; ++i) {
        StoredNodeRow node;
        node.id = QUuid::createUuid();
        node.typeID = i == 0 ? QStringLiteral("trigger.manual") : QStringLiteral("action.log");
        node.x = 100.5 * i;
        node.y = -0.1 * i;
        node.config = {{"message", QStringLiteral("node %1").arg(i)}, {"index", i}};
        flow.nodes.append(node);
        if (!previous.isNull())
            flow.connections.append({QUuid::createUuid(), previous, "outlet_out", node.id, "inlet_in"});
        previous = node.id;
    }
    return flow;
}

// Nodes and connections come back in no particular order; compare by id.
void expectSameFlow(StoredFlowRow actual, StoredFlowRow expected)
{
    auto byNodeID = [](const StoredNodeRow& a, const StoredNodeRow& b) { return a.id < b.id; };
    auto byConnectionID = [](const Connection& a, const Connection& b) { return a.id < b.id; };
    std::sort(actual.nodes.begin(), actual.nodes.end(), byNodeID);
    std::sort(expected.nodes.begin(), expected.nodes.end(), byNodeID);
    std::sort(actual.connections.begin(), actual.connections.end(), byConnectionID);
    std::sort(expected.connections.begin(), expected.connections.end(), byConnectionID);
    EXPECT_EQ(actual.id, expected.id);
    EXPECT_EQ(actual.name, expected.name);
    EXPECT_EQ(actual.createdAt, expected.createdAt);
    EXPECT_EQ(actual.updatedAt, expected.updatedAt);
    EXPECT_EQ(actual.isEnabled, expected.isEnabled);
    EXPECT_EQ(actual.isFavorite, expected.isFavorite);
    EXPECT_EQ(actual.folderID, expected.folderID);
    EXPECT_EQ(actual.allowAgentRuns, expected.allowAgentRuns);
    EXPECT_EQ(actual.resultNodeID, expected.resultNodeID);
    EXPECT_EQ(actual.isLocked, expected.isLocked);
    ASSERT_EQ(actual.nodes.size(), expected.nodes.size());
    for (qsizetype i = 0; i < actual.nodes.size(); ++i) {
        const StoredNodeRow& a = actual.nodes[i];
        const StoredNodeRow& e = expected.nodes[i];
        EXPECT_EQ(a.id, e.id);
        EXPECT_EQ(a.typeID, e.typeID);
        EXPECT_EQ(a.x, e.x);
        EXPECT_EQ(a.y, e.y);
        EXPECT_TRUE(AnyCodable(a.config).structurallyEquals(AnyCodable(e.config)));
        EXPECT_EQ(a.customName, e.customName);
        EXPECT_EQ(a.isDisabled, e.isDisabled);
    }
    EXPECT_EQ(actual.connections, expected.connections);
}

class WorkflowRowsTest : public ::testing::Test {
protected:
    std::expected<void, DatabaseError> save(const StoredFlowRow& flow)
    {
        auto session = database.session();
        return writeFlowRows(session, flow);
    }
    QList<StoredFlowRow> loadAll()
    {
        auto session = database.session();
        auto rows = readFlowRows(session);
        EXPECT_TRUE(rows.has_value()) << rows.error().errorDescription().toStdString();
        return rows.value_or(QList<StoredFlowRow>());
    }
    qint64 count(const QString& sql)
    {
        auto session = database.session();
        auto statement = session.prepare(sql);
        EXPECT_TRUE(statement.has_value());
        EXPECT_TRUE(statement->step().value_or(false));
        return statement->columnInt64(0);
    }
    void exec(const char* sql)
    {
        auto session = database.session();
        auto done = session.execute(sql);
        ASSERT_TRUE(done.has_value()) << done.error().errorDescription().toStdString();
    }

    TemporaryDatabase database;
};

TEST_F(WorkflowRowsTest, RoundTripsEveryField)
{
    EXPECT_TRUE(loadAll().isEmpty());

    StoredFlowRow odd = makeFlow(QStringLiteral("Bob's \"flow\" -- '); DROP TABLE nodes; \u202e\u00e9\U0001F980\u0000x"), 3);
    odd.isEnabled = odd.isFavorite = odd.allowAgentRuns = odd.isLocked = true;
    odd.resultNodeID = odd.nodes[2].id;
    odd.nodes[1].typeID = QStringLiteral("custom.it's");
    odd.nodes[1].customName = QStringLiteral("O'Brien \U0001F600");
    odd.nodes[1].isDisabled = true;
    odd.nodes[1].x = 0.1 + 0.2;  // a double with no short decimal spelling
    odd.connections[0].sourcePortID = QStringLiteral("outlet_'yes'");
    // A large configuration: a long text and a wide list.
    AnyCodable::List wide;
    for (int i = 0; i < 5000; ++i)
        wide.append(i % 2 ? AnyCodable(i) : AnyCodable(QStringLiteral("v'%1").arg(i)));
    odd.nodes[2].config = {{"script", QString(200'000, QChar(u'\u00e9'))}, {"items", wide},
                           {"big", qint64(9'007'199'254'740'993)}};
    // A connection whose ends are no nodes of the flow loads unchanged.
    odd.connections.append({QUuid::createUuid(), QUuid::createUuid(), "outlet_x", QUuid::createUuid(), "inlet_y"});

    const StoredFlowRow empty = makeFlow(QStringLiteral(""), 0, t0.addSecs(-10));
    ASSERT_TRUE(save(odd).has_value());
    ASSERT_TRUE(save(empty).has_value());

    const QList<StoredFlowRow> loaded = loadAll();
    ASSERT_EQ(loaded.size(), 2);
    expectSameFlow(loaded[0], odd);   // newest first
    expectSameFlow(loaded[1], empty);

    auto session = database.session();
    auto one = readFlowRows(session, empty.id);
    ASSERT_TRUE(one.has_value());
    ASSERT_EQ(one->size(), 1);
    expectSameFlow(one->front(), empty);
    auto none = readFlowRows(session, QUuid::createUuid());
    ASSERT_TRUE(none.has_value());
    EXPECT_TRUE(none->isEmpty());
}

TEST_F(WorkflowRowsTest, SavingAgainReplacesNodesAndKeepsCreationAndRuns)
{
    StoredFlowRow flow = makeFlow("flow", 4);
    ASSERT_TRUE(save(flow).has_value());
    exec(qPrintable(QStringLiteral("INSERT INTO executions (id, workflow_id, start_time, status) VALUES "
                                   "('RUN', '%1', 1.0, 'completed')").arg(uuidText(flow.id))));

    const QDateTime firstCreated = flow.createdAt;
    flow.createdAt = t0.addDays(5);   // a later save never moves the creation time
    flow.updatedAt = t0.addSecs(60);
    flow.name = "renamed";
    flow.nodes.removeLast();
    flow.connections.removeLast();
    flow.isEnabled = true;
    ASSERT_TRUE(save(flow).has_value());

    StoredFlowRow expected = flow;
    expected.createdAt = firstCreated;
    const QList<StoredFlowRow> loaded = loadAll();
    ASSERT_EQ(loaded.size(), 1);
    expectSameFlow(loaded[0], expected);
    EXPECT_EQ(count("SELECT count(*) FROM nodes"), 3);
    EXPECT_EQ(count("SELECT count(*) FROM executions"), 1);  // the upsert kept the row and its runs

    // Deleting the flow's row takes its nodes, connections and runs with it.
    exec("DELETE FROM workflows");
    EXPECT_EQ(count("SELECT count(*) FROM nodes") + count("SELECT count(*) FROM connections")
                  + count("SELECT count(*) FROM executions"),
              0);
}

TEST_F(WorkflowRowsTest, FailedSaveLeavesTheStoredFlowIntact)
{
    StoredFlowRow flow = makeFlow("original", 3);
    ASSERT_TRUE(save(flow).has_value());

    struct Case {
        const char* name;
        std::function<void(StoredFlowRow&)> breakIt;
    };
    const Case cases[] = {
        {"missing folder", [](StoredFlowRow& f) { f.folderID = QUuid::createUuid(); }},
        {"node id of another flow", [&](StoredFlowRow& f) {
             StoredFlowRow other = makeFlow("other", 1);
             ASSERT_TRUE(save(other).has_value());
             f.nodes.last().id = other.nodes.first().id;
         }},
        {"duplicate connection id", [](StoredFlowRow& f) { f.connections.append(f.connections.first()); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StoredFlowRow broken = flow;
        broken.name = "changed";
        broken.nodes.removeFirst();
        c.breakIt(broken);
        auto failed = save(broken);
        ASSERT_FALSE(failed.has_value());
        EXPECT_EQ(failed.error().errorCase(), DatabaseError::Case::QueryFailed);
        EXPECT_TRUE(failed.error().message().contains("constraint failed")) << failed.error().message().toStdString();

        auto session = database.session();
        auto stored = readFlowRows(session, flow.id);
        ASSERT_TRUE(stored.has_value());
        ASSERT_EQ(stored->size(), 1);
        expectSameFlow(stored->front(), flow);
    }
    StoredFlowRow broken = flow;
    broken.folderID = QUuid::createUuid();
    EXPECT_EQ(save(broken).error(), DatabaseError::queryFailed("FOREIGN KEY constraint failed"));
}

TEST_F(WorkflowRowsTest, RetiredAiNodesLoadAsPromptNodes)
{
    const char* flowID = "F0000000-0000-0000-0000-000000000001";
    exec("INSERT INTO workflows (id, name, created_at, updated_at) VALUES "
         "('F0000000-0000-0000-0000-000000000001', 'legacy', 0, 0);"
         "INSERT INTO nodes (id, workflow_id, type_id, position_x, position_y, config_json) VALUES "
         "('A0000000-0000-0000-0000-000000000001', 'F0000000-0000-0000-0000-000000000001', 'ai.classify', 1, 2,"
         " '{\"categories\":\"a,b\"}'),"
         "('A0000000-0000-0000-0000-000000000002', 'F0000000-0000-0000-0000-000000000001', 'ai.transform', 0, 0, NULL),"
         "('A0000000-0000-0000-0000-000000000003', 'F0000000-0000-0000-0000-000000000001', 'ai.summarize', 0, 0, '[1]'),"
         "('A0000000-0000-0000-0000-000000000004', 'F0000000-0000-0000-0000-000000000001', 'AI.Classify', 0, 0, 'nope'),"
         "('not an id', 'F0000000-0000-0000-0000-000000000001', 'x', 0, 0, NULL);"
         "INSERT INTO connections VALUES "
         "('C0000000-0000-0000-0000-000000000001', 'F0000000-0000-0000-0000-000000000001',"
         " 'A0000000-0000-0000-0000-000000000001', 'outlet_category', 'A0000000-0000-0000-0000-000000000002', 'outlet_category'),"
         "('C0000000-0000-0000-0000-000000000002', 'F0000000-0000-0000-0000-000000000001',"
         " 'A0000000-0000-0000-0000-000000000002', 'outlet_summary', 'A0000000-0000-0000-0000-000000000003', 'inlet_in'),"
         "('C0000000-0000-0000-0000-000000000003', 'F0000000-0000-0000-0000-000000000001',"
         " 'A0000000-0000-0000-0000-000000000003', 'outlet_confidence', 'A0000000-0000-0000-0000-000000000004', 'inlet_in'),"
         "('C0000000-0000-0000-0000-000000000004', 'F0000000-0000-0000-0000-000000000001',"
         " 'A0000000-0000-0000-0000-000000000003', 'Outlet_Summary', 'bad id', 'inlet_in');");

    QList<StoredFlowRow> loaded = loadAll();
    ASSERT_EQ(loaded.size(), 1);
    StoredFlowRow& flow = loaded[0];
    std::sort(flow.nodes.begin(), flow.nodes.end(), [](auto& a, auto& b) { return a.id < b.id; });
    std::sort(flow.connections.begin(), flow.connections.end(), [](auto& a, auto& b) { return a.id < b.id; });
    QStringList types;
    for (const auto& node : flow.nodes)
        types << node.typeID;
    EXPECT_EQ(types, QStringList({"ai.prompt", "ai.prompt", "ai.prompt", "AI.Classify"}));
    EXPECT_EQ(flow.nodes[0].config.value("categories").stringValue(), "a,b");  // configuration untouched
    EXPECT_TRUE(flow.nodes[1].config.isEmpty());   // NULL
    EXPECT_TRUE(flow.nodes[2].config.isEmpty());   // not an object
    EXPECT_TRUE(flow.nodes[3].config.isEmpty());   // not JSON
    ASSERT_EQ(flow.connections.size(), 3);         // the row with a bad id is passed over
    EXPECT_EQ(flow.connections[0].sourcePortID, "outlet_result");
    EXPECT_EQ(flow.connections[0].targetPortID, "outlet_category");  // targets are never mapped
    EXPECT_EQ(flow.connections[1].sourcePortID, "outlet_result");
    EXPECT_EQ(flow.connections[2].sourcePortID, "outlet_result");

    // Nothing is written back until the flow is saved.
    EXPECT_EQ(count(QStringLiteral("SELECT count(*) FROM nodes WHERE type_id = 'ai.classify' AND workflow_id = '%1'")
                        .arg(flowID)),
              1);
    ASSERT_TRUE(save(flow).has_value());
    EXPECT_EQ(count("SELECT count(*) FROM nodes WHERE type_id GLOB 'ai.*' AND type_id != 'ai.prompt'"), 0);
}

TEST_F(WorkflowRowsTest, ThreadsSavingAtOnceLoseNothing)
{
    constexpr int threads = 4;
    constexpr int flowsPerThread = 15;
    std::vector<std::vector<StoredFlowRow>> flows(threads);
    for (int t = 0; t < threads; ++t)
        for (int i = 0; i < flowsPerThread; ++i)
            flows[t].push_back(makeFlow(QStringLiteral("t%1 f%2").arg(t).arg(i), 12));

    std::atomic<int> failures = 0;
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; ++t) {
        workers.emplace_back([&, t] {
            for (const StoredFlowRow& flow : flows[t]) {
                auto session = database.manager().session();
                if (!session || !writeFlowRows(*session, flow))
                    ++failures;
            }
        });
    }
    for (auto& worker : workers)
        worker.join();
    EXPECT_EQ(failures.load(), 0);
    EXPECT_EQ(count("SELECT count(*) FROM workflows"), threads * flowsPerThread);
    EXPECT_EQ(count("SELECT count(*) FROM nodes"), threads * flowsPerThread * 12);
    EXPECT_EQ(count("SELECT count(*) FROM connections"), threads * flowsPerThread * 11);
}

} // namespace
