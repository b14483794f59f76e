// The running logo's frames: a pulsing mark drawn through its widget's own
// painting at the sizes it is shown (the tray popover's 18, the sidebar's 24,
// and a large 86, at pixel ratio 2), stepped 1/60 s apart through several
// waves after a first one.
// The figure is this thread's processor time per frame: what an animated
// logo costs the window while runs are active, however long they last.
#include "platform/timeoutscheduling.h"
#include "support/threadcpu.h"
#include "ui/common/fnodemark.h"

#include <QImage>

#include <benchmark/benchmark.h>

#include <algorithm>

namespace {

void BM_RunningLogoFrame(benchmark::State& state)
{
    QtTimeoutScheduler scheduler;
    double now = 0;
    FNodeMark mark(double(state.range(0)), false, UiClock{[&] { return now; }, &scheduler});
    mark.setPulsing(true);
    QImage frame(mark.size() * 2, QImage::Format_ARGB32_Premultiplied);
    frame.setDevicePixelRatio(2);
    // One wave first: the figure is a run that has been going for a while.
    int i = 0;
    for (; i < 90; ++i) {
        now = i / 60.0;
        mark.render(&frame);
    }
    double total = 0;
    double slowest = 0;
    qint64 count = 0;
    for (auto _ : state) {
        now = (i++) / 60.0;
        frame.fill(Qt::transparent);
        const double before = threadCpuMs();
        mark.render(&frame);
        const double ms = threadCpuMs() - before;
        slowest = std::max(slowest, ms);
        total += ms;
        ++count;
        state.SetIterationTime(ms / 1000.0);
    }
    state.counters["mean_cpu_ms"] = total / double(std::max<qint64>(1, count));
    state.counters["max_cpu_ms"] = slowest;
}
BENCHMARK(BM_RunningLogoFrame)->Arg(18)->Arg(24)->Arg(86)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(600);

}  // namespace
