#include "nodes/files/fileoperations.h"
#include "nodes/files/libarchiverunner.h"

#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>


namespace {

// A folder of 1,000 files of 1 kB of text and one 50 MB file of mixed
// content (half random bytes, half text), made once per process.
struct Fixture {
    QTemporaryDir dir;
    QString source;
    QString archive;

    Fixture()
    {
        source = dir.path() + QStringLiteral("/tree");
        archive = dir.path() + QStringLiteral("/tree.zip");
        QDir().mkpath(source + QStringLiteral("/small"));
        const QByteArray line = QByteArrayLiteral("Lorem ipsum dolor sit amet, consectetur adipiscing elit. ");
        for (int i = 0; i < 1000; ++i) {
            QFile file(source + QStringLiteral("/small/file-%1.txt").arg(i));
            file.open(QIODevice::WriteOnly);
            QByteArray body = QByteArray::number(i) + ' ';
            while (body.size() < 1024)
                body += line;
            file.write(body.left(1024));
        }
        QFile big(source + QStringLiteral("/big.bin"));
        big.open(QIODevice::WriteOnly);
        QByteArray chunk(1 << 20, Qt::Uninitialized);
        for (int mb = 0; mb < 50; ++mb) {
            if (mb % 2 == 0) {
                QRandomGenerator generator{quint32(mb)};
                generator.fillRange(reinterpret_cast<quint32*>(chunk.data()), chunk.size() / 4);
            } else {
                for (qsizetype i = 0; i < chunk.size(); ++i)
                    chunk[i] = line[i % line.size()];
            }
            big.write(chunk);
        }
    }
};

Fixture& fixture()
{
    static Fixture shared;
    return shared;
}

void BM_ZipFolder(benchmark::State& state)
{
    Fixture& f = fixture();
    const LibArchiveRunner runner;
    const auto level = CompressionLevel(state.range(0));
    for (auto _ : state) {
        (void)fileops::removeItem(f.archive);
        runner.zip(f.source, f.archive, level);
    }
    state.counters["archiveMB"] = double(QFileInfo(f.archive).size()) / 1e6;
}
BENCHMARK(BM_ZipFolder)->Arg(int(CompressionLevel::fast))->Arg(int(CompressionLevel::none))
    ->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_UnzipFolder(benchmark::State& state)
{
    Fixture& f = fixture();
    const LibArchiveRunner runner;
    (void)fileops::removeItem(f.archive);
    runner.zip(f.source, f.archive, CompressionLevel::fast);
    const QString target = f.dir.path() + QStringLiteral("/out");
    for (auto _ : state) {
        state.PauseTiming();
        (void)fileops::removeItem(target);
        QDir().mkpath(target);
        state.ResumeTiming();
        (void)runner.unzip(f.archive, target, QString());
    }
}
BENCHMARK(BM_UnzipFolder)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace
