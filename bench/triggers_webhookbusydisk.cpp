// Two webhook streams of 9 requests a second each into armed flows, through
// the real server, triggers, coordinator and run launcher over a real
// database, while another writer on the same disk writes and syncs a file in
// a loop (as another program's synchronous writes do). Reported: the reply's
// median, p99 and longest wait, as the clients see them; the main thread's
// longest stall (the widest gap between the turns of a 1 ms timer on it);
// requests refused 429 (every client keeps under the limit of ten a second)
// and 503; and the other writer's syncs. The argument switches the other
// writer on (1) or off (0).
#include "support/coordinatorstack.h"

#include "model/workflow.h"
#include "platform/preferences.h"
#include "platform/timeoutscheduling.h"
#include "platform/wallclock.h"
#include "triggers/triggercoordinator.h"
#include "triggers/webhookserver.h"
#include "triggers/webhooktrigger.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <arpa/inet.h>
#include <atomic>
#include <chrono>
#include <fcntl.h>
#include <mutex>
#include <netinet/in.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

// One request on a blocking socket of its own: the status, or 0 when the
// exchange failed.
int postOnce(quint16 port, const QByteArray& request)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return 0;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    timeval limit{10, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        ::close(fd);
        return 0;
    }
    ::send(fd, request.constData(), size_t(request.size()), MSG_NOSIGNAL);
    QByteArray reply;
    char buffer[4096];
    for (;;) {
        const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
        if (n <= 0)
            break;
        reply.append(buffer, qsizetype(n));
    }
    ::close(fd);
    return reply.size() >= 12 ? reply.mid(9, 3).toInt() : 0;
}

// Writes and syncs 16 KiB at a time into a file of its own until stopped.
class SyncWriter {
public:
    explicit SyncWriter(const QString& path)
    {
        m_fd = ::open(path.toLocal8Bit().constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        m_thread = std::thread([this] {
            std::vector<char> block(16 * 1024, 'x');
            off_t offset = 0;
            while (!m_stop) {
                if (::pwrite(m_fd, block.data(), block.size(), offset) > 0)
                    ::fdatasync(m_fd);
                ++m_syncs;
                offset = (offset + off_t(block.size())) % (64 * 1024 * 1024);
            }
        });
    }
    ~SyncWriter()
    {
        m_stop = true;
        m_thread.join();
        ::close(m_fd);
    }
    int syncs() const { return m_syncs; }

private:
    int m_fd = -1;
    std::atomic<bool> m_stop{false};
    std::atomic<int> m_syncs{0};
    std::thread m_thread;
};

void BM_WebhookStreamsUnderBusyDisk(benchmark::State& state)
{
    const WallClock& clock = SystemClock::shared();
    QtTimeoutScheduler scheduler;
    CoordinatorStack stack(clock);
    stack.useFreeWebhookPort();
    WebhookServer server(clock, scheduler);
    TriggerCoordinator coordinator(
        stack.dependencies(scheduler, [&](const WorkflowNodePtr& node) -> std::unique_ptr<TriggerProtocol> {
            return std::make_unique<WebhookTrigger>(*node, server, stack.preferences);
        }));

    const QString secret = QStringLiteral("bench-secret-0123456789");
    for (const QString path : {QStringLiteral("/a"), QStringLiteral("/b")}) {
        auto flow = std::make_shared<Workflow>(QUuid::createUuid(), QStringLiteral("Hook"), stack.types, clock);
        const auto hook = flow->addNode(QStringLiteral("trigger.webhook"), QPointF());
        hook->setConfigValue(QStringLiteral("path"), AnyCodable(path));
        hook->setConfigValue(QStringLiteral("secret"), AnyCodable(secret));
        flow->setEnabled(true);
        if (!stack.store.save(*flow)) {
            state.SkipWithError("flow not stored");
            return;
        }
        coordinator.arm(flow);
    }
    while (server.boundPort() == 0)
        QCoreApplication::processEvents();
    const quint16 port = server.boundPort();
    const auto requestFor = [&](const QByteArray& path) {
        const QByteArray body = R"({"order":42})";
        return "POST " + path + " HTTP/1.1\r\nHost: 127.0.0.1:" + QByteArray::number(port)
               + "\r\nAuthorization: Bearer " + secret.toUtf8()
               + "\r\nContent-Type: application/json\r\nContent-Length: " + QByteArray::number(body.size())
               + "\r\n\r\n" + body;
    };

    constexpr auto streamLength = std::chrono::seconds(10);
    constexpr auto gap = std::chrono::microseconds(1'000'000 / 9);
    for (auto _ : state) {
        std::optional<SyncWriter> other;
        if (state.range(0) != 0)
            other.emplace(stack.scratch.filePath(QStringLiteral("other-program.bin")));
        std::mutex mutex;
        std::vector<double> replyMillis;
        int refused429 = 0;
        int refused503 = 0;
        int failed = 0;
        std::atomic<int> clientsLeft{2};
        std::vector<std::thread> clients;
        for (const QByteArray path : {QByteArray("/a"), QByteArray("/b")}) {
            clients.emplace_back([&, request = requestFor(path)] {
                const auto start = std::chrono::steady_clock::now();
                for (auto next = start; next - start < streamLength; next += gap) {
                    std::this_thread::sleep_until(next);
                    const auto sent = std::chrono::steady_clock::now();
                    const int status = postOnce(port, request);
                    const double millis
                        = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - sent).count();
                    std::lock_guard lock(mutex);
                    replyMillis.push_back(millis);
                    refused429 += status == 429;
                    refused503 += status == 503;
                    failed += status == 0;
                }
                --clientsLeft;
            });
        }
        // The main thread turns its event loop meanwhile; a timer every
        // millisecond shows how long it was kept from turning.
        QElapsedTimer sinceTick;
        sinceTick.start();
        qint64 longestStallNs = 0;
        QTimer tick;
        tick.setTimerType(Qt::PreciseTimer);
        tick.setInterval(1);
        QObject::connect(&tick, &QTimer::timeout, [&] {
            longestStallNs = std::max(longestStallNs, sinceTick.nsecsElapsed());
            sinceTick.restart();
        });
        tick.start();
        while (clientsLeft > 0)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
        tick.stop();
        for (std::thread& client : clients)
            client.join();
        const int syncs = other ? other->syncs() : 0;
        other.reset();

        std::sort(replyMillis.begin(), replyMillis.end());
        if (!replyMillis.empty()) {
            state.counters["reply_p50_ms"] = replyMillis[replyMillis.size() / 2];
            state.counters["reply_p99_ms"] = replyMillis[std::min(replyMillis.size() - 1, replyMillis.size() * 99 / 100)];
            state.counters["reply_max_ms"] = replyMillis.back();
        }
        state.counters["requests"] = double(replyMillis.size());
        state.counters["longest_stall_ms"] = longestStallNs / 1e6;
        state.counters["refused_429"] = refused429;
        state.counters["refused_503"] = refused503;
        state.counters["failed"] = failed;
        state.counters["other_syncs"] = syncs;
    }
    // The runs the streams started end before their services go.
    const QDeadlineTimer giveUp(30000);
    while (!stack.registry.activeRuns().isEmpty() && !giveUp.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    coordinator.disarmAll();
    stack.pool.waitForDone();
}
BENCHMARK(BM_WebhookStreamsUnderBusyDisk)->Arg(0)->Arg(1)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
