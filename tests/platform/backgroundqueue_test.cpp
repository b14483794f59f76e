#include "platform/backgroundqueue.h"
#include "support/eventwait.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QObject>
#include <QThread>

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <vector>

namespace {

// A gate the jobs wait at until the test opens it, counting who arrived.
struct Gate {
    void arriveAndWait()
    {
        std::unique_lock lock(mutex);
        ++arrived;
        changed.notify_all();
        changed.wait(lock, [this] { return open; });
    }
    bool waitForArrivals(int count)
    {
        std::unique_lock lock(mutex);
        return changed.wait_for(lock, std::chrono::seconds(10), [&] { return arrived >= count; });
    }
    void release()
    {
        std::lock_guard lock(mutex);
        open = true;
        changed.notify_all();
    }
    std::mutex mutex;
    std::condition_variable changed;
    int arrived = 0;
    bool open = false;
};

}  // namespace

// One thread: the jobs run in the order given, each after the one before has
// ended (a writer's order), whatever the time each takes.
TEST(BackgroundQueue, OneThreadRunsJobsInTheOrderGiven)
{
    BackgroundQueue writer(QStringLiteral("test-writer"), 1);
    std::mutex mutex;
    std::vector<int> order;
    int running = 0;
    bool overlapped = false;
    for (int i = 0; i < 50; ++i)
        ASSERT_TRUE(writer.start([&, i] {
            {
                std::lock_guard lock(mutex);
                overlapped = overlapped || running > 0;
                ++running;
            }
            std::lock_guard lock(mutex);
            --running;
            order.push_back(i);
        }));
    writer.waitForIdle();
    ASSERT_EQ(order.size(), 50u);
    for (int i = 0; i < 50; ++i)
        EXPECT_EQ(order[size_t(i)], i);
    EXPECT_FALSE(overlapped);
}

// More threads: jobs run side by side (three held at once), never more than
// the count given.
TEST(BackgroundQueue, APoolRunsJobsSideBySideUpToItsCount)
{
    BackgroundQueue pool(QStringLiteral("test-reads"), 3);
    Gate gate;
    for (int i = 0; i < 4; ++i)
        ASSERT_TRUE(pool.start([&] { gate.arriveAndWait(); }));
    ASSERT_TRUE(gate.waitForArrivals(3));
    {
        std::lock_guard lock(gate.mutex);
        EXPECT_EQ(gate.arrived, 3) << "the fourth waits for a thread";
    }
    gate.release();
    pool.waitForIdle();
    EXPECT_EQ(gate.arrived, 4);
}

// A result reaches its receiver on the main thread, and is dropped when the
// receiver went while the job ran.
TEST(BackgroundQueue, ResultsGoToTheMainThreadWhileTheReceiverLives)
{
    BackgroundQueue pool(QStringLiteral("test-reads"), 2);
    QObject kept;
    auto gone = std::make_unique<QObject>();
    Gate gate;
    std::vector<int> delivered;
    const Qt::HANDLE mainThread = QThread::currentThreadId();
    bool onMainThread = true;
    ASSERT_TRUE(pool.run(&kept, [] { return 1; }, [&](int value) {
        onMainThread = onMainThread && QThread::currentThreadId() == mainThread;
        delivered.push_back(value);
    }));
    ASSERT_TRUE(pool.run(gone.get(), [&] {
        gate.arriveAndWait();
        return 2;
    }, [&](int value) { delivered.push_back(value); }));
    ASSERT_TRUE(gate.waitForArrivals(1));
    gone.reset();
    gate.release();
    pool.waitForIdle();
    ASSERT_TRUE(processEventsUntil([&] { return !delivered.empty(); }));
    QCoreApplication::processEvents();
    EXPECT_EQ(delivered, std::vector<int>{1});
    EXPECT_TRUE(onMainThread);
}

// Closing waits for the jobs given and refuses new ones: nothing starts
// while the application quits.
TEST(BackgroundQueue, CloseWaitsForTheJobsGivenAndRefusesNewOnes)
{
    BackgroundQueue pool(QStringLiteral("test-reads"), 2);
    std::atomic<int> ran = 0;
    for (int i = 0; i < 10; ++i)
        ASSERT_TRUE(pool.start([&] { ++ran; }));
    pool.close();
    EXPECT_EQ(ran.load(), 10);
    EXPECT_TRUE(pool.isClosed());
    auto held = std::make_shared<int>(0);
    EXPECT_FALSE(pool.start([&ran, held] { ++ran; }));
    EXPECT_EQ(held.use_count(), 1) << "a refused job is destroyed unrun";
    EXPECT_EQ(ran.load(), 10);
}
