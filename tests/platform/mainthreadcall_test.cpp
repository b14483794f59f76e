#include "platform/mainthreadcall.h"
#include "support/eventwait.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEvent>
#include <QThread>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace {

// Counts the queued functions alive: each one holds a token, so a function
// that is destroyed (run or not) gives its token back.
struct Token {
    explicit Token(std::atomic<int>& alive) : alive(alive) { ++alive; }
    ~Token() { --alive; }
    std::atomic<int>& alive;
};

// Stands in for a window: notes each repaint it is asked for in `order`.
struct RepaintRecorder final : QObject {
    explicit RepaintRecorder(QStringList& order) : order(order) { }
    bool event(QEvent* event) override
    {
        if (event->type() != QEvent::UpdateRequest)
            return QObject::event(event);
        order << QStringLiteral("repaint");
        return true;
    }
    QStringList& order;
};

// Work that takes `span` of the thread's time, as a real step's would.
void busyFor(std::chrono::milliseconds span)
{
    const auto until = std::chrono::steady_clock::now() + span;
    while (std::chrono::steady_clock::now() < until) {
    }
}

} // namespace

// Work queued by several threads at once runs in the order it was queued,
// and the main thread is woken once for all that was queued before it looked.
TEST(MainThreadCall, PostsFromManyThreadsRunInQueueOrderAfterOneWake)
{
    constexpr int kThreads = 4;
    constexpr int kPerThread = 500;
    // Each post takes its ticket under this lock, so the tickets number the
    // posts in the order they entered the queue.
    std::mutex ticketing;
    int nextTicket = 0;
    std::vector<int> ran;
    std::vector<int> lastOfThread(kThreads, -1);
    bool inOrderPerThread = true;
    const QThread* mainThread = QThread::currentThread();
    bool allOnMainThread = true;

    const std::uint64_t wakesBefore = mainThreadWakeCount();
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < kPerThread; ++i) {
                std::lock_guard lock(ticketing);
                postToMainThread([&, t, i, ticket = nextTicket++] {
                    allOnMainThread = allOnMainThread && QThread::currentThread() == mainThread;
                    inOrderPerThread = inOrderPerThread && lastOfThread[t] == i - 1;
                    lastOfThread[t] = i;
                    ran.push_back(ticket);
                });
            }
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_TRUE(ran.empty()) << "nothing runs before the main thread looks";
    EXPECT_EQ(mainThreadWakeCount() - wakesBefore, 1u) << "2,000 posts, one wake";

    // No event loop has run yet: the first looks run everything (a slice of
    // a frame at a time, should the machine be slow).
    ASSERT_TRUE(processEventsUntil([&] { return ran.size() == size_t(kThreads * kPerThread); }));
    for (size_t i = 0; i < ran.size(); ++i)
        ASSERT_EQ(ran[i], int(i)) << "queue order across threads";
    EXPECT_TRUE(inOrderPerThread);
    EXPECT_TRUE(allOnMainThread);

    // Once drained, the next post wakes the main thread again, once (the
    // drain itself may have taken several wakes on a slow machine).
    const auto wakesDrained = mainThreadWakeCount();
    std::thread([&] { postToMainThread([&] { ran.push_back(-1); }); }).join();
    EXPECT_EQ(mainThreadWakeCount() - wakesDrained, 1u);
    QCoreApplication::processEvents();
    EXPECT_EQ(ran.back(), -1);
}

// A flood of hand-overs (the steps of a thousand runs) does not hold the
// event loop: a wake runs work for a slice of a frame, and what is left runs
// at the next wake, after the input and repaints waiting meanwhile, still in
// queue order. Each item here takes 3 ms, so a slice holds at most three.
TEST(MainThreadCall, AFloodOfWorkRunsInSlicesWithTheEventLoopBetween)
{
    std::vector<int> ran;
    QStringList order;
    RepaintRecorder window(order);
    std::thread([&] {
        for (int i = 0; i < 12; ++i) {
            postToMainThread([&, i] {
                busyFor(std::chrono::milliseconds(3));
                ran.push_back(i);
                order << QStringLiteral("work");
            });
        }
    }).join();
    QCoreApplication::postEvent(&window, new QEvent(QEvent::UpdateRequest), Qt::LowEventPriority);
    QCoreApplication::sendPostedEvents();
    EXPECT_GE(ran.size(), 1u);
    EXPECT_LE(ran.size(), 3u) << "one wake runs a slice, not the whole queue";
    ASSERT_TRUE(processEventsUntil([&] { return ran.size() == 12; }));
    for (int i = 0; i < 12; ++i)
        EXPECT_EQ(ran[size_t(i)], i) << "queue order";
    EXPECT_LT(order.indexOf(QStringLiteral("repaint")), order.size() - 1) << "the repaint came between slices";

    // The owner that goes runs the queue to the end, without slices.
    std::thread([&] {
        for (int i = 12; i < 24; ++i)
            postToMainThread([&, i] {
                busyFor(std::chrono::milliseconds(3));
                ran.push_back(i);
            });
    }).join();
    runQueuedMainThreadWork(1);
    EXPECT_EQ(ran.size(), 24u);
}

