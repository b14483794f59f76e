#include "store/workflowstore.h"

#include "model/flowfolder.h"
#include "model/uuidtext.h"
#include "store/workflowrows.h"
#include "support/manualclock.h"
#include "support/temporarydatabase.h"

#include <gtest/gtest.h>

#include <atomic>
#include <limits>
#include <thread>

namespace {

const QDateTime t0 = QDateTime::fromSecsSinceEpoch(1'700'000'000, Qt::UTC);

// A chain of `nodeCount` nodes, each with a small configuration.
WorkflowSnapshot makeFlow(const QString& name, int nodeCount, const QDateTime& updatedAt = t0)
{
    WorkflowSnapshot flow;
    flow.id = QUuid::createUuid();
    flow.name = name;
    flow.createdAt = t0.addMSecs(-1500);
    flow.updatedAt = updatedAt;
    QUuid previous;
    for (int i = 0; i < nodeCount; ++i) {
        WorkflowNodeData node;
        node.id = QUuid::createUuid();
        node.typeID = i == 0 ? QStringLiteral("trigger.manual") : QStringLiteral("action.log");
        node.position = QPointF(100.5 * i, -0.1 * i);
        node.config = {{"message", QStringLiteral("node %1").arg(i)}, {"index", i}};
        flow.nodes.insert(node.id, node);
        if (!previous.isNull()) {
            const Connection c{QUuid::createUuid(), previous, "outlet_out", node.id, "inlet_in"};
            flow.connections.insert(c.id, c);
        }
        previous = node.id;
    }
    return flow;
}

class WorkflowStoreTest : public ::testing::Test {
protected:
    // Through a flow object and back, saved as a value of no live object (no
    // writer): saved again and again, it is never a stale copy.
    std::expected<void, DatabaseError> save(const WorkflowSnapshot& flow)
    {
        WorkflowSnapshot copy = Workflow::fromSnapshot(flow)->snapshot();
        copy.basis = {};
        return store.save(copy);
    }
    QList<WorkflowSnapshot> loadAll()
    {
        auto flows = store.loadAll();
        EXPECT_TRUE(flows.has_value()) << flows.error().errorDescription().toStdString();
        QList<WorkflowSnapshot> snapshots;
        if (flows)
            for (const auto& flow : *flows)
                snapshots.append(flow->snapshot());
        return snapshots;
    }
    WorkflowSnapshot stored(const QUuid& id)
    {
        auto flow = store.workflow(id);
        EXPECT_TRUE(flow.has_value() && *flow);
        return flow && *flow ? (*flow)->snapshot() : WorkflowSnapshot();
    }
    qint64 count(const QString& sql)
    {
        auto session = database.session();
        auto statement = session.prepare(sql);
        EXPECT_TRUE(statement.has_value());
        EXPECT_TRUE(statement->step().value_or(false));
        return statement->columnInt64(0);
    }
    void exec(const QString& sql)
    {
        auto session = database.session();
        auto done = session.execute(sql);
        ASSERT_TRUE(done.has_value()) << done.error().errorDescription().toStdString();
    }

    TemporaryDatabase database;
    WorkflowStore store{database.manager()};
};

TEST_F(WorkflowStoreTest, RoundTripsEveryField)
{
    EXPECT_TRUE(loadAll().isEmpty());

    WorkflowSnapshot odd = makeFlow(QStringLiteral("Bob's \"flow\" '); DROP TABLE nodes; -- \u202e\u00e9\U0001F980"), 3);
    odd.isEnabled = odd.isFavorite = odd.allowAgentRuns = odd.isLocked = true;
    const QList<QUuid> ids = odd.nodes.keys();
    odd.resultNodeID = ids[2];
    WorkflowNodeData& quirky = odd.nodes[ids[1]];
    quirky.typeID = QStringLiteral("custom.it's");
    quirky.customName = QStringLiteral("O'Brien \U0001F600");
    quirky.isDisabled = true;
    quirky.position = QPointF(0.1 + 0.2, -1e300);  // doubles with no short decimal spelling
    odd.connections.first().sourcePortID = QStringLiteral("outlet_'yes'");
    // A large configuration: a long text, a wide list, an integer beyond a
    // double's exact range.
    AnyCodable::List wide;
    for (int i = 0; i < 5000; ++i)
        wide.append(i % 2 ? AnyCodable(i) : AnyCodable(QStringLiteral("v'%1").arg(i)));
    odd.nodes[ids[2]].config = {{"script", QString(200'000, QChar(u'\u00e9'))}, {"items", wide},
                                {"big", qint64(9'007'199'254'740'993)}, {"nested", AnyCodable::Map{{"a", true}}}};
    // A connection whose ends are no nodes of the flow loads unchanged.
    const Connection loose{QUuid::createUuid(), QUuid::createUuid(), "outlet_x", QUuid::createUuid(), "inlet_y"};
    odd.connections.insert(loose.id, loose);

    const WorkflowSnapshot empty = makeFlow(QString(), 0, t0.addSecs(-10));
    ASSERT_TRUE(save(odd).has_value());
    ASSERT_TRUE(save(empty).has_value());

    const QList<WorkflowSnapshot> loaded = loadAll();
    ASSERT_EQ(loaded.size(), 2);
    EXPECT_EQ(loaded[0], odd);   // newest first
    EXPECT_EQ(loaded[1], empty);
    EXPECT_EQ(stored(empty.id), empty);

    auto missing = store.workflow(QUuid::createUuid());
    ASSERT_TRUE(missing.has_value());
    EXPECT_EQ(missing->get(), nullptr);
}

TEST_F(WorkflowStoreTest, SavingAgainReplacesNodesAndKeepsCreationAndRuns)
{
    WorkflowSnapshot flow = makeFlow("flow", 4);
    ASSERT_TRUE(save(flow).has_value());
    exec(QStringLiteral("INSERT INTO executions (id, workflow_id, start_time, status) VALUES "
                        "('RUN', '%1', 1.0, 'completed')").arg(uuidText(flow.id)));

    const QDateTime firstCreated = flow.createdAt;
    flow.createdAt = t0.addDays(5);   // a later save never moves the creation time
    flow.updatedAt = t0.addSecs(60);
    flow.name = "renamed";
    flow.nodes.remove(flow.nodes.lastKey());
    flow.connections.remove(flow.connections.lastKey());
    flow.isEnabled = true;
    ASSERT_TRUE(save(flow).has_value());

    WorkflowSnapshot expected = flow;
    expected.createdAt = firstCreated;
    EXPECT_EQ(stored(flow.id), expected);
    EXPECT_EQ(count("SELECT count(*) FROM nodes"), 3);
    EXPECT_EQ(count("SELECT count(*) FROM executions"), 1);  // the upsert kept the row and its runs

    // Deleting the flow's row takes its nodes, connections and runs with it.
    exec("DELETE FROM workflows");
    EXPECT_EQ(count("SELECT count(*) FROM nodes") + count("SELECT count(*) FROM connections")
                  + count("SELECT count(*) FROM executions"),
              0);
}

TEST_F(WorkflowStoreTest, FailedSaveLeavesTheStoredFlowIntact)
{
    const WorkflowSnapshot flow = makeFlow("original", 3);
    ASSERT_TRUE(save(flow).has_value());
    const WorkflowSnapshot other = makeFlow("other", 1);
    ASSERT_TRUE(save(other).has_value());

    struct Case {
        const char* name;
        std::function<void(WorkflowSnapshot&)> breakIt;
        const char* message;
    };
    const Case cases[] = {
        {"missing folder", [](WorkflowSnapshot& f) { f.folderID = QUuid::createUuid(); },
         "FOREIGN KEY constraint failed"},
        {"node id of another flow",
         [&](WorkflowSnapshot& f) {
             WorkflowNodeData stolen = f.nodes.first();
             stolen.id = other.nodes.firstKey();
             f.nodes.insert(stolen.id, stolen);
         },
         "UNIQUE constraint failed: nodes.id"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WorkflowSnapshot broken = flow;
        broken.name = "changed";
        broken.nodes.remove(broken.nodes.firstKey());
        c.breakIt(broken);
        EXPECT_EQ(save(broken).error(), DatabaseError::queryFailed(c.message));
        EXPECT_EQ(stored(flow.id), flow);
    }
}

// A live object's copy is refused only when a writer other than that object
// saved the whole flow since the revision the object last read or wrote: its
// own copies land one after another (before their results come back to it),
// and so do copies after any column written alone and copies stamped before
// the row (a clock set back), whose later stamp the row keeps. A copy of
// another object that read the flow before those saves is refused and the
// stored flow stays as it is; an import is such a writer too.
TEST_F(WorkflowStoreTest, OnlyAnotherWritersSaveSinceTheCopyWasReadRefusesIt)
{
    const WorkflowSnapshot taken = makeFlow("flow", 3);
    ASSERT_TRUE(save(taken).has_value());
    std::unique_ptr<Workflow> live = store.workflow(taken.id).value();
    std::unique_ptr<Workflow> other = store.workflow(taken.id).value();
    ASSERT_TRUE(live && other);

    live->setName("first");
    live->touch();
    const WorkflowSnapshot first = live->snapshot();
    live->setName("second");
    live->touch();
    const WorkflowSnapshot second = live->snapshot();
    ASSERT_EQ(first.basis.revision, second.basis.revision);
    ASSERT_TRUE(store.saveRevision(first).has_value());
    ASSERT_TRUE(store.saveRevision(second).has_value()) << "the object's own later copy";
    // Its earlier copy landing after it (through another queue) puts no older
    // edit back, and counts as stored.
    const auto late = store.saveRevision(first);
    ASSERT_TRUE(late.has_value()) << late.error().errorDescription().toStdString();
    EXPECT_EQ(stored(taken.id), second);

    WorkflowSnapshot otherCopy = other->snapshot();
    otherCopy.nodes.first().config.insert("index", 4321);
    auto refused = store.save(otherCopy);
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(refused.error(), DatabaseError::queryFailed(olderFlowCopyMessage()));
    EXPECT_EQ(stored(taken.id), second);

    // Every column written alone, each stamping the row later than the
    // object's copy: none makes the object's next save a stale one.
    const QUuid folderID = QUuid::createUuid();
    ASSERT_TRUE(store.saveFolder(FlowFolder(folderID, "Work", FlowFolder::defaultColorHex, 0, t0, t0)).has_value());
    ASSERT_TRUE(store.setLocked(true, taken.id).has_value());
    ASSERT_TRUE(store.setFavorite(true, taken.id).has_value());
    ASSERT_TRUE(store.setAllowAgentRuns(true, taken.id).has_value());
    ASSERT_TRUE(store.setResultNodeID(taken.nodes.lastKey(), taken.id).has_value());
    ASSERT_TRUE(store.setFolderID(folderID, taken.id).has_value());
    ASSERT_TRUE(store.setEnabled(true, taken.id).has_value());
    const QDateTime flagged = stored(taken.id).updatedAt;
    ASSERT_GT(flagged, second.updatedAt);
    // The switches set the live object too, as the screens do.
    live->setLocked(true);
    live->setFavorite(true);
    live->setAllowAgentRuns(true);
    live->setResultNodeID(taken.nodes.lastKey());
    live->setFolderID(folderID);
    live->setEnabled(true);
    live->node(taken.nodes.firstKey())->setConfigValue("message", QStringLiteral("typed"));
    live->setUpdatedAt(t0.addDays(-1));  // stamped by a clock a day behind
    const WorkflowSnapshot edited = live->snapshot();
    auto revision = store.saveRevision(edited);
    ASSERT_TRUE(revision.has_value()) << revision.error().errorDescription().toStdString();
    live->noteSaved(live->editCount(), *revision);
    WorkflowSnapshot expected = edited;
    expected.updatedAt = flagged;  // never back
    EXPECT_EQ(stored(taken.id), expected);

    // A stored stamp is never moved back by a column written alone either.
    const ManualClock dayBehind(t0.addDays(-1));
    WorkflowStore behind(database.manager(), dayBehind);
    ASSERT_TRUE(behind.setFavorite(false, taken.id).has_value());
    EXPECT_EQ(stored(taken.id).updatedAt, flagged);

    // An import over the flow is another writer: the object's next copy is
    // refused, and one read after the import lands.
    WorkflowSnapshot replacing = stored(taken.id);
    replacing.name = "imported";
    ASSERT_TRUE(store.saveAll({replacing}).has_value());
    EXPECT_FALSE(store.save(live->snapshot()).has_value());
    std::unique_ptr<Workflow> reread = store.workflow(taken.id).value();
    reread->setName("after the import");
    EXPECT_TRUE(store.save(reread->snapshot()).has_value());
    EXPECT_EQ(stored(taken.id).name, "after the import");
}

TEST_F(WorkflowStoreTest, RetiredAiNodesLoadAsPromptNodes)
{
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

    const QList<WorkflowSnapshot> loaded = loadAll();
    ASSERT_EQ(loaded.size(), 1);
    const WorkflowSnapshot& flow = loaded[0];
    QStringList types;
    for (const WorkflowNodeData& node : flow.nodes)
        types << node.typeID;
    EXPECT_EQ(types, QStringList({"ai.prompt", "ai.prompt", "ai.prompt", "AI.Classify"}));
    const QList<WorkflowNodeData> nodes = flow.nodes.values();
    EXPECT_EQ(nodes[0].config.value("categories").stringValue(), "a,b");  // configuration untouched
    EXPECT_TRUE(nodes[1].config.isEmpty());   // NULL
    EXPECT_TRUE(nodes[2].config.isEmpty());   // not an object
    EXPECT_TRUE(nodes[3].config.isEmpty());   // not JSON
    const QList<Connection> connections = flow.connections.values();
    ASSERT_EQ(connections.size(), 3);         // the row with a bad id is passed over
    EXPECT_EQ(connections[0].sourcePortID, "outlet_result");
    EXPECT_EQ(connections[0].targetPortID, "outlet_category");  // targets are never mapped
    EXPECT_EQ(connections[1].sourcePortID, "outlet_result");
    EXPECT_EQ(connections[2].sourcePortID, "outlet_result");

    // Nothing is written back until the flow is saved.
    EXPECT_EQ(count("SELECT count(*) FROM nodes WHERE type_id = 'ai.classify'"), 1);
    ASSERT_TRUE(save(flow).has_value());
    EXPECT_EQ(count("SELECT count(*) FROM nodes WHERE type_id GLOB 'ai.*' AND type_id != 'ai.prompt'"), 0);
    EXPECT_EQ(count("SELECT count(*) FROM connections WHERE source_port_id != 'outlet_result'"), 0);
}

TEST_F(WorkflowStoreTest, ThreadsSavingAtOnceLoseNothing)
{
    constexpr int threads = 4;
    constexpr int flowsPerThread = 15;
    std::vector<std::vector<std::unique_ptr<Workflow>>> flows(threads);
    for (int t = 0; t < threads; ++t)
        for (int i = 0; i < flowsPerThread; ++i)
            flows[t].push_back(Workflow::fromSnapshot(makeFlow(QStringLiteral("t%1 f%2").arg(t).arg(i), 12)));

    std::atomic<int> failures = 0;
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; ++t) {
        workers.emplace_back([&, t] {
            WorkflowStore own(database.manager());  // each component makes its own store
            for (const auto& flow : flows[t])
                if (!own.save(*flow))
                    ++failures;
        });
    }
    for (auto& worker : workers)
        worker.join();
    EXPECT_EQ(failures.load(), 0);
    EXPECT_EQ(count("SELECT count(*) FROM workflows"), threads * flowsPerThread);
    EXPECT_EQ(count("SELECT count(*) FROM nodes"), threads * flowsPerThread * 12);
    EXPECT_EQ(count("SELECT count(*) FROM connections"), threads * flowsPerThread * 11);
}

// A coordinate that is not finite (a bad drag, an imported file, a sum gone
// wrong) can never be stored; it becomes 0 where it enters the flow, so the
// flow still saves, also after a later move to such a place.
TEST_F(WorkflowStoreTest, NonFinitePositionsSaveAsZero)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    WorkflowSnapshot flow = makeFlow("Lost in space", 3);
    auto nodes = flow.nodes.keys();
    flow.nodes[nodes[0]].position = QPointF(nan, 12.5);
    flow.nodes[nodes[1]].position = QPointF(-inf, inf);
    auto workflow = Workflow::fromSnapshot(flow);
    workflow->nodes().value(nodes[2])->setPosition(QPointF(7, nan));
    ASSERT_TRUE(store.save(*workflow).has_value());

    struct Case { QUuid node; QPointF position; };
    const auto expectClamped = [&](const WorkflowSnapshot& back, const QList<Case>& cases) {
        for (const Case& c : cases) {
            EXPECT_EQ(back.nodes.value(c.node).position.x(), c.position.x());
            EXPECT_EQ(back.nodes.value(c.node).position.y(), c.position.y());
        }
    };
    expectClamped(stored(flow.id), {Case{nodes[0], QPointF(0, 12.5)}, Case{nodes[1], QPointF(0, 0)}, Case{nodes[2], QPointF(7, 0)}});

    // A snapshot made other than from a live flow reaches the rows unclamped.
    WorkflowSnapshot raw = makeFlow("Raw snapshot", 2);
    const auto rawNodes = raw.nodes.keys();
    raw.nodes[rawNodes[0]].position = QPointF(nan, -inf);
    raw.nodes[rawNodes[1]].position = QPointF(3, inf);
    ASSERT_TRUE(store.save(raw).has_value());
    expectClamped(stored(raw.id), {Case{rawNodes[0], QPointF(0, 0)}, Case{rawNodes[1], QPointF(3, 0)}});
}

TEST_F(WorkflowStoreTest, IdsReadInEitherLetterCase)
{
    exec("INSERT INTO workflows (id, name, created_at, updated_at, folder_id) VALUES "
         "('f0000000-0000-0000-0000-00000000000a', 'lower', 0, 0, NULL)");
    const QUuid id = QUuid::fromString(QStringLiteral("F0000000-0000-0000-0000-00000000000A"));
    const WorkflowSnapshot flow = stored(id);
    EXPECT_EQ(flow.name, "lower");
    EXPECT_EQ(flow.id, id);
    EXPECT_EQ(loadAll(), QList<WorkflowSnapshot>({flow}));
}

// A lookup by ids reads those flows whole, in loadAll()'s order, and leaves
// out ids that name no flow.
TEST_F(WorkflowStoreTest, LooksUpOnlyTheFlowsAskedFor)
{
    QList<WorkflowSnapshot> saved;
    for (int i = 0; i < 4; ++i) {
        saved.append(makeFlow(QStringLiteral("flow %1").arg(i), 3, t0.addSecs(i)));
        ASSERT_TRUE(save(saved.last()).has_value());
    }
    const QUuid missing = QUuid::createUuid();
    auto found = store.snapshots({saved[0].id, missing, saved[2].id});
    ASSERT_TRUE(found.has_value());
    EXPECT_EQ(*found, QList<WorkflowSnapshot>({saved[2], saved[0]}));  // newest first
    EXPECT_TRUE(store.snapshots({}).value().isEmpty());
    EXPECT_TRUE(store.snapshots({missing}).value().isEmpty());
    EXPECT_EQ(store.snapshot(saved[3].id).value(), saved[3]);
    EXPECT_EQ(store.snapshot(missing).value(), std::nullopt);
}

// A damaged page is an error, never a shorter list of flows.
// The names a flow picker lists come in loadAll()'s order.
TEST_F(WorkflowStoreTest, NamesInLoadOrder)
{
    for (int i = 0; i < 4; ++i)
        ASSERT_TRUE(save(makeFlow(QStringLiteral("flow %1").arg(i), 2, t0.addSecs((i * 7) % 4))).has_value());
    auto names = store.loadNames();
    ASSERT_TRUE(names.has_value());
    QList<WorkflowStore::FlowName> expected;
    for (const WorkflowSnapshot& flow : loadAll())
        expected.append({flow.id, flow.name});
    EXPECT_EQ(*names, expected);
    EXPECT_EQ(names->size(), 4);
}

TEST_F(WorkflowStoreTest, DamagedFileFailsTheLoadInsteadOfShorteningIt)
{
    for (int i = 0; i < 30; ++i)
        ASSERT_TRUE(save(makeFlow(QStringLiteral("flow %1").arg(i), 10, t0.addSecs(i))).has_value());
    database.reopen();
    {
        QFile file(database.filePath());
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        const qint64 pageSize = 4096;
        ASSERT_GT(file.size(), 4 * pageSize);
        // Page 1 (the schema) stays readable; the table pages are garbage.
        file.seek(pageSize);
        file.write(QByteArray(file.size() - pageSize, '\xA5'));
    }
    database.reopen();
    WorkflowStore damaged(database.manager());
    auto loaded = damaged.loadAll();
    ASSERT_FALSE(loaded.has_value());
    EXPECT_EQ(loaded.error().errorCase(), DatabaseError::Case::QueryFailed);
    EXPECT_TRUE(loaded.error().message().contains("malformed")) << loaded.error().message().toStdString();
}

TEST_F(WorkflowStoreTest, SetupFailureReachesEveryOperation)
{
    TemporaryDatabase broken;
    {
        QFile file(broken.filePath());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QByteArray(4096, 'x'));
    }
    WorkflowStore failing(broken.manager());
    const DatabaseError expected = DatabaseError::queryFailed("file is not a database");
    EXPECT_EQ(failing.loadAll().error(), expected);
    EXPECT_EQ(failing.loadNames().error(), expected);
    EXPECT_EQ(failing.save(makeFlow("x", 1)).error(), expected);
    EXPECT_EQ(failing.loadFolders().error(), expected);
    EXPECT_EQ(failing.setEnabled(true, QUuid::createUuid()).error(), expected);
}

} // namespace
