// Webhook request → run start, through the real server, trigger, coordinator
// and run launcher over a real database: the request is written on a socket
// and the time taken until the run's start is announced (the "started"
// notice, posted as the start time is taken), until the run's row is visible
// to another connection to the database file (read on a thread of its own,
// as a client reading the history sees it, whatever the main thread is
// doing), and until the trivial flow's finished record is stored and its end
// handed back (the "finished" notice). The flow is not open in an editor, so
// it runs headless as an armed flow does. p50, p95 and p99 are reported.
//
// The argument is how long, in milliseconds, a stand-in for the window takes
// to draw each change of the active runs: a low-priority posted event, as a
// widget's repaint is, that keeps the main thread busy meanwhile. With 0
// nothing draws; with a few milliseconds a step of the run that waits for a
// turn of the main thread waits for the drawing as well.
#include "support/coordinatorstack.h"
#include "../tests/support/manualtimeoutscheduler.h"

#include "engine/runregistry.h"
#include "model/workflow.h"
#include "platform/notificationcenter.h"
#include "platform/preferences.h"
#include "platform/wallclock.h"
#include "triggers/triggercoordinator.h"
#include "triggers/webhookserver.h"
#include "triggers/webhooktrigger.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QEvent>
#include <QTcpSocket>

#include <benchmark/benchmark.h>

#include <sqlite3.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <optional>
#include <thread>

namespace {

void report(benchmark::State& state, std::vector<double> micros, const char* name)
{
    std::sort(micros.begin(), micros.end());
    if (micros.empty())
        return;
    state.counters[std::string(name) + "_p50_us"] = micros[micros.size() / 2];
    state.counters[std::string(name) + "_p95_us"] = micros[std::min(micros.size() - 1, micros.size() * 95 / 100)];
    state.counters[std::string(name) + "_p99_us"] = micros[std::min(micros.size() - 1, micros.size() * 99 / 100)];
}

// Stands in for the window: each change it is told of schedules one
// repaint, which keeps the main thread busy for the given time.
class Screen final : public QObject {
public:
    explicit Screen(int drawMillis) : m_drawMillis(drawMillis) { }

    void changed()
    {
        if (m_drawMillis <= 0 || m_pending)
            return;
        m_pending = true;
        QCoreApplication::postEvent(this, new QEvent(QEvent::UpdateRequest), Qt::LowEventPriority);
    }

protected:
    bool event(QEvent* event) override
    {
        if (event->type() != QEvent::UpdateRequest)
            return QObject::event(event);
        m_pending = false;
        QElapsedTimer drawing;
        drawing.start();
        while (drawing.elapsed() < m_drawMillis) {
        }
        return true;
    }

private:
    int m_drawMillis = 0;
    bool m_pending = false;
};

// Counts the history's rows on a read-only connection of its own, on its own
// thread, and notes when each new row is first seen.
class RowWatcher {
public:
    RowWatcher(const QString& path, const QElapsedTimer& timer) : m_timer(timer)
    {
        sqlite3_open_v2(path.toUtf8().constData(), &m_db, SQLITE_OPEN_READONLY, nullptr);
        sqlite3_prepare_v2(m_db, "SELECT COUNT(*) FROM executions", -1, &m_count, nullptr);
        m_thread = std::thread([this] { watch(); });
    }
    ~RowWatcher()
    {
        m_stop = true;
        m_thread.join();
        sqlite3_finalize(m_count);
        sqlite3_close(m_db);
    }
    RowWatcher(const RowWatcher&) = delete;
    RowWatcher& operator=(const RowWatcher&) = delete;

    // When the row count first reached `rows`, if it has.
    std::optional<qint64> seenAt(int rows) const
    {
        if (m_rows.load() < rows)
            return std::nullopt;
        return m_seenAt.load();
    }
    int rows() const { return m_rows.load(); }

private:
    void watch()
    {
        while (!m_stop) {
            if (sqlite3_step(m_count) == SQLITE_ROW) {
                const int rows = sqlite3_column_int(m_count, 0);
                if (rows > m_rows.load()) {
                    m_seenAt = m_timer.nsecsElapsed();
                    m_rows = rows;
                }
            }
            sqlite3_reset(m_count);
            // A look every 50 µs: a reader that never pauses holds the
            // database's shared memory and slows the writer it watches.
            std::this_thread::sleep_for(std::chrono::microseconds(50));
        }
    }

