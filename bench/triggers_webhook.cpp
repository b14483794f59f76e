// Request → reply latency of the webhook server over loopback: a path with no
// registration (404), one whose registration hands the payload on, and one
// that also stores the event as a running run in a SQLite file before the
// 200 (by a writer of its own, off the main thread), as an armed flow's
// webhook does (the flow run itself is not part of the figure). p50 and p99
// are reported.
#include "../tests/support/manualclock.h"
#include "../tests/support/manualtimeoutscheduler.h"

#include "engine/recordedrun.h"
#include "store/databasemanager.h"
#include "store/executionstore.h"
#include "store/runrecordwriter.h"
#include "triggers/webhookserver.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTcpSocket>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <algorithm>

namespace {

int exchange(quint16 port, const QByteArray& request)
{
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, port);
    while (socket.state() != QAbstractSocket::ConnectedState && socket.state() != QAbstractSocket::UnconnectedState)
        QCoreApplication::processEvents();
    socket.write(request);
    QByteArray reply;
    while (socket.state() != QAbstractSocket::UnconnectedState) {
        QCoreApplication::processEvents();
        reply += socket.readAll();
    }
    reply += socket.readAll();
    return reply.mid(9, 3).toInt();
}

void measure(benchmark::State& state, const QByteArray& path, bool registered, bool recorded = false)
{
    ManualClock clock;
    ManualTimeoutScheduler scheduler;
    WebhookServer server(clock, scheduler);
    WebhookServer::Registration registration;
    registration.path = registered ? QString::fromLatin1(path) : QStringLiteral("/other");
    registration.method = QStringLiteral("POST");
    registration.port = 0;
    int delivered = 0;
    registration.handler = [&delivered](const Payload&) { ++delivered; };
    QTemporaryDir folder;
    DatabaseManager database(folder.filePath(QStringLiteral("runs.db")));
    ExecutionStore runs(database, folder.filePath(QStringLiteral("blobs")));
    const QUuid flowID = QUuid::createUuid();
    const QUuid nodeID = QUuid::createUuid();
    RunRecordWriter writer(runs);
    if (recorded) {
        // What the coordinator has stored for an armed flow's event, by its
        // own writer, before the 200.
        registration.accept = [&](const Payload& payload) -> std::expected<AcceptedEvent, QString> {
            ExecutionRun run = ExecutionRun::started(flowID, clock.now());
            NodeExecutionRecord trigger
                = NodeExecutionRecord::started(nodeID, QStringLiteral("Webhook"), QStringLiteral("trigger.webhook"),
                                               clock.now());
            trigger.outputPayload = payload;
            run.storeRecord(std::move(trigger));
            Payload event = RecordedRun::carrying(payload, run.id);
            return AcceptedEvent{.record = std::move(run), .event = std::move(event), .writer = &writer};
        };
    }
    if (!server.registerEndpoint(QUuid::createUuid(), registration)) {
        state.SkipWithError("registration refused");
        return;
    }
    const quint16 port = server.boundPort();
    const QByteArray body = R"({"order":42,"items":["a","b"]})";
    const QByteArray request = "POST " + path + " HTTP/1.1\r\nHost: 127.0.0.1:" + QByteArray::number(port)
                               + "\r\nContent-Type: application/json\r\nContent-Length: "
                               + QByteArray::number(body.size()) + "\r\n\r\n" + body;
    std::vector<double> micros;
    QElapsedTimer timer;
    for (auto _ : state) {
        scheduler.advance(1);  // stay inside the rate window of ten per second
        timer.start();
        const int status = exchange(port, request);
        micros.push_back(timer.nsecsElapsed() / 1000.0);
        if (status != (registered ? 200 : 404))
            state.SkipWithError("unexpected status");
    }
    std::sort(micros.begin(), micros.end());
    if (!micros.empty()) {
        state.counters["p50_us"] = micros[micros.size() / 2];
        state.counters["p99_us"] = micros[std::min(micros.size() - 1, micros.size() * 99 / 100)];
    }
}

void BM_WebhookUnregisteredPath(benchmark::State& state)
{
    measure(state, "/nothing-here", false);
}
BENCHMARK(BM_WebhookUnregisteredPath)->Iterations(2000)->Unit(benchmark::kMicrosecond);

void BM_WebhookRegisteredPath(benchmark::State& state)
{
    measure(state, "/orders", true);
}
BENCHMARK(BM_WebhookRegisteredPath)->Iterations(2000)->Unit(benchmark::kMicrosecond);

void BM_WebhookRecordedPath(benchmark::State& state)
{
    measure(state, "/orders", true, true);
}
BENCHMARK(BM_WebhookRecordedPath)->Iterations(2000)->Unit(benchmark::kMicrosecond);

}  // namespace
