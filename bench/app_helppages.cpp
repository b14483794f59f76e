// One help page GET over loopback, from connect to the last byte.
#include "../tests/support/manualtimeoutscheduler.h"

#include "app/helppagesserver.h"
#include "model/docsserver.h"

#include <QDir>
#include <QFile>
#include <QTcpSocket>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <algorithm>

namespace {

void BM_HelpPageGet(benchmark::State& state)
{
    QTemporaryDir dir;
    QDir().mkpath(dir.filePath("docs/nodes/triggers"));
    QFile page(dir.filePath("docs/nodes/triggers/index.html"));
    page.open(QIODevice::WriteOnly);
    page.write(QByteArray(6000, 'x'));
    page.close();
    ManualTimeoutScheduler scheduler;
    DocsServer docs;
    HelpPagesServer server(dir.filePath("docs"), scheduler, docs);
    const quint16 port = server.start(0);
    qint64 bytes = 0;
    for (auto _ : state) {
        QTcpSocket socket;
        socket.connectToHost(QHostAddress::LocalHost, port);
        socket.waitForConnected(5000);
        socket.write("GET /nodes/triggers/index.html HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
        QByteArray answer;
        while (socket.waitForReadyRead(5000))
            answer += socket.readAll();
        bytes += answer.size();
        if (!answer.startsWith("HTTP/1.1 200 OK"))
            state.SkipWithError("no page");
    }
    state.SetBytesProcessed(bytes);
}
BENCHMARK(BM_HelpPageGet)->Unit(benchmark::kMicrosecond)->ComputeStatistics("p50", [](const std::vector<double>& v) {
    std::vector<double> sorted = v;
    std::sort(sorted.begin(), sorted.end());
    return sorted[sorted.size() / 2];
})->Repetitions(5)->ReportAggregatesOnly(true);

}  // namespace