    const QElapsedTimer& m_timer;
    sqlite3* m_db = nullptr;
    sqlite3_stmt* m_count = nullptr;
    std::atomic<int> m_rows{0};
    std::atomic<qint64> m_seenAt{0};
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};

void BM_WebhookToRunStarted(benchmark::State& state)
{
    const WallClock& clock = SystemClock::shared();
    ManualTimeoutScheduler scheduler;
    CoordinatorStack stack(clock);
    stack.useFreeWebhookPort();
    // The server's own time is moved by hand: its rate window (ten a second
    // per path) would otherwise pace the requests.
    ManualTimeoutScheduler serverTime;
    WebhookServer server(clock, serverTime);
    TriggerCoordinator coordinator(
        stack.dependencies(scheduler, [&](const WorkflowNodePtr& node) -> std::unique_ptr<TriggerProtocol> {
            return std::make_unique<WebhookTrigger>(*node, server, stack.preferences);
        }));

    Screen screen(int(state.range(0)));
    QObject::connect(&stack.registry, &RunRegistry::activeRunsChanged, &screen, [&screen] { screen.changed(); });

    QElapsedTimer timer;
    std::vector<qint64> startedAt, finishedAt;
    QObject context;
    stack.center.addObserver(Notifications::workflowRunStarted, &context,
                       [&](const Notification&) { startedAt.push_back(timer.nsecsElapsed()); });
    stack.center.addObserver(Notifications::workflowRunFinished, &context,
                       [&](const Notification&) { finishedAt.push_back(timer.nsecsElapsed()); });

    auto flow = std::make_shared<Workflow>(QUuid::createUuid(), QStringLiteral("Hook"), stack.types, clock);
    const auto hook = flow->addNode(QStringLiteral("trigger.webhook"), QPointF());
    hook->setConfigValue(QStringLiteral("path"), AnyCodable(QStringLiteral("/bench")));
    // A new webhook asks for a token by default, and the request carries it.
    const QString secret = QStringLiteral("bench-secret-0123456789");
    hook->setConfigValue(QStringLiteral("secret"), AnyCodable(secret));
    flow->setEnabled(true);
    if (!stack.store.save(*flow)) {
        state.SkipWithError("flow not stored");
        return;
    }
    coordinator.arm(flow);
    while (server.boundPort() == 0)
        QCoreApplication::processEvents();
    const quint16 port = server.boundPort();
    const QByteArray body = R"({"order":42})";
    // The server refuses a Host without its port on loopback (a rebinding
    // page shows its own name), so the request names it as a client does.
    const QByteArray request = "POST /bench HTTP/1.1\r\nHost: 127.0.0.1:" + QByteArray::number(port)
        + "\r\nAuthorization: Bearer " + secret.toUtf8()
        + "\r\nContent-Type: application/json\r\nContent-Length: " + QByteArray::number(body.size()) + "\r\n\r\n"
        + body;

    std::vector<double> toStart, toRow, toFinished;
    timer.start();
    RowWatcher rows(stack.scratch.filePath(QStringLiteral("bench.db")), timer);
    size_t n = 0;
    for (auto _ : state) {
        serverTime.advance(1);
        QTcpSocket socket;
        socket.connectToHost(QHostAddress::LocalHost, port);
        while (socket.state() != QAbstractSocket::ConnectedState && socket.state() != QAbstractSocket::UnconnectedState)
            QCoreApplication::processEvents();
        const int rowsBefore = rows.rows();
        const qint64 sent = timer.nsecsElapsed();
        socket.write(request);
        // The run is over once its end is handed back and its row seen, as a
        // client waiting for the finished row would see it. A refused
        // request (or a run that never ends) stops the benchmark with the
        // server's reply instead of waiting for ever.
        const QDeadlineTimer giveUp(10000);
        while ((finishedAt.size() <= n || !stack.registry.activeRuns().isEmpty() || !rows.seenAt(rowsBefore + 1))
               && !giveUp.hasExpired())
            QCoreApplication::processEvents();
        const std::optional<qint64> rowAt = rows.seenAt(rowsBefore + 1);
        if (startedAt.size() <= n || finishedAt.size() <= n || !rowAt) {
            const QByteArray reply = socket.readAll();
            const std::string why = ("the run was not seen starting and ending; the server said: "
                                     + reply.left(reply.indexOf('\r')))
                                        .toStdString();
            state.SkipWithError(why.c_str());
            break;
        }
        toStart.push_back((startedAt[n] - sent) / 1000.0);
        toRow.push_back((*rowAt - sent) / 1000.0);
        toFinished.push_back((finishedAt[n] - sent) / 1000.0);
        ++n;
    }
    coordinator.disarmAll();
    report(state, toStart, "started");
    report(state, toRow, "row");
    report(state, toFinished, "finished");
    stack.pool.waitForDone();
}
BENCHMARK(BM_WebhookToRunStarted)->Arg(0)->Arg(6)->Iterations(300)->Unit(benchmark::kMillisecond);

}  // namespace
