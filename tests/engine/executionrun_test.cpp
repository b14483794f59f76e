#include "engine/executionrun.h"

#include <gtest/gtest.h>

namespace {

const QDateTime kStart = QDateTime::fromMSecsSinceEpoch(1'700'000'000'000LL, Qt::UTC);

TEST(NodeExecutionRecordTest, DurationIsWholeMillisecondsFromStartToEnd)
{
    struct Case { const char* name; std::optional<qint64> endOffsetMs; std::optional<qint64> expected; };
    const Case cases[] = {
        {"running", std::nullopt, std::nullopt},
        {"same instant", 0, 0},
        {"one millisecond", 1, 1},
        {"long step", 90'061'001, 90'061'001},
        {"end before start", -250, -250},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto record = NodeExecutionRecord::started(QUuid::createUuid(), "Node", "action.example", kStart);
        if (c.endOffsetMs)
            record.endTime = kStart.addMSecs(*c.endOffsetMs);
        EXPECT_EQ(record.durationMs(), c.expected);
    }
}

TEST(NodeExecutionRecordTest, StatusWordsAndTheirReadingBack)
{
    struct Case { const char* name; NodeExecutionStatus status; const char* word; NodeExecutionStatus readBack; };
    const Case cases[] = {
        {"idle", NodeExecutionStatus::idle(), "idle", NodeExecutionStatus::idle()},
        {"incoming", NodeExecutionStatus::incoming(), "idle", NodeExecutionStatus::idle()},
        {"running", NodeExecutionStatus::running(), "running", NodeExecutionStatus::running()},
        {"success", NodeExecutionStatus::success(), "success", NodeExecutionStatus::success()},
        {"dead end", NodeExecutionStatus::deadEnd("outlet_no"), "success", NodeExecutionStatus::success()},
        {"skipped", NodeExecutionStatus::skipped(), "skipped", NodeExecutionStatus::skipped()},
        {"disabled", NodeExecutionStatus::disabled(), "disabled", NodeExecutionStatus::disabled()},
        {"failed", NodeExecutionStatus::failed("boom: it's \"bad\""), "failed:boom: it's \"bad\"",
         NodeExecutionStatus::failed("boom: it's \"bad\"")},
        {"failed without message", NodeExecutionStatus::failed(""), "failed:", NodeExecutionStatus::failed("")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(nodeStatusWord(c.status), QString::fromUtf8(c.word));
        EXPECT_TRUE(sameNodeStatus(nodeStatusFromWord(nodeStatusWord(c.status)), c.readBack));
    }
    for (const char* other : {"", "Success", "failed", "deadEnd", "cancelled"})
        EXPECT_TRUE(sameNodeStatus(nodeStatusFromWord(other), NodeExecutionStatus::idle())) << other;
}

TEST(ExecutionRunTest, RunStatusWordsRoundTripAndUnknownWordsReadAsCompleted)
{
    for (auto status : {ExecutionRunStatus::Running, ExecutionRunStatus::Completed, ExecutionRunStatus::Failed,
                        ExecutionRunStatus::Cancelled})
        EXPECT_EQ(runStatusFromWord(runStatusWord(status)), status);
    EXPECT_EQ(runStatusWord(ExecutionRunStatus::Cancelled), "cancelled");
    for (const char* other : {"", "unknown", "Failed", "running "})
        EXPECT_EQ(runStatusFromWord(other), ExecutionRunStatus::Completed) << other;
}

TEST(ExecutionRunTest, StartsRunningAndKeepsOneRecordPerNode)
{
    const QUuid flow = QUuid::createUuid();
    auto run = ExecutionRun::started(flow, kStart);
    EXPECT_FALSE(run.id.isNull());
    EXPECT_NE(run.id, ExecutionRun::started(flow, kStart).id);
    EXPECT_EQ(run.status, ExecutionRunStatus::Running);
    EXPECT_FALSE(run.endTime);
    EXPECT_TRUE(run.nodeResults.isEmpty());

    const QUuid node = QUuid::createUuid();
    auto first = NodeExecutionRecord::started(node, "First", "action.example", kStart);
    auto second = NodeExecutionRecord::started(node, "Second", "action.example", kStart.addSecs(1));
    second.status = NodeExecutionStatus::success();
    run.storeRecord(first);
    run.storeRecord(second);
    ASSERT_EQ(run.nodeResults.size(), 1);
    EXPECT_EQ(run.nodeResults.value(node), second);
    EXPECT_FALSE(run.nodeResults.value(node) == first);
}

} // namespace
