#include "engine/breakpointtable.h"
#include "engine/workerpool.h"
#include "support/breakpointtabletestpeer.h"

#include <atomic>
#include <chrono>
#include <stop_token>

#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace {

struct Waiting {
    QUuid run, node;
    std::atomic<int> outcome { -1 }; // -1 waiting, 0 resumed, 1 cancelled
    std::stop_source cancel;
};

TEST(BreakpointTable, ResumedPerRunAndStoppedRunsWakeAtOnce)
{
    BreakpointTable table;
    const QUuid runA = QUuid::createUuid(), runB = QUuid::createUuid();
    const QUuid node1 = QUuid::createUuid(), node2 = QUuid::createUuid();
    Waiting waits[4];
    waits[0].run = runA, waits[0].node = node1;
    waits[1].run = runA, waits[1].node = node2;
    waits[2].run = runB, waits[2].node = node1; // a second run waits at the same node
    waits[3].run = runB, waits[3].node = node2;

    // One pool thread: every wait gives its slot back, so all four run.
    WorkerPool pool(1);
    for (Waiting& w : waits) {
        pool.start([&table, &w] {
            w.outcome = table.wait(w.run, w.node, w.cancel.get_token()) == BreakpointTable::Wake::Resumed ? 0 : 1;
        });
    }
    ASSERT_TRUE(BreakpointTableTestPeer::waitForWaiters(table, 4, 60s));
    EXPECT_EQ(table.pausedNodeIDs(), (QSet<QUuid> { node1, node2 }));

    table.resume(QUuid::createUuid()); // nobody waits there
    table.resume(runB, node2);          // only run B's wait at node 2
    ASSERT_TRUE(BreakpointTableTestPeer::waitForWaiters(table, 3, 60s));
    table.resume(node1);                // the first run that waited at node 1 (A)
    waits[3].cancel.request_stop();           // already resumed: nothing changes
    waits[2].cancel.request_stop();           // run B stops: its wait ends at once
    table.resumeRun(runA);              // run A's other wait
    pool.waitForDone();

    EXPECT_EQ(waits[0].outcome.load(), 0);
    EXPECT_EQ(waits[1].outcome.load(), 0);
    EXPECT_EQ(waits[2].outcome.load(), 1);
    EXPECT_EQ(waits[3].outcome.load(), 0);
    EXPECT_TRUE(table.pausedNodeIDs().isEmpty());
    EXPECT_EQ(table.waiterCount(), 0);
}

} // namespace
