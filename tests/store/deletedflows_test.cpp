// A flow the user deleted stays deleted: neither the final save of a run that
// outlived it nor a late copy of the flow writes its row again, also after the
// database is opened anew; a flow that was never stored still gets its
// placeholder row from its run.
#include "store/executionstore.h"
#include "store/runblobfiles.h"
#include "store/workflowrows.h"
#include "store/workflowstore.h"
#include "support/manualclock.h"
#include "support/temporarydatabase.h"

#include <QFileInfo>
#include <QSet>

#include <gtest/gtest.h>

#include <cstdlib>
#include <random>

namespace {

const QDateTime kDeletedFlowsStart = QDateTime::fromMSecsSinceEpoch(1'700'000'000'000LL, Qt::UTC);

WorkflowSnapshot namedFlow(const QString& name)
{
    WorkflowSnapshot flow;
    flow.id = QUuid::createUuid();
    flow.name = name;
    flow.createdAt = kDeletedFlowsStart;
    flow.updatedAt = kDeletedFlowsStart;
    WorkflowNodeData node;
    node.id = QUuid::createUuid();
    node.typeID = QStringLiteral("trigger.manual");
    flow.nodes.insert(node.id, node);
    return flow;
}

class DeletedFlowsTest : public ::testing::Test {
protected:
    DeletedFlowsTest() { open(); }

    QString blobRoot() const { return m_db.folder() + QStringLiteral("/execution-blobs"); }

    // New stores over the file as it is, as a restart makes them.
    void reopen()
    {
        m_runs.reset();
        m_flows.reset();
        m_db.reopen();
        open();
    }
    void open()
    {
        m_flows = std::make_unique<WorkflowStore>(m_db.manager(), m_clock);
        m_runs = std::make_unique<ExecutionStore>(m_db.manager(), blobRoot());
    }

    // A run of the flow, with a value large enough to go to a file unless
    // `small`.
    static ExecutionRun runOf(const QUuid& flow, ExecutionRunStatus status, bool small = false)
    {
        ExecutionRun run = ExecutionRun::started(flow, kDeletedFlowsStart);
        run.status = status;
        if (status != ExecutionRunStatus::Running)
            run.endTime = kDeletedFlowsStart.addSecs(4);
        auto record = NodeExecutionRecord::started(QUuid::createUuid(), QStringLiteral("Delay"),
                                                   QStringLiteral("action.delay"), kDeletedFlowsStart);
        record.outputPayload = Payload{{"big", PayloadValue::string(QString(small ? 10 : 70000, u'x'))}};
        run.storeRecord(record);
        return run;
    }

    qint64 count(const QString& sql, const QUuid& id)
    {
        auto session = m_db.session();
        auto statement = session.prepare(sql);
        EXPECT_TRUE(statement.has_value());
        statement->bindId(1, id);
        EXPECT_TRUE(statement->step().value_or(false));
        return statement->columnInt64(0);
    }
    qint64 flowRows(const QUuid& id) { return count(QStringLiteral("SELECT count(*) FROM workflows WHERE id = ?1"), id); }
    qint64 runRows(const QUuid& id)
    {
        return count(QStringLiteral("SELECT count(*) FROM executions WHERE workflow_id = ?1"), id);
    }
    QString flowName(const QUuid& id)
    {
        auto flow = m_flows->snapshot(id);
        EXPECT_TRUE(flow.has_value());
        return flow && *flow ? (*flow)->name : QString();
    }

    TemporaryDatabase m_db;
    ManualClock m_clock{kDeletedFlowsStart};
    std::unique_ptr<WorkflowStore> m_flows;
    std::unique_ptr<ExecutionStore> m_runs;
};

// The run goes on while the user deletes its flow (from the editor or the
// library: both delete through the flow store); its final save lands after.
TEST_F(DeletedFlowsTest, ARunEndingAfterItsFlowWasDeletedNeverBringsTheFlowBack)
{
    const WorkflowSnapshot flow = namedFlow(QStringLiteral("Chain of delays"));
    ASSERT_TRUE(m_flows->save(flow).has_value());
    ExecutionRun going = runOf(flow.id, ExecutionRunStatus::Running);
    ASSERT_TRUE(m_runs->save(going).has_value());
    ASSERT_EQ(runRows(flow.id), 1);

    ASSERT_TRUE(m_flows->deleteWorkflow(flow.id).has_value());
    EXPECT_EQ(flowRows(flow.id), 0);
    EXPECT_EQ(runRows(flow.id), 0) << "its runs go with it";

    going.status = ExecutionRunStatus::Completed;
    going.endTime = kDeletedFlowsStart.addSecs(10);
    ASSERT_TRUE(m_runs->save(going).has_value()) << "the run's end is no failure";
    EXPECT_EQ(flowRows(flow.id), 0) << "no \"Untitled\" placeholder under the deleted id";
    EXPECT_EQ(runRows(flow.id), 0);
    EXPECT_FALSE(QFileInfo::exists(runBlobFolder(blobRoot(), going.id))) << "no value files without their row";

    // A copy of the flow saved late (an editor's save in flight) is refused.
    auto late = m_flows->save(flow);
    ASSERT_FALSE(late.has_value());
    EXPECT_EQ(late.error().message(), deletedFlowMessage());
    EXPECT_FALSE(m_flows->saveAll({flow}).has_value()) << "nor does a batch write it";
    EXPECT_EQ(flowRows(flow.id), 0);

    // The next start remembers: another run of it ends, nothing comes back.
    reopen();
    const ExecutionRun afterRestart = runOf(flow.id, ExecutionRunStatus::Failed);
    ASSERT_TRUE(m_runs->save(afterRestart).has_value());
    EXPECT_FALSE(m_flows->save(flow).has_value());
    EXPECT_EQ(flowRows(flow.id), 0);
    EXPECT_EQ(runRows(flow.id), 0);
    auto names = m_flows->loadNames();
    ASSERT_TRUE(names.has_value());
    EXPECT_TRUE(names->isEmpty());
}

TEST_F(DeletedFlowsTest, AFlowNeverStoredStillGetsItsPlaceholderAndOthersAreUntouched)
{
    const WorkflowSnapshot kept = namedFlow(QStringLiteral("Kept"));
    const WorkflowSnapshot deleted = namedFlow(QStringLiteral("Deleted"));
    ASSERT_TRUE(m_flows->save(kept).has_value());
    ASSERT_TRUE(m_flows->save(deleted).has_value());
    ASSERT_TRUE(m_flows->deleteWorkflow(deleted.id).has_value());
    reopen();

    const QUuid neverStored = QUuid::createUuid();
    ASSERT_TRUE(m_runs->save(runOf(neverStored, ExecutionRunStatus::Completed)).has_value());
    EXPECT_EQ(flowName(neverStored), QStringLiteral("Untitled"));
    EXPECT_EQ(runRows(neverStored), 1);

    ASSERT_TRUE(m_runs->save(runOf(kept.id, ExecutionRunStatus::Completed)).has_value());
    EXPECT_EQ(flowName(kept.id), QStringLiteral("Kept")) << "a stored flow keeps its name";
    EXPECT_EQ(runRows(kept.id), 1);
    WorkflowSnapshot renamed = kept;
    renamed.name = QStringLiteral("Kept and renamed");
    ASSERT_TRUE(m_flows->save(renamed).has_value());
    EXPECT_EQ(flowName(kept.id), QStringLiteral("Kept and renamed"));

    // Deleting an id that names no flow succeeds, and no later run writes it.
    const QUuid unknown = QUuid::createUuid();
    ASSERT_TRUE(m_flows->deleteWorkflow(unknown).has_value());
    ASSERT_TRUE(m_runs->save(runOf(unknown, ExecutionRunStatus::Completed)).has_value());
    EXPECT_EQ(flowRows(unknown), 0);
}

// Random saves of flows and runs, deletions and restarts against a model:
// a deleted flow never has a row or a run again; any other flow that was
// saved or ran has its row.
TEST_F(DeletedFlowsTest, RandomSequencesNeverBringADeletedFlowBack)
{
    const char* fromEnvironment = std::getenv("FERROWISPS_SEED");
    const unsigned seed = fromEnvironment ? unsigned(std::strtoul(fromEnvironment, nullptr, 10)) : 20261218u;
    SCOPED_TRACE(::testing::Message() << "seed " << seed << " (FERROWISPS_SEED)");
    std::mt19937 random(seed);

    QList<WorkflowSnapshot> flows;
    for (int i = 0; i < 4; ++i)
        flows.append(namedFlow(QStringLiteral("Flow %1").arg(i)));
    QSet<QUuid> deleted;
    QSet<QUuid> present;
    for (int step = 0; step < 300; ++step) {
        const WorkflowSnapshot& flow = flows.at(int(random() % flows.size()));
        switch (random() % 5) {
        case 0: {
            const bool saved = m_flows->save(flow).has_value();
            EXPECT_EQ(saved, !deleted.contains(flow.id)) << "step " << step;
            if (saved)
                present.insert(flow.id);
            break;
        }
        case 1:
        case 2:
            ASSERT_TRUE(m_runs->save(runOf(flow.id, random() % 2 ? ExecutionRunStatus::Running
                                                                 : ExecutionRunStatus::Completed,
                                           true))
                            .has_value());
            if (!deleted.contains(flow.id))
                present.insert(flow.id);
            break;
        case 3:
            ASSERT_TRUE(m_flows->deleteWorkflow(flow.id).has_value());
            deleted.insert(flow.id);
            present.remove(flow.id);
            break;
        default:
            if (random() % 4 == 0)
                reopen();
            break;
        }
        for (const WorkflowSnapshot& each : std::as_const(flows)) {
            EXPECT_EQ(flowRows(each.id), present.contains(each.id) ? 1 : 0) << "step " << step;
            if (deleted.contains(each.id))
                EXPECT_EQ(runRows(each.id), 0) << "step " << step;
        }
        if (::testing::Test::HasFailure())
            return;
    }
}

} // namespace
