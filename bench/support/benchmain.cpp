#include "platform/heapreuse.h"

#include <QCoreApplication>
#ifdef FERROWISPS_BENCH_WIDGETS
#include <QApplication>
#endif
#include <benchmark/benchmark.h>

#include <cstdlib>

// Benchmarks write only into per-process scratch data folders, and use the
// heap as the application does.
int main(int argc, char** argv)
{
    keepFreedHeapForReuse();
    setenv("FERROWISPS_TEST", "1", 1);
#ifdef FERROWISPS_BENCH_WIDGETS
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication app(argc, argv);
#else
    QCoreApplication app(argc, argv);
#endif
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