// A repaint is a low-priority posted event. Work a worker hands over after
// one was scheduled still runs first: a run's end or a server's reply does
// not wait for the window to redraw what the step before it changed.
TEST(MainThreadCall, WorkFromAWorkerRunsBeforeARepaintAlreadyScheduled)
{
    QStringList order;
    RepaintRecorder window(order);
    QCoreApplication::postEvent(&window, new QEvent(QEvent::UpdateRequest), Qt::LowEventPriority);
    std::thread([&] { postToMainThread([&] { order << QStringLiteral("work"); }); }).join();
    ASSERT_TRUE(processEventsUntil([&] { return order.size() == 2; }));
    EXPECT_EQ(order, (QStringList{"work", "repaint"}));
}

// Work that runs an event loop of its own (a dialog) lets the work queued
// behind it run inside that loop, still in queue order: what a worker queues
// meanwhile never overtakes what was queued before it.
TEST(MainThreadCall, WorkInsideANestedLoopKeepsQueueOrder)
{
    QStringList order;
    std::thread worker;
    postToMainThread([&] {
        order << QStringLiteral("first begins");
        worker = std::thread([&] { postToMainThread([&] { order << QStringLiteral("from the worker"); }); });
        processEventsUntil([&] { return order.contains(QStringLiteral("from the worker")); });
        order << QStringLiteral("first ends");
    });
    postToMainThread([&] { order << QStringLiteral("second"); });
    QCoreApplication::processEvents();
    worker.join();
    EXPECT_EQ(order, (QStringList{"first begins", "second", "from the worker", "first ends"}));
}

// An owner that goes without another turn of its event loop runs what was
// handed over to the end: work that queued work of its own (a hand-over of
// several hops) runs too, in order, with no event loop; work that queues
// itself again for ever does not hold the caller.
TEST(MainThreadCall, RunningTheQueueFollowsEveryHandOverAndEnds)
{
    QStringList order;
    std::thread([&] {
        postToMainThread([&] {
            order << QStringLiteral("accepted");
            postToMainThread([&] {
                order << QStringLiteral("fired");
                postToMainThread([&] { order << QStringLiteral("run started"); });
            });
        });
        postToMainThread([&] { order << QStringLiteral("beside"); });
    }).join();
    runQueuedMainThreadWork();
    EXPECT_EQ(order, (QStringList{"accepted", "beside", "fired", "run started"}));

    int turns = 0;
    bool keepGoing = true;
    std::function<void()> again = [&] {
        ++turns;
        if (keepGoing)
            postToMainThread(again);
    };
    postToMainThread(again);
    runQueuedMainThreadWork(4);
    EXPECT_EQ(turns, 4);
    // The item queued last is left to the event loop.
    keepGoing = false;
    EXPECT_TRUE(processEventsUntil([&] { return turns == 5; }));
}

// A waiting caller gets its answer from the main thread; one whose stop came
// before the main thread took the call up gets false, and the call never runs.
TEST(MainThreadCall, RunOnMainThreadWaitsForTheMainThreadOrItsStop)
{
    const QThread* mainThread = QThread::currentThread();
    EXPECT_TRUE(runOnMainThread([] { }));

    bool ran = false;
    std::atomic<int> answer = -1;
    std::thread caller([&] {
        answer = runOnMainThread([&] { ran = QThread::currentThread() == mainThread; }) ? 1 : 0;
    });
    EXPECT_TRUE(processEventsUntil([&] { return ran; }));
    caller.join();
    EXPECT_EQ(answer, 1);

    std::stop_source stop;
    bool stoppedCallRan = false;
    std::thread stopped([&] {
        stop.request_stop();
        answer = runOnMainThread([&] { stoppedCallRan = true; }, stop.get_token()) ? 1 : 0;
    });
    stopped.join();
    EXPECT_EQ(answer, 0);
    QCoreApplication::processEvents();
    EXPECT_FALSE(stoppedCallRan);
}

namespace {

// In a process of its own: workers post, and one waits on a call, while the
// application object goes. Exits 0 when every queued function was
// destroyed (run or dropped), the waiting caller was released with false,
// and posts and calls made afterwards are refused.
[[noreturn]] void postWhileTheApplicationGoes()
{
    std::atomic<int> alive = 0;
    std::atomic<bool> go = false;
    std::vector<std::thread> posters;
    for (int t = 0; t < 3; ++t) {
        posters.emplace_back([&] {
            while (!go)
                std::this_thread::yield();
            for (int i = 0; i < 5000; ++i)
                postToMainThread([token = std::make_shared<Token>(alive)] { });
        });
    }
    // No event loop runs after this point: the call is either queued and
    // dropped as the application goes, or refused once it has gone.
    std::atomic<int> waited = -1;
    std::thread waiter([&] { waited = runOnMainThread([] { }) ? 1 : 0; });
    // The test's own application object is destroyed here, while the
    // posters run; the process ends below without returning to the
    // function that made it.
    go = true;
    QCoreApplication::instance()->~QCoreApplication();
    waiter.join();
    for (std::thread& poster : posters)
        poster.join();
    postToMainThread([token = std::make_shared<Token>(alive)] { });
    if (waited != 0)
        std::_Exit(1);
    if (alive != 0)
        std::_Exit(2);
    if (runOnMainThread([] { }))
        std::_Exit(3);
    std::_Exit(0);
}

} // namespace

TEST(MainThreadCall, PostsWhileTheApplicationGoesAreDroppedAndReleaseTheirCallers)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(postWhileTheApplicationGoes(), testing::ExitedWithCode(0), "");
}
