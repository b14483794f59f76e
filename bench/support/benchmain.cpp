#include "platform/heapreuse.h"

#include <QCoreApplication>
#include <benchmark/benchmark.h>

#include <cstdlib>

// Benchmarks write only into per-process scratch data folders, and use the
// heap as the application does.
int main(int argc, char** argv)
{
    keepFreedHeapForReuse();
    setenv("FERROWISPS_TEST", "1", 1);
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
