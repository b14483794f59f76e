#include <QCoreApplication>
#include <benchmark/benchmark.h>

#include <cstdlib>

// Benchmarks write only into per-process scratch data folders.
int main(int argc, char** argv)
{
    setenv("FERROWISPS_TEST", "1", 1);
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
