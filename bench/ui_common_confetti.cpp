// One confetti frame over a 1280 × 800 window, drawn through the overlay
// widget's own painting, stepped through a whole burst so the busiest frames
// are in the figures: the mean per frame and the slowest frame.
#include "platform/reducemotionprovider.h"
#include "platform/timeoutscheduling.h"
#include "support/threadcpu.h"
#include "ui/common/confettioverlay.h"

#include <QElapsedTimer>
#include <QImage>
#include <QWidget>

#include <benchmark/benchmark.h>

#include <algorithm>

namespace {

void BM_ConfettiFrame1280x800(benchmark::State& state)
{
    QtTimeoutScheduler scheduler;
    double now = 0;
    FixedReduceMotionProvider motion(false);
    QWidget host;
    host.resize(1280, 800);
    ConfettiOverlay overlay(UiClock{[&] { return now; }, &scheduler}, motion, &host);
    overlay.setTrigger(1);
    overlay.setGeometry(host.rect());
    QImage frame(1280, 800, QImage::Format_ARGB32_Premultiplied);
    // 0.3 s to 3.2 s into the burst, one display frame apart.
    constexpr int frames = 180;
    int i = 0;
    double slowest = 0;
    double slowestCpu = 0;
    double total = 0;
    qint64 count = 0;
    for (auto _ : state) {
        now = 0.3 + (i++ % frames) * 0.016;
        frame.fill(Qt::transparent);
        QElapsedTimer timer;
        const double cpuBefore = threadCpuMs();
        timer.start();
        overlay.render(&frame, QPoint(), QRegion(), QWidget::DrawChildren);
        const double ms = double(timer.nsecsElapsed()) / 1e6;
        slowestCpu = std::max(slowestCpu, threadCpuMs() - cpuBefore);
        slowest = std::max(slowest, ms);
        total += ms;
        ++count;
        state.SetIterationTime(ms / 1000.0);
    }
    state.counters["mean_ms"] = total / double(std::max<qint64>(1, count));
    state.counters["max_ms"] = slowest;
    state.counters["max_cpu_ms"] = slowestCpu;
}
BENCHMARK(BM_ConfettiFrame1280x800)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(900);

}  // namespace
