#include <QCoreApplication>
#include <QEvent>
#include <QObject>
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <thread>

// The suppression for Qt's hand-over of posted events must not hide a worker
// that touches an object while the main thread deletes it through
// deleteLater(); see scripts/tsan.supp.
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

} // namespace

TEST(ThreadSanitizerDeathTest, ReportsAWorkerRacingAMainThreadDeleteLater)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(raceWithDeleteLater(), testing::ExitedWithCode(66), "data race");
}

#endif
