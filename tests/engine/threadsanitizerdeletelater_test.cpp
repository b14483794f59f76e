#include <QCoreApplication>
#include <QEvent>
#include <QObject>
#include <gtest/gtest.h>

#include <QPointer>

#include <atomic>
#include <cstdlib>
#include <optional>
#include <thread>

// The suppressions for Qt's hand-over of posted events and for a guarded
// pointer's count must not hide a worker that touches an object while the
// main thread deletes it; see scripts/tsan.supp.
#if defined(__SANITIZE_THREAD__)

namespace {

class Counter : public QObject {
public:
    int value = 0;
};

void raceWithDeleteLater()
{
    auto* counter = new Counter;
    std::atomic<bool> written { false };
    // Relaxed: the flag only lets the main thread go on, it orders nothing.
    std::thread worker([&] {
        counter->value = 1;
        written.store(true, std::memory_order_relaxed);
    });
    while (!written.load(std::memory_order_relaxed)) { }
    counter->deleteLater();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    worker.join();
    std::exit(0);
}

// A worker drops its guarded pointer, then the main thread deletes the
// object; with `dereference` the worker first writes through the pointer.
void dropGuardThenDelete(bool dereference)
{
    auto* counter = new Counter;
    std::optional<QPointer<Counter>> guard(counter);
    std::atomic<bool> dropped { false };
    std::thread worker([&] {
        if (dereference)
            (*guard)->value = 1;
        guard.reset();
        dropped.store(true, std::memory_order_relaxed);
    });
    while (!dropped.load(std::memory_order_relaxed)) { }
    delete counter;
    worker.join();
    std::exit(0);
}

} // namespace

TEST(ThreadSanitizerDeathTest, ReportsAWorkerRacingAMainThreadDeleteLater)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(raceWithDeleteLater(), testing::ExitedWithCode(66), "data race");
}

TEST(ThreadSanitizerDeathTest, AGuardDroppedOnAWorkerIsNoRaceButAWriteThroughItIs)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(dropGuardThenDelete(false), testing::ExitedWithCode(0), "");
    EXPECT_EXIT(dropGuardThenDelete(true), testing::ExitedWithCode(66), "data race");
}

#endif
